#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "list_texts.h"
#include "playlist/asx.h"
#include "playlist/memory_list.h"
#include "playlist/text_codec.h"

namespace vorlacue {
namespace {

std::vector<std::u16string> read(std::u16string text) {
    MemoryList list;
    list.append(u"left over\t/from/before");
    readPlaylist(std::move(text), list);
    return texts(list);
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
    EXPECT_EQ(read(decodeText(saved(list))),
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
    EXPECT_EQ(read(decodeText(crlf)), read(decodeText(lf)));
    EXPECT_EQ(read(decodeText(lf)), (Entries{u"a\nb\t/x"}));
}

TEST(AsxReader, SurvivesMangledFiles) {
    // Pieces of a file cut, doubled and shuffled: whatever comes out is entries with a TAB.
    const std::u16string pieces[] = {u"<entry>", u"</entry>", u"<title>", u"</title>",
                                     u"file://", u"\"",       u"href=",   u"x",
                                     u"\n",      u"<",        u"/"};
    std::mt19937 rng(5);
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        const int n = static_cast<int>(rng() % 30);
        for (int k = 0; k < n; ++k) {
            text += pieces[rng() % std::size(pieces)];
        }
        for (const std::u16string& entry : read(text)) {
            ASSERT_NE(entry.find(u'\t'), std::u16string::npos);
        }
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
    EXPECT_NE(file.find("<title>t0 Caf\xE9 \x93quoted\x94 \x80</title>"), std::string::npos);
}

}  // namespace
}  // namespace vorlacue
