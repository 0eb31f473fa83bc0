#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/text/text_codec.h"
#include "base/threads/work_split.h"
#include "list_texts.h"
#include "playlist/entry.h"
#include "playlist/list_order.h"
#include "playlist/memory_list.h"
#include "tests/reference/asx_reference.h"

namespace vorlacue {
namespace {

// What Load makes of a file's bytes.
std::vector<std::u16string> read(std::string_view bytes) {
    MemoryList list;
    list.append(u"left over\t/from/before");
    readPlaylist(bytes, list);
    return texts(list);
}

// The same for a file whose bytes are this text.
std::vector<std::u16string> read(std::u16string_view text) {
    return read(std::string_view(encodeText(text)));
}

std::string saved(const PlaylistList& list) {
    FileBytes out;
    writePlaylist(list, out);
    return std::string(out.begin(), out.end());
}

using Entries = std::vector<std::u16string>;

TEST(AsxReader, ReadsBackWhatWasWrittenInSortedOrder) {
    MemoryList list;
    for (const char16_t* e : {u"title2\t/m/path2.mp3", u"Title1\t/m/path1.mp3",
                              u"\t/m/untitled.mp3", u"title3\t", u"title1\t/m/path0.mp3"}) {
        list.append(e);
    }
    EXPECT_EQ(read(std::string_view(saved(list))),
              (Entries{u"\t/m/untitled.mp3", u"title1\t/m/path0.mp3", u"Title1\t/m/path1.mp3",
                       u"title2\t/m/path2.mp3", u"title3\t"}));
}

TEST(AsxReader, HandlesAwkwardInput) {
    struct Case {
        const char* name;
        std::u16string text;
        Entries entries;
    };
    const Case cases[] = {
        {"empty text", u"", {}},
        {"no entry", u"<ASX VERSION=\"3.0\">\n</ASX>", {}},
        {"no title", u"<entry><ref href=\"file:///a.mp3\" /></entry>", {u"\t/a.mp3"}},
        {"title never closed",
         u"<entry><title>abc<ref href=\"file:///a.mp3\" /></entry>",
         {u"\t/a.mp3"}},
        {"no quote after file://",
         u"<entry><title>T</title><ref href=\"x\" file:///a /></entry>",
         {u"T\t"}},
        {"no quote at all", u"<entry><title>T</title>file:///a.mp3</entry>", {u"T\t"}},
        {"tags in other cases",
         u"<ENTRY><title>A</title><ref href=\"file:///a\"/></ENTRY>"
         u"<Entry><title>B</title><ref href=\"file:///b\"/></Entry>"
         u"<entry><TITLE>C</TITLE><ref href=\"FILE:///c\"/></entry>",
         {u"\tFILE:///c"}},
        {"line breaks",
         u"<entry>\n\n<title>Line one\nline two</title>\n\n<ref\nhref=\"file:///a b.mp3\"\n/>\n"
         u"</entry>",
         {u"Line one\nline two\t/a b.mp3"}},
        {"other elements around",
         u"<ASX><param name=\"x\"/>junk<entry><author>me</author><title>T</title>"
         u"<!-- c --><ref href=\"file:///p.mp3\"/><duration value=3/></entry>tail</ASX>",
         {u"T\t/p.mp3"}},
        {"markup characters kept",
         u"<entry><title>A & B < \"C\" &amp;</title>"
         u"<ref href=\"file:///x%20y.mp3\" /></entry>",
         {u"A & B < \"C\" &amp;\t/x%20y.mp3"}},
        {"a web address",
         u"<entry><title>W</title><ref href=\"http://h/s.mp3\"/></entry>",
         {u"W\thttp://h/s.mp3"}},
        {"a bare path",
         u"<entry><title>P</title><ref href = \"x\" href=\"/m/a.mp3\"/></entry>",
         {u"P\t/m/a.mp3"}},
        {"no reference", u"<entry><title>N</title></entry>", {u"N\t"}},
        {"href without quotes", u"<entry><title>N</title><ref href=/a.mp3></entry>", {u"N\t"}},
        {"path before title",
         u"<entry><ref href=\"file:///p\"/><title>a title much longer than the path</title>"
         u"</entry>",
         {u"a title much longer than the path\t/p"}},
        {"last entry cut off",
         u"<entry><title>B</title><ref href=\"file:///b\" /></entry>"
         u"<entry><title>A</title><ref href=\"file:///a\" />",
         {u"A\t/a", u"B\t/b"}},
        {"cut inside the reference", u"<entry><title>A</title><ref href=\"file:///a", {u"A\t"}},
        {"cut after the entry tag", u"<entry>", {u"\t"}},
        {"closing tag first", u"</entry><entry><title>A</title></entry>", {u"A\t"}},
        {"a TAB in a title, which would move the split",
         u"<entry><title>Artist\tSong</title><ref href=\"file:///m/a\tb.mp3\"/></entry>",
         {u"Artist Song\t/m/a\tb.mp3"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.text), c.entries) << c.name;
    }
}

TEST(AsxReader, TakesATitleThatHoldsThePathWhole) {
    // Title and path overlap here, so the entry string is longer than its markup.
    const std::u16string long_(300, u'x');
    const std::u16string text = u"<entry><title>file://" + long_ + u"\"</title></entry>" +
                                u"<entry><title>after</title><ref href=\"file:///z\"/></entry>";
    EXPECT_EQ(read(text), (Entries{u"after\t/z", u"file://" + long_ + u"\"\t" + long_}));
}

TEST(AsxReader, LoadsWindowsLineEndsAsWrittenOnes) {
    const std::string lf =
        "<ASX VERSION=\"3.0\">\n<entry>\n<title>a\nb</title>\n<ref href=\"file:///x\" />\n"
        "</entry>\n</ASX>\n";
    std::string crlf;
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(read(std::string_view(crlf)), read(std::string_view(lf)));
    EXPECT_EQ(read(std::string_view(lf)), (Entries{u"a\nb\t/x"}));
}

// The reading rules done the obvious way, one step after another, for the reader to be held
// against: every "<entry>" up to the "</entry>" after it (or the end of the text), the title
// between its tags, the path from "file://" to the last quote or else between the quotes after
// the first "href=", and at the end the stable sort of the list order.
Entries plainReading(const std::u16string& text) {
    constexpr auto npos = std::u16string::npos;
    Entries entries;
    std::size_t a = text.find(u"<entry>");
    while (a != npos) {
        const std::size_t b = text.find(u"</entry>", a);
        const std::u16string segment = b == npos ? text.substr(a) : text.substr(a, b - a + 1);
        std::u16string title;
        const std::size_t t = segment.find(u"<title>");
        if (t != npos) {
            const std::size_t e = segment.find(u"</title>", t);
            if (e != npos) {
                title = segment.substr(t + 7, e - t - 7);
            }
        }
        std::u16string path;
        const std::size_t f = segment.find(u"file://");
        if (f != npos) {
            const std::size_t q = segment.rfind(u'"');
            if (q != npos && q > f + 7) {
                path = segment.substr(f + 7, q - f - 7);
            }
        } else if (const std::size_t h = segment.find(u"href="); h != npos) {
            const std::size_t open = segment.find(u'"', h + 5);
            const std::size_t close = open == npos ? npos : segment.find(u'"', open + 1);
            if (close != npos) {
                path = segment.substr(open + 1, close - open - 1);
            }
        }
        entries.push_back(makeEntry(title, path));  // a TAB in the title as a space
        a = b == npos ? npos : text.find(u"<entry>", b);
    }
    std::stable_sort(entries.begin(), entries.end(), entryLess);
    return entries;
}

TEST(AsxReader, ReadsRandomAndMangledTextsAsThePlainReadingDoes) {
    std::mt19937 rng(5);
    auto pick = [&rng](const auto& from) { return from[rng() % std::size(from)]; };
    // Pieces of markup, whole and broken, with text of several scripts between them.
    const std::u16string pieces[] = {
        u"<entry>", u"</entry>",   u"<title>", u"</title>", u"file://", u"\"", u"href=",
        u"<entry",  u"/entry>",    u"<titl",   u"file:/",   u"href",    u"x",  u"\u00E9t\u00E9",
        u"\u0416",  u"\U0001F600", u"\xDC93",  u"\n",       u"<",       u"/",  u"\t",
        u" ",       u"A",          u"a"};
    for (int round = 0; round < 4000; ++round) {
        std::u16string text;
        const int n = static_cast<int>(rng() % 40);
        for (int k = 0; k < n; ++k) {
            text += pick(pieces);
        }
        ASSERT_EQ(read(text), plainReading(text)) << "random text, round " << round;
    }
    // Files as the writer writes them, then cut, with pieces doubled, dropped or moved.
    for (int round = 0; round < 2000; ++round) {
        MemoryList list;
        const int n = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < n; ++k) {
            std::u16string entry;
            const int len = static_cast<int>(rng() % 12);
            for (int c = 0; c < len; ++c) {
                entry += pick(pieces);
            }
            list.append(entry);
        }
        // Mangled as bytes, as a file is: a cut may fall inside a character.
        std::string text = saved(list);
        const int edits = static_cast<int>(rng() % 4);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            const std::size_t len = std::min<std::size_t>(rng() % 40, text.size() - at);
            switch (rng() % 4) {
                case 0:
                    text.resize(at);
                    break;
                case 1:
                    text.insert(at, text.substr(at, len));
                    break;
                case 2:
                    text.erase(at, len);
                    break;
                default:
                    text.insert(rng() % (text.size() + 1), text.substr(at, len));
                    break;
            }
        }
        ASSERT_EQ(read(std::string_view(text)), plainReading(decodeText(text)))
            << "mangled file, round " << round;
    }
}

Entries inFileOrder(const EntryStore& store) {
    Entries out;
    for (std::size_t i = 0; i < store.size(); ++i) {
        out.emplace_back(store.at(i));
    }
    return out;
}

TEST(AsxReader, ReadsAFilesBytesAsItReadsTheirText) {
    // Markup, bytes of every length of sequence, invalid ones, and line ends of both kinds,
    // cut and mixed at random; the reading of the bytes must be that of the decoded text.
    std::mt19937 rng(9);
    const std::string pieces[] = {"<entry>",
                                  "</entry>",
                                  "<title>",
                                  "</title>",
                                  "file://",
                                  "\"",
                                  "href=",
                                  "<entry",
                                  "x",
                                  "\xC3\xA9",
                                  "\xD0\x96",
                                  "\xE6\x9D\xB1",
                                  "\xF0\x9F\x98\x80",
                                  "\xE2\x82",
                                  "\xE9",
                                  "\x80",
                                  "\xED\xA0\x80",
                                  "\r\n",
                                  "\r",
                                  "\n",
                                  "\t",
                                  "<",
                                  "/"};
    for (int round = 0; round < 4000; ++round) {
        std::string bytes;
        const int n = static_cast<int>(rng() % 40);
        for (int k = 0; k < n; ++k) {
            bytes += pieces[rng() % std::size(pieces)];
        }
        if (!bytes.empty() && rng() % 3 == 0) {
            bytes.resize(rng() % bytes.size());
        }
        ASSERT_EQ(inFileOrder(readEntries(std::string_view(bytes))),
                  inFileOrder(readEntries(decodeText(bytes))))
            << "round " << round;
    }
    // Files as Save writes them, whose records the reader takes in its quick way unless a
    // title or path holds markup, with some cut or grown: as their plain reading.
    for (int round = 0; round < 2000; ++round) {
        MemoryList list;
        const int n = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < n; ++k) {
            std::string entry;
            const int len = static_cast<int>(rng() % 10);
            for (int c = 0; c < len; ++c) {
                entry += pieces[rng() % std::size(pieces)];
            }
            list.append(decodeText(entry));
        }
        std::string bytes = saved(list);
        if (rng() % 4 == 0) {
            bytes.resize(rng() % bytes.size());
        } else if (rng() % 4 == 0) {
            bytes.insert(rng() % bytes.size(), pieces[rng() % std::size(pieces)]);
        }
        MemoryList loaded;
        readPlaylist(std::string_view(bytes), loaded);
        ASSERT_EQ(texts(loaded), plainReading(decodeText(bytes))) << "saved file, round " << round;
    }
}

TEST(AsxReader, ReadsALargeFileInPartsAsItsWholeText) {
    if (threadsWorthUsing() < 2) {
        GTEST_SKIP() << "one processor: every file is read in one part";
    }
    // Files of a few megabytes, which are read in parts side by side: Save's records, some
    // with markup in their titles and paths, among runs of broken and stray markup, so that
    // the places the file is cut at meet every kind of neighbourhood.
    std::mt19937 rng(17);
    const std::string pieces[] = {"<entry>",  "</entry>", "<title>", "</title>", "file://",
                                  "\"",       "href=",    "<entry",  "</entry",  "x",
                                  "\xD0\x96", "\xE2\x82", "\x80",    "\r\n",     "\n",
                                  "<",        "/",        "\t"};
    const auto some = [&](int most) {
        std::string out;
        for (int n = static_cast<int>(rng() % most); n > 0; --n) {
            out += pieces[rng() % std::size(pieces)];
        }
        return out;
    };
    for (int round = 0; round < 6; ++round) {
        const std::size_t size = (std::size_t{2} << 20) + round * (std::size_t{700} << 10);
        std::string bytes = "<ASX VERSION=\"3.0\">\n";
        while (bytes.size() < size) {
            const bool plain = rng() % 4 != 0;
            bytes += "<entry>\n<title>" + (plain ? "T " + std::to_string(rng() % 500) : some(6)) +
                     "</title>\n<ref href=\"file:///m/" + (plain ? "a\xC3\xA9" : some(6)) +
                     "\" />\n</entry>\n";
            if (rng() % 8 == 0) {
                bytes += some(12);
            }
        }
        // The bytes handed back are scribbled over: a part that looked at them again would
        // find other entries.
        std::string scribbled = bytes;
        std::mutex mutex;
        std::size_t handedBack = 0;
        const EntryStore inParts =
            readEntries(std::string_view(scribbled), [&](std::size_t offset) {
                const std::lock_guard lock(mutex);
                EXPECT_GE(offset, handedBack);
                EXPECT_LE(offset, bytes.size());
                std::fill(scribbled.begin() + static_cast<std::ptrdiff_t>(handedBack),
                          scribbled.begin() + static_cast<std::ptrdiff_t>(offset), '<');
                handedBack = offset;
            });
        EXPECT_GT(handedBack, 0u);
        ASSERT_EQ(inFileOrder(inParts), inFileOrder(readEntries(decodeText(bytes))))
            << "round " << round;
    }
}

TEST(AsxReader, LoadAndSaveKeepEveryByte) {
    // A file from another code page, and every kind of invalid UTF-8, come back unchanged.
    const std::string odd[] = {
        "Caf\xE9 \x93quoted\x94 \x80",   // Windows-1252
        "\x80\xBF",                      // stray continuation bytes
        "\xC0\xAF\xC1\xBF",              // overlong two-byte forms
        std::string("\xE0\x80\xAF", 3),  // overlong three-byte form
        "\xF0\x8F\xBF\xBF",              // overlong four-byte form
        "\xED\xA0\x80\xED\xBF\xBF",      // encoded surrogates
        "\xF4\x90\x80\x80\xF5\xFE\xFF",  // past U+10FFFF, bytes never used
        "\xE2\x82",                      // cut-off sequence
        "ok \xC3\xA9 \xF0\x9F\x98\x80",  // valid, for company
    };
    MemoryList list;
    for (std::size_t i = 0; i < std::size(odd); ++i) {
        const std::string bytes =
            "t" + std::to_string(i) + " " + odd[i] + "\t/m/" + odd[i] + ".mp3";
        list.append(decodeText(bytes));
    }
    const std::string file = saved(list);  // in sorted order already: t0, t1, ...
    MemoryList loaded;
    readPlaylist(decodeText(file), loaded);
    EXPECT_EQ(saved(loaded), file);
    MemoryList fromBytes;
    readPlaylist(std::string_view(file), fromBytes);
    EXPECT_EQ(saved(fromBytes), file);
    EXPECT_NE(file.find("<title>t0 Caf\xE9 \x93quoted\x94 \x80</title>"), std::string::npos);
}

}  // namespace
}  // namespace vorlacue
