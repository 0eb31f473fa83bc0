#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>

#include "base/text/text_codec.h"
#include "playlist/memory_list.h"
#include "tests/reference/asx_reference.h"

namespace vorlacue {
namespace {

// What Save writes, in one piece.
std::string written(const MemoryList& list) {
    std::string out;
    EXPECT_TRUE(writeEntriesInPieces(list.store(), 1u << 20, [&](std::string_view piece) {
        out += piece;
        return true;
    }));
    return out;
}

std::string written(std::initializer_list<std::u16string_view> entries) {
    MemoryList list;
    for (auto e : entries) {
        list.append(e);
    }
    return written(list);
}

// The record of an entry whose path is a local one, so it goes after file://.
std::string expectedRecord(std::u16string_view title, std::u16string_view path) {
    return "<entry>\n<title>" + encodeText(title) + "</title>\n<ref href=\"file://" +
           encodeText(path) + "\" />\n</entry>\n";
}

TEST(AsxWriter, WritesTheFixedLayoutByteForByte) {
    const std::string expected =
        "<ASX VERSION=\"3.0\">\n"
        "<entry>\n<title>Song</title>\n<ref href=\"file:///home/me/Music/Song.mp3\" />\n"
        "</entry>\n"
        "<entry>\n<title></title>\n<ref href=\"file:///home/me/My Music/a b.wma\" />\n"
        "</entry>\n"
        "<entry>\n<title>A & B <live> \"x\"</title>\n<ref href=\"file://\" />\n</entry>\n"
        "</ASX>";
    EXPECT_EQ(written({u"Song\t/home/me/Music/Song.mp3", u"\t/home/me/My Music/a b.wma",
                       u"A & B <live> \"x\"\t"}),
              expected);
}

TEST(AsxWriter, WritesUtf8AndSplitsAtTheFirstTabOnly) {
    EXPECT_EQ(written({u"\u03A9mega \u0416\u0443\u043A\t/m/\U0001F600\tx.mp3"}),
              "<ASX VERSION=\"3.0\">\n<entry>\n<title>\xCE\xA9mega \xD0\x96\xD1\x83\xD0\xBA"
              "</title>\n<ref href=\"file:///m/\xF0\x9F\x98\x80\tx.mp3\" />\n</entry>\n</ASX>");
}

TEST(AsxWriter, WritesATextWithoutTabAsPathOnly) {
    EXPECT_EQ(
        written({u"/no/tab.mp3"}),
        "<ASX VERSION=\"3.0\">\n<entry>\n<title></title>\n<ref href=\"file:///no/tab.mp3\" />\n"
        "</entry>\n</ASX>");
}

TEST(AsxWriter, WritesManyEntriesOfEveryKindAsTheirRecords) {
    // Plain and wide texts of all lengths, so that the vector paths meet every tail length.
    MemoryList list;
    std::string expected = "<ASX VERSION=\"3.0\">\n";
    const std::u16string pieces[] = {u"a", u"\u0416", u"\U0001F600", u"\xDC93", u"/", u" "};
    for (int i = 0; i < 600; ++i) {
        std::u16string title;
        std::u16string path = u"/";
        for (int k = 0; k < i % 70; ++k) {
            title += pieces[(i + k) % 6 == 1 && i % 3 ? 0 : (i * k) % 6];
            path += pieces[i % 2 ? 0 : k % 6];
        }
        list.append(title + u"\t" + path);
        expected += expectedRecord(title, path);
    }
    expected += "</ASX>";
    EXPECT_EQ(written(list), expected);
}

TEST(AsxWriter, WritesAWebAddressAsItStandsUnlessTheReaderWouldCutIt) {
    struct Case {
        std::u16string_view path;
        std::string href;
        std::u16string_view readBack;  // what Load makes of the file again
    };
    const Case cases[] = {
        {u"http://host/stream", "http://host/stream", u"http://host/stream"},
        {u"mms://h:1755/live", "mms://h:1755/live", u"mms://h:1755/live"},
        {u"svn+ssh-x.1://h/p", "svn+ssh-x.1://h/p", u"svn+ssh-x.1://h/p"},
        {u"H://upper", "H://upper", u"H://upper"},
        {u"/music/a://b", "file:///music/a://b", u"/music/a://b"},  // a colon in a name
        {u"1http://x", "file://1http://x", u"1http://x"},           // a scheme starts with a letter
        {u"://x", "file://://x", u"://x"},                          // an empty scheme is none
        {u"ht tp://x", "file://ht tp://x", u"ht tp://x"},
        {u"http:/x", "file://http:/x", u"http:/x"},
        {u"http", "file://http", u"http"},
        // Addresses the reader would cut at an inner file:// or a quote go after file://.
        {u"file:///m/a.mp3", "file://file:///m/a.mp3", u"file:///m/a.mp3"},
        {u"http://h/play?u=file:///m/a.mp3", "file://http://h/play?u=file:///m/a.mp3",
         u"http://h/play?u=file:///m/a.mp3"},
        {u"http://h/a\"b", "file://http://h/a\"b", u"http://h/a\"b"},
        {u"profile://x", "file://profile://x", u"profile://x"},
    };
    for (const auto& c : cases) {
        const std::u16string entry = u"T\t" + std::u16string(c.path);
        const std::string file = written({entry});
        EXPECT_EQ(file, "<ASX VERSION=\"3.0\">\n<entry>\n<title>T</title>\n<ref href=\"" + c.href +
                            "\" />\n</entry>\n</ASX>");
        // Load reads the bytes; the text reader must agree.
        for (bool fromBytes : {true, false}) {
            MemoryList back;
            if (fromBytes) {
                readPlaylist(std::string_view(file), back);
            } else {
                readPlaylist(decodeText(file), back);
            }
            ASSERT_EQ(back.count(), 1);
            EXPECT_EQ(back.textAt(0), u"T\t" + std::u16string(c.readBack)) << c.href;
        }
    }
}

TEST(AsxWriter, HasRoomForTextOfThreeBytesAUnit) {
    // The worst case the writer makes room for, entry after entry; ASan sees a byte beyond.
    MemoryList list;
    std::string expected = "<ASX VERSION=\"3.0\">\n";
    for (int i = 0; i < 300; ++i) {
        const std::u16string title(static_cast<std::size_t>(i % 50), u'\u6771');
        const std::u16string path = u"/" + std::u16string(static_cast<std::size_t>(i), u'\u4EAC');
        list.append(title + u"\t" + path);
        expected += expectedRecord(title, path);
    }
    expected += "</ASX>";
    EXPECT_EQ(written(list), expected);
}

TEST(AsxWriter, WritesLongEntriesWhole) {
    const std::u16string title(5000, u't');
    const std::u16string path = u"/" + std::u16string(3000, u'\u00E9');
    const std::string out = written({title + u"\t" + path});
    MemoryList back;
    readPlaylist(decodeText(out), back);
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.textAt(0), title + u"\t" + path);
}

// Save writes a piece at a time; the pieces must join to exactly the whole file, whatever the
// piece size, with records larger than a piece among them, and a failed write must stop it.
TEST(AsxWriter, WritesInPiecesWhatItWritesWhole) {
    MemoryList list;
    for (int i = 0; i < 300; ++i) {
        std::u16string title(static_cast<std::size_t>(i * 7 % 50), u'\u00E9');
        list.append(title + u"\t/m/" + std::u16string(static_cast<std::size_t>(i % 13), u'x'));
    }
    list.insertAt(150, u"huge\t/" + std::u16string(5000, u'\u0416'));
    FileBytes plain;
    writePlaylist(list, plain);
    const std::string expected(plain.begin(), plain.end());
    for (std::size_t piece : {1u, 40u, 64u, 1000u, 4096u, 1u << 20}) {
        std::string joined;
        int pieces = 0;
        ASSERT_TRUE(writeEntriesInPieces(list.store(), piece, [&](std::string_view bytes) {
            EXPECT_FALSE(bytes.empty());
            joined += bytes;
            ++pieces;
            return true;
        }));
        EXPECT_EQ(joined, expected) << "pieces of " << piece;
        EXPECT_GE(pieces, piece < expected.size() ? 2 : 1);
    }
    int calls = 0;
    EXPECT_FALSE(
        writeEntriesInPieces(list.store(), 1000, [&](std::string_view) { return ++calls < 3; }));
    EXPECT_EQ(calls, 3);
}

// Where two files first differ (their common length when one is the start of the other), or
// npos: a failure names an offset, where printing files of megabytes would not do.
std::size_t firstDifference(std::string_view a, std::string_view b) {
    if (a == b) {
        return std::string_view::npos;
    }
    const auto [at, unused] =
        std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin());
    return static_cast<std::size_t>(at - a.begin());
}

// A list long enough to be written on several threads: every batch of it must come out in
// list order and exactly as the one-thread loop writes it, whole and in pieces, with a record
// larger than any batch among the others and a refused piece stopping the write, also while a
// second list is written at the same moment.
TEST(AsxWriter, WritesALongListOnThreadsAsItsRecordsInOrder) {
    const std::u16string pieces[] = {u"a",          u"Zz ",    u"\u00E9", u"\u0416", u"\u6771",
                                     u"\U0001F600", u"\xDC93", u"\xD800", u"&<\"",   u"\t"};
    std::mt19937 rng(11);
    MemoryList list;
    std::string expected = "<ASX VERSION=\"3.0\">\n";
    for (int i = 0; i < 30000; ++i) {
        std::u16string title;
        std::u16string path = u"/m/" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
        for (unsigned k = rng() % 40; k-- > 0;) {
            title += pieces[rng() % 9];  // no TAB: the title ends at the first one
        }
        for (unsigned k = rng() % 60; k-- > 0;) {
            path += pieces[rng() % 10];
        }
        if (i == 20000) {
            path += std::u16string(200000, u'\u4EAC');
        }
        list.append(title + u"\t" + path);
        expected += expectedRecord(title, path);
    }
    expected += "</ASX>";
    const auto inPieces = [&list](std::size_t piece) {
        std::string joined;
        EXPECT_TRUE(writeEntriesInPieces(list.store(), piece, [&](std::string_view bytes) {
            joined += bytes;
            return true;
        }));
        return joined;
    };
    std::string other;
    std::thread beside([&] { other = inPieces(256 * 1024); });
    constexpr std::size_t kSame = std::string_view::npos;
    EXPECT_EQ(firstDifference(written(list), expected), kSame);
    for (std::size_t piece : {1u, 1000u, 256u * 1024u}) {
        EXPECT_EQ(firstDifference(inPieces(piece), expected), kSame) << "pieces of " << piece;
    }
    beside.join();
    EXPECT_EQ(firstDifference(other, expected), kSame);
    int calls = 0;
    EXPECT_FALSE(
        writeEntriesInPieces(list.store(), 1000, [&](std::string_view) { return ++calls < 5; }));
    EXPECT_EQ(calls, 5);
}

}  // namespace
}  // namespace vorlacue
