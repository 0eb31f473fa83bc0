#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <random>
#include <string>
#include <vector>

#include "base/text/case_fold.h"
#include "playlist/entry_find.h"
#include "playlist/entry_store.h"

namespace vorlacue {
namespace {

// ICU's simple folding of every character of text, a pair at a time where there is one.
std::u16string foldedByIcu(std::u16string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        UChar32 c = text[i];
        if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
            c = U16_GET_SUPPLEMENTARY(c, text[++i]);
        }
        const UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        if (f > 0xFFFF) {
            out.push_back(static_cast<char16_t>(U16_LEAD(f)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(f)));
        } else {
            out.push_back(static_cast<char16_t>(f));
        }
    }
    return out;
}

// The plain reference: the folded text in the folded title or in the folded path.
bool referenceHolds(std::u16string_view entry, std::u16string_view text) {
    if (text.empty()) {
        return false;
    }
    const std::size_t tab = entry.find(u'\t');
    const std::u16string needle = foldedByIcu(text);
    const std::u16string_view title = entry.substr(0, tab);
    const std::u16string_view path =
        tab == std::u16string_view::npos ? std::u16string_view() : entry.substr(tab + 1);
    return foldedByIcu(title).find(needle) != std::u16string::npos ||
           foldedByIcu(path).find(needle) != std::u16string::npos;
}

// The fold table and ICU agree on every unit of the BMP, and ICU folds every character
// beyond it within the block of its high half, which lets the finder fold a pair by its low
// half.
TEST(EntryFind, TheFoldingIsUnicodesSimpleFoldingForEveryCharacter) {
    for (int c = 0; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        ASSERT_EQ(int{foldCase(static_cast<char16_t>(c))}, u_foldCase(c, U_FOLD_CASE_DEFAULT))
            << std::hex << c;
    }
    for (UChar32 c = 0x10000; c <= 0x10FFFF; ++c) {
        const UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        ASSERT_GT(f, 0xFFFF) << std::hex << c;
        ASSERT_EQ(U16_LEAD(f), U16_LEAD(c)) << std::hex << c;
    }
}

TEST(EntryFind, FindsTheTextInTheTitleOrThePathWhateverItsCase) {
    const struct Case {
        std::u16string entry;
        std::u16string text;
        bool holds;
    } cases[] = {
        {u"01 - Love Song\t/music/a.mp3", u"love", true},
        {u"01 - Love Song\t/music/a.mp3", u"LOVE SONG", true},
        {u"01 - Love Song\t/music/a.mp3", u"MUSIC/A", true},
        {u"01 - Love Song\t/music/a.mp3", u"hate", false},
        {u"ab\tcd", u"b\tc", false},  // across the title's end
        {u"ab\tcd", u"\tc", false},
        {u"ab\t/x\ty", u"x\tY", true},  // a TAB inside the path
        {u"\u03A3\u039F\u03A6\u039F\u03A3\t/", u"\u03C3\u03BF\u03C6\u03BF\u03C2", true},
        {u"\u212A\t/", u"k", true},                                   // KELVIN SIGN
        {u"\u017Fong\t/", u"SONG", true},                             // LONG S
        {u"Stra\u00DFe\t/", u"STRASSE", false},                       // full folding is not applied
        {u"\u0130stanbul\t/", u"istanbul", false},                    // only Turkish folds İ to i
        {u"\U00010400\U00010401\t/", u"\U00010428\U00010429", true},  // Deseret
        {u"\U0001E900x\t/", u"\U0001E922X", true},                    // Adlam
        {u"\u6771\u4EAC \U0001F3B5\t/", u"\u4EAC \U0001F3B5", true},
        {u"\U0001F3B5\t/", u"\U0001F3B6", false},
        {u"lone \xD800 high\t/", u"\xD800 HIGH", true},
        {u"esc \xDC80\t/", u"\xDC80", true},
        {u"a\t/b", u"", false},
        {u"", u"a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry.begin(), c.entry.end()));
        const EntryFinder finder(c.text);
        EXPECT_EQ(referenceHolds(c.entry, c.text), c.holds);
        EXPECT_EQ(finder.holds(c.entry), c.holds);
        EXPECT_EQ(finder.holdsScalar(c.entry), c.holds);
        EXPECT_EQ(finder.holdsPlainly(c.entry), c.holds);
    }
}

// Random entries of units that fold in every way there is, and texts taken from them with
// their case changed: the vector path, the plain one and ICU always agree.
TEST(EntryFind, TheVectorPathAgreesWithThePlainOneAndWithIcu) {
    const std::u16string alphabet[] = {
        u"a",          u"A",          u"k",          u"K",      u"\u212A", u"s",      u"S",
        u"\u017F",     u"\u03C3",     u"\u03C2",     u"\u03A3", u"\u03B8", u"\u03D1", u"\u03F4",
        u"\t",         u" ",          u"\u00E9",     u"\u00C9", u"\u6771", u"\xD801", u"\xDC00",
        u"\U00010400", u"\U00010428", u"\U0001F3B5", u"\u1E9E", u"\u00DF", u"\u0345",
    };
    std::mt19937 random(7);
    const auto unit = [&] { return alphabet[random() % std::size(alphabet)]; };
    const auto changeCase = [&](std::u16string text) {
        for (char16_t& c : text) {
            if (random() % 2 == 0) {
                c = foldCase(c);
            } else if (c >= u'a' && c <= u'z') {
                c = static_cast<char16_t>(c - u'a' + u'A');
            }
        }
        return text;
    };
    int held = 0;
    for (int round = 0; round < 20000; ++round) {
        std::u16string entry;
        const std::size_t length = random() % 41;
        while (entry.size() < length) {
            entry += unit();
        }
        std::u16string text;
        if (random() % 3 != 0 && !entry.empty()) {
            const std::size_t at = random() % entry.size();
            text = changeCase(entry.substr(at, 1 + random() % 6));
        } else {
            for (std::size_t n = 1 + random() % 4; n > 0; --n) {
                text += unit();
            }
        }
        const EntryFinder finder(text);
        const bool expected = referenceHolds(entry, text);
        ASSERT_EQ(finder.holds(entry), expected) << "round " << round;
        ASSERT_EQ(finder.holdsScalar(entry), expected) << "round " << round;
        ASSERT_EQ(finder.holdsPlainly(entry), expected) << "round " << round;
        held += expected;
    }
    // Both answers came up often.
    EXPECT_GT(held, 5000);
    EXPECT_LT(held, 15000);
}

TEST(EntryFind, GoesForwardOrBackwardFromAnEntryRoundTheEnd) {
    EntryStore store;
    for (const char16_t* text : {u"a\t/1", u"bx\t/2", u"c\t/3", u"dx\t/4", u"e\t/5"}) {
        store.push_back(text);
    }
    const EntryFinder x(u"X");
    EXPECT_EQ(x.find(store, 0, true), 1);
    EXPECT_EQ(x.find(store, 1, true), 1);  // where it starts counts
    EXPECT_EQ(x.find(store, 2, true), 3);
    EXPECT_EQ(x.find(store, 4, true), 1);
    EXPECT_EQ(x.find(store, 2, false), 1);
    EXPECT_EQ(x.find(store, 0, false), 3);
    EXPECT_EQ(EntryFinder(u"zz").find(store, 2, true), -1);
    EXPECT_EQ(EntryFinder(u"").find(store, 2, true), -1);
    EXPECT_EQ(x.find(EntryStore(), 0, true), -1);
}

// The first entry forward from from that holds text, by the plain reference, one entry at a
// time round the list.
long referenceFind(const EntryStore& store, std::size_t from, std::u16string_view text) {
    for (std::size_t k = 0; k < store.size(); ++k) {
        const std::size_t i = (from + k) % store.size();
        if (referenceHolds(store.at(i), text)) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// Short lists cut into stretches of a few entries each, so that matches fall at the borders
// of stretches, at the start, just before it (round the end) and nowhere: every number of
// threads and every cut finds what one thread finds, and what the reference finds.
TEST(EntryFind, ThreadsOnShortStretchesFindWhatOneThreadFinds) {
    std::mt19937 random(5);
    const char16_t* const words[] = {u"\u03A3\u039F\u03A6\u039F\u03A3",  // ΣΟΦΟΣ
                                     u"STRASSE",
                                     u"Stra\u00DFe",
                                     u"\u6771\u4EAC",
                                     u"\U0001F600 Caf\u00E9",
                                     u"\u041B\u044E\u0431\u043E\u0432\u044C"};
    const char16_t* const texts[] = {u"\u03C3\u03BF\u03C6\u03BF\u03C2",  // σοφος, final sigma
                                     u"strasse",
                                     u"stra\u00DFe",
                                     u"\u6771",
                                     u"\U0001F600 caf\u00C9",
                                     u"\u043B\u042E\u0431",
                                     u"e\t/",
                                     u"nowhere"};
    for (int list = 0; list < 30; ++list) {
        EntryStore store;
        const std::size_t n = 1 + random() % 40;
        for (std::size_t i = 0; i < n; ++i) {
            std::u16string entry = u"track " + std::u16string(1, char16_t(u'a' + random() % 26));
            if (random() % 6 == 0) {
                entry += u" " + std::u16string(words[random() % 6]);
            }
            entry += u"\t/m/";
            if (random() % 8 == 0) {
                entry += words[random() % 6];
            }
            store.push_back(entry);
        }
        for (const char16_t* text : texts) {
            const EntryFinder finder(text);
            // The count, as the reference counts, up to a few entries and on any cut.
            for (const long upTo : {-1L, 0L, static_cast<long>(random() % n)}) {
                EntryFinder::Count expected;
                for (std::size_t i = 0; i < n; ++i) {
                    const bool holds = referenceHolds(store.at(i), text);
                    expected.total += holds;
                    expected.upTo += holds && static_cast<long>(i) <= upTo;
                }
                for (const unsigned threads : {1u, 3u, 8u}) {
                    for (const std::size_t per : {1u, 7u}) {
                        const EntryFinder::Count got = finder.count(store, upTo, threads, per);
                        ASSERT_EQ(got.total, expected.total) << "list " << list << " " << threads;
                        ASSERT_EQ(got.upTo, expected.upTo) << "list " << list << " " << threads;
                    }
                }
            }
            // The first and last entries, and a few between.
            for (const std::size_t from : {std::size_t{0}, n - 1, random() % n, random() % n}) {
                const long one = finder.find(store, from, true, 1);
                ASSERT_EQ(one, referenceFind(store, from, text));
                for (const unsigned threads : {2u, 3u, 8u}) {
                    for (const std::size_t per : {1u, 2u, 3u, 7u}) {
                        ASSERT_EQ(finder.find(store, from, true, threads, per), one)
                            << "list " << list << " from " << from << " on " << threads
                            << " threads, " << per << " entries a thread";
                    }
                }
            }
        }
    }
}

// A long list read on several threads gives the answer one thread gives, from any start,
// forward and back.
TEST(EntryFind, AnyNumberOfThreadsFindsWhatOneFinds) {
    std::mt19937 random(3);
    EntryStore store;
    const char16_t* const words[] = {u"Love", u"night", u"\u6771\u4EAC", u"Caf\u00E9", u"Road"};
    for (int i = 0; i < 120000; ++i) {
        std::u16string entry = words[random() % 5];
        entry += u" " + std::u16string(1, static_cast<char16_t>(u'a' + random() % 26));
        entry += u"\t/m/" + std::u16string(words[random() % 5]);
        if (random() % 5000 == 0) {
            entry += u" rare";
        }
        store.push_back(entry);
    }
    const char16_t* const texts[] = {u"RARE", u"love", u"\u6771", u"zzz", u"caf\u00C9 q", u"/M/R"};
    for (const char16_t* text : texts) {
        const EntryFinder finder(text);
        const EntryFinder::Count one = finder.count(store, 60000, 1);
        const EntryFinder::Count eight = finder.count(store, 60000, 8, 1000);
        EXPECT_EQ(eight.total, one.total);
        EXPECT_EQ(eight.upTo, one.upTo);
        for (int round = 0; round < 20; ++round) {
            const std::size_t from = random() % store.size();
            for (const bool forward : {true, false}) {
                const long one = finder.find(store, from, forward, 1);
                for (const unsigned threads : {2u, 3u, 4u, 8u}) {
                    ASSERT_EQ(finder.find(store, from, forward, threads, 1000), one)
                        << "from " << from << " on " << threads << " threads";
                }
            }
        }
    }
}

}  // namespace
}  // namespace vorlacue
