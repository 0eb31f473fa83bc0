#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/text/case_fold.h"
#include "base/text/text_codec.h"
#include "sys/file_path.h"
#include "sys/folder_listing.h"
#include "sys/natural_order.h"
#include "temp_tree.h"

namespace vorlacue {
namespace {

using testing::TempTree;

TEST(NaturalOrder, NumbersByValueCaseIgnoredTiesByExactText) {
    struct Case {
        std::u16string_view a, b;
    };
    // Each pair in order: a before b, never b before a.
    const Case cases[] = {
        {u"Track 2", u"Track 10"},
        {u"Track 9.mp3", u"Track 10.mp3"},
        {u"track 2", u"Track 3"},  // case does not outweigh the number
        {u"Album", u"album"},      // equal but for case: the exact text decides
        {u"a01", u"a1"},           // equal values: the exact text decides
        {u"a1", u"a01b"},          // a shorter name first when the rest is equal
        {u"x", u"x1"},
        {u"1", u"a"},  // digits sort below letters, as their units do
        {u"!", u"9"},  // and above punctuation below '0'
        {u"9", u":"},
        {u"2b", u"10a"},
        {u"Ä 2", u"ä 10"},  // folding reaches beyond ASCII
        {u"v1.2.9", u"v1.2.10"},
        // Runs far longer than any integer: compared by length, then digit by digit.
        {u"n99999999999999999999999999999999", u"n100000000000000000000000000000000"},
        {u"n00000000000000000000000000000005", u"n6"},
        {u"n123456789012345678901234567890123", u"n123456789012345678901234567890124"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(naturalLess(c.a, c.b)) << std::string(c.a.begin(), c.a.end());
        EXPECT_FALSE(naturalLess(c.b, c.a)) << std::string(c.b.begin(), c.b.end());
        EXPECT_FALSE(naturalLess(c.a, c.a));
    }
}

TEST(NaturalOrder, NoUnitFoldsIntoADigit) {
    // The comparison lets a digit stand for its whole number among other units; that holds
    // only while folding never turns another unit into a digit.
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        const char16_t c = static_cast<char16_t>(u);
        const bool digit = c >= u'0' && c <= u'9';
        const char16_t f = foldCase(c);
        EXPECT_EQ(digit, f >= u'0' && f <= u'9') << std::hex << u;
    }
}

// Sorting random names of digits, letters of both cases and a few others: the order must be
// a strict total order (irreflexive, asymmetric, transitive and total over distinct names),
// and sorting must agree with a plain reference that turns each name into tokens.
TEST(NaturalOrder, IsAStrictTotalOrderOnRandomNames) {
    std::mt19937 random(7);
    const std::u16string alphabet = u"0012999aAbB -.zZ\u00e9\u00c9\xdc80";
    std::vector<std::u16string> names;
    for (int i = 0; i < 400; ++i) {
        std::u16string name;
        const int length = static_cast<int>(random() % 8);
        for (int k = 0; k < length; ++k) {
            name.push_back(alphabet[random() % alphabet.size()]);
        }
        names.push_back(name);
    }
    // Reference: tokens (a number as (digit count without zeros, digits), any other unit
    // folded), compared as sequences, then the exact text.
    struct Token {
        bool number;
        std::u16string digits;
        char16_t unit;
    };
    auto tokens = [](const std::u16string& s) {
        std::vector<Token> out;
        for (std::size_t i = 0; i < s.size();) {
            if (s[i] >= u'0' && s[i] <= u'9') {
                std::size_t j = i;
                while (j < s.size() && s[j] >= u'0' && s[j] <= u'9') {
                    ++j;
                }
                std::u16string digits = s.substr(i, j - i);
                digits.erase(0, std::min(digits.find_first_not_of(u'0'), digits.size()));
                out.push_back({true, digits, u'0'});
                i = j;
            } else {
                out.push_back({false, {}, foldCase(s[i])});
                ++i;
            }
        }
        return out;
    };
    auto reference = [&](const std::u16string& a, const std::u16string& b) {
        const std::vector<Token> ta = tokens(a), tb = tokens(b);
        for (std::size_t i = 0; i < std::min(ta.size(), tb.size()); ++i) {
            const Token &x = ta[i], &y = tb[i];
            if (x.number && y.number) {
                if (x.digits.size() != y.digits.size()) {
                    return x.digits.size() < y.digits.size();
                }
                if (x.digits != y.digits) {
                    return x.digits < y.digits;
                }
                continue;
            }
            if (x.unit != y.unit) {
                return x.unit < y.unit;
            }
        }
        if (ta.size() != tb.size()) {
            return ta.size() < tb.size();
        }
        return a < b;
    };
    for (const std::u16string& a : names) {
        for (const std::u16string& b : names) {
            ASSERT_EQ(naturalLess(a, b), reference(a, b));
            if (a != b) {
                ASSERT_NE(naturalLess(a, b), naturalLess(b, a));
            }
        }
    }
}

std::vector<std::u16string> names(const FolderListing& listing, bool foldersOnly = false) {
    std::vector<std::u16string> out;
    for (const FolderListing::Item& item : listing.items()) {
        if (!foldersOnly || item.folder) {
            out.emplace_back(listing.name(item));
        }
    }
    return out;
}

std::u16string u16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

TEST(CaseFold, FoldsWhatUnicodeFolds) {
    struct Case {
        char16_t from, to;
    };
    const Case cases[] = {
        {0x01A6, 0x0280},                    // Latin Ʀ, folded outside its block
        {0x023A, 0x2C65},                    // Ⱥ
        {0x023E, 0x2C66},                    // Ⱦ
        {0x2126, 0x03C9},                    // Ohm sign, with Greek omega
        {0x212A, u'k'},                      // Kelvin sign
        {0x212B, 0x00E5},                    // Angstrom sign
        {0x10C7, 0x2D27},                    // Georgian Asomtavruli
        {0x1C90, 0x10D0},                    // Georgian Mtavruli
        {0x13F8, 0x13F0},                    // Cherokee small letters fold to the capitals
        {0xAB70, 0x13A0}, {0x1E9E, 0x00DF},  // capital sharp s
        {0x00DF, 0x00DF},                    // its full folding "ss" would change the length
        {0x0130, 0x0130},                    // dotted I folds only in Turkish
        {0xD83D, 0xD83D},                    // a unit of a surrogate pair stays as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(foldCase(c.from)), static_cast<int>(c.to))
            << std::hex << static_cast<int>(c.from);
    }
}

TEST(CaseFold, FoldsEveryBmpCharacterAsCaseFoldingTxtSays) {
    // The committed table against the data it was generated from, where the machine has it
    // (Debian's unicode-data, which the setup script installs).
    std::ifstream data("/usr/share/unicode/CaseFolding.txt");
    if (!data) {
        GTEST_SKIP() << "no /usr/share/unicode/CaseFolding.txt (package unicode-data)";
    }
    std::vector<char16_t> expected(0x10000);
    for (unsigned c = 0; c < expected.size(); ++c) {
        expected[c] = static_cast<char16_t>(c);
    }
    std::string line;
    int folds = 0;
    while (std::getline(data, line)) {
        unsigned from = 0;
        char status = 0;
        unsigned to = 0;
        if (std::sscanf(line.c_str(), "%x; %c; %x;", &from, &status, &to) == 3 &&
            (status == 'C' || status == 'S') && from < 0x10000) {
            expected[from] = static_cast<char16_t>(to);
            ++folds;
        }
    }
    ASSERT_GT(folds, 1000);
    for (unsigned c = 0; c < expected.size(); ++c) {
        ASSERT_EQ(static_cast<int>(foldCase(static_cast<char16_t>(c))),
                  static_cast<int>(expected[c]))
            << std::hex << c;
    }
}

TEST(FilePath, BytesAndTextStandForEachOther) {
    struct Case {
        std::string_view bytes;
        std::u16string_view text;
    };
    const Case cases[] = {
        {"/m/Song.mp3", u"/m/Song.mp3"},
        {"/m/Gr\xc3\xbc\xc3\x9f.mp3", u"/m/Grüß.mp3"},
        {"/m/Caf\xe9/\x80\xff", u"/m/Caf\xdce9/\xdc80\xdcff"},  // not UTF-8: escapes
        {"/m/\xc3", u"/m/\xdcc3"},                              // a sequence cut short
        {"/m/\xed\xb3\xa9", u"/m/\xdced\xdcb3\xdca9"},          // an encoded escape is no escape
        {"/m/a\r\nb\r", u"/m/a\r\nb\r"},  // a name keeps its CR LF, as text would not
        {"", u""},
    };
    for (const Case& c : cases) {
        const std::string bytes(c.bytes);
        EXPECT_EQ(FilePath::fromBytes(bytes).text(), c.text) << bytes;
        EXPECT_EQ(FilePath::fromText(std::u16string(c.text)).bytes(), bytes) << bytes;
        EXPECT_EQ(FilePath::fromText(std::u16string(c.text)), FilePath::fromBytes(bytes));
    }

    const FilePath path = FilePath::fromBytes("/m/Caf\xe9/Gr\xfc\xdf.mp3");
    EXPECT_EQ(path.folder().bytes(), "/m/Caf\xe9/");
    EXPECT_EQ(path.folder().text(), u"/m/Caf\xdce9/");
    EXPECT_EQ(path.fileName(), u"Gr\xdcfc\xdcdf.mp3");
    EXPECT_EQ((path.folder() + u"x.asx").bytes(), "/m/Caf\xe9/x.asx");
    EXPECT_TRUE(FilePath::fromBytes("x.asx").folder().empty());
    EXPECT_EQ(FilePath::fromBytes("x.asx").fileName(), u"x.asx");
    EXPECT_EQ(FilePath::fromBytes("/").folder().text(), u"/");
}

TEST(FolderListing, NamesInNaturalOrderWithoutDotsAndLinksResolved) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.folder("Album/Disc 10"));
    ASSERT_TRUE(tree.folder("Album/Disc 2"));
    ASSERT_TRUE(tree.file("Album/Track 10.mp3"));
    ASSERT_TRUE(tree.file("Album/track 2.mp3"));
    ASSERT_TRUE(tree.file("Album/.hidden"));
    ASSERT_TRUE(tree.link("Disc 2", "Album/Link to folder"));
    ASSERT_TRUE(tree.link("Track 10.mp3", "Album/Link to file"));
    ASSERT_TRUE(tree.link("nowhere", "Album/Dangling"));
    ASSERT_TRUE(tree.link(".", "Album/Self"));

    FolderListing listing;
    ASSERT_TRUE(
        listFolder(FilePath::fromBytes(tree.path("Album/")), ListWhat::Everything, listing));
    EXPECT_EQ(names(listing), (std::vector<std::u16string>{
                                  u".hidden", u"Dangling", u"Disc 2", u"Disc 10", u"Link to file",
                                  u"Link to folder", u"Self", u"track 2.mp3", u"Track 10.mp3"}));
    const std::vector<std::u16string> folders = names(listing, true);
    EXPECT_EQ(folders,
              (std::vector<std::u16string>{u"Disc 2", u"Disc 10", u"Link to folder", u"Self"}));

    // Folders only, and the path may come without its trailing '/'.
    ASSERT_TRUE(
        listFolder(FilePath::fromBytes(tree.path("Album")), ListWhat::FoldersOnly, listing));
    EXPECT_EQ(names(listing), folders);
}

TEST(FolderListing, UnreadableOrMissingFoldersFailAndLeaveTheListingEmpty) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.file("plain"));
    FolderListing listing;
    ASSERT_TRUE(listFolder(FilePath::fromBytes(tree.root()), ListWhat::Everything, listing));
    EXPECT_EQ(listing.size(), 1u);
    EXPECT_FALSE(
        listFolder(FilePath::fromBytes(tree.path("missing/")), ListWhat::Everything, listing));
    EXPECT_TRUE(listing.empty());
    EXPECT_FALSE(
        listFolder(FilePath::fromBytes(tree.path("plain/")), ListWhat::Everything, listing));
    OpenFolder missing(FilePath::fromBytes(tree.path("missing/")));
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(missing.error(), ENOENT);
}

TEST(FolderListing, NamesThatAreNotUtf8OpenAgainFromTheirDecodedPath) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    // Latin-1 "Caf\xe9", a stray continuation byte, CR LF and a lone CR, and valid UTF-8.
    const std::string folder = "Caf\xe9 \x80\r\n\r.";
    const std::string file = "Gr\xc3\xbc\xc3\x9f \xff.mp3";
    ASSERT_TRUE(tree.folder(folder));
    ASSERT_TRUE(tree.file(folder + "/" + file));

    FolderListing listing;
    ASSERT_TRUE(listFolder(FilePath::fromBytes(tree.root()), ListWhat::Everything, listing));
    ASSERT_EQ(listing.size(), 1u);
    const std::u16string folderName(listing.name(listing.items()[0]));
    EXPECT_EQ(folderName, u"Caf\xdce9 \xdc80\r\n\r.");

    const std::u16string folderPath = decodeText(tree.root()) + folderName + u"/";
    ASSERT_TRUE(listFolder(FilePath::fromText(folderPath), ListWhat::Everything, listing));
    ASSERT_EQ(listing.size(), 1u);
    const std::u16string fileName(listing.name(listing.items()[0]));
    EXPECT_EQ(fileName, u"Grüß \xdcff.mp3");
    EXPECT_EQ(encodeText(folderPath + fileName), tree.path(folder + "/" + file));
}

TEST(FolderListing, PathsLongerThanTheSystemLimitAreListed) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    // Made with mkdirat one level at a time, and removed the same way: the path itself is
    // too long for mkdir and rmdir.
    std::vector<int> levels{::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY)};
    ASSERT_GE(levels.back(), 0);
    const std::string name(200, 'd');
    std::u16string path = decodeText(tree.root());
    while (path.size() < 2 * PATH_MAX) {
        ASSERT_EQ(::mkdirat(levels.back(), name.c_str(), 0700), 0);
        levels.push_back(::openat(levels.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_GE(levels.back(), 0);
        path += u16(name) + u"/";
    }
    const int file = ::openat(levels.back(), "deep.mp3", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    ::close(file);

    FolderListing listing;
    ASSERT_TRUE(listFolder(FilePath::fromText(path), ListWhat::Everything, listing));
    EXPECT_EQ(names(listing), std::vector<std::u16string>{u"deep.mp3"});
    // Listing it leaves no descriptor behind: the lowest free one stays the same.
    const int before = ::open("/", O_RDONLY);
    ::close(before);
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(listFolder(FilePath::fromText(path), ListWhat::Everything, listing));
    }
    const int after = ::open("/", O_RDONLY);
    ::close(after);
    EXPECT_EQ(after, before);

    EXPECT_EQ(::unlinkat(levels.back(), "deep.mp3", 0), 0);
    for (std::size_t i = levels.size() - 1; i > 0; --i) {
        ::close(levels[i]);
        EXPECT_EQ(::unlinkat(levels[i - 1], name.c_str(), AT_REMOVEDIR), 0);
    }
    ::close(levels[0]);
}

}  // namespace
}  // namespace vorlacue
