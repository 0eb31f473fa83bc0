/*
 * Checks the playlist formats from both sides: what they write for a list of entries and what they
 * read from files of other programs. A small reference writer, which takes text a unit at a time,
 * is the yardstick for the fast text writers, while tables of bytes and expected entries are the
 * yardstick for the readers. Entries go in through storeOf and a format is picked by named, by
 * content or by file name; its output is gathered by writeAll and what it reads is flattened by
 * textsOf for comparison. The later tests cut files short, feed them damaged markup and run
 * exports back through the readers. Formats are compared by address, so the lookups must hand out
 * the same objects on each call.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "list_texts.h"
#include "playlist/entry.h"
#include "playlist/formats/format_tools.h"
#include "playlist/formats/formats.h"
#include "playlist/memory_list.h"
#include "tests/reference/asx_reference.h"

namespace vorlacue {
namespace {

constexpr std::size_t npos16 = std::u16string_view::npos;

// Runs a format's writer into one string. The mapper is made afresh for each call, so nothing it
// counts carries over to another format. The small default of 64 for the piece means that most
// lists here are larger than a piece, and the result has to be the same wherever the writer hands
// its bytes over.
std::string writeAll(const PlaylistFormat& format, const EntryStore& entries,
                     const PathOptions& options = {}, std::size_t piece = 64) {
    std::string out;
    PathMapper paths(options);
    // The sink copies the bytes at once, as they are promised to it for the length of the call
    // only, and returns true to say that it took them. The writer's own result must be true as
    // well.
    EXPECT_TRUE(format.write(entries, paths, piece, [&](std::string_view bytes) {
        out.append(bytes);
        return true;
    }));
    return out;
}

// Keeps the order given and keeps duplicates. The entries are whole texts, title, tab and path, as
// the store holds them.
EntryStore storeOf(std::initializer_list<std::u16string_view> entries) {
    EntryStore store;
    for (auto e : entries) {
        store.push_back(e);
    }
    return store;
}

// Returns the table's own object and not a copy, so that &named("PLS") can be compared with the
// pointer formatForAppend returns.
const PlaylistFormat& named(std::string_view name) {
    for (const PlaylistFormat& format : playlistFormats()) {
        if (format.name == name) {
            return format;
        }
    }
    // A misspelt name is recorded as a failure and the test goes on. A reference still has to be
    // returned, so the own format stands in; the comparisons that follow may then fail too, and
    // this message is the one to look at first.
    ADD_FAILURE() << "no format " << name;
    return ownFormat();
}

// The export formats' text writers, a unit at a time as their rules say: the reference their
// vector paths are held to.
enum class TextRule { Xml, Line, Url, UrlXml };

// UTF-8 for one code point. Each continuation byte takes six bits under 0x80, and the first byte's
// mark tells the length. U+20AC is above 0x7FF, so three bytes: 0x2000 >> 12 gives 2 and E2, the
// middle six bits give 82, the low six AC. Surrogates are not looked for here; referenceText has
// to deal with them before it calls.
std::string utf8Of(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Takes an unsigned char on purpose: a plain char may be signed, and then 0xE9 would be negative
// and index before the start of the digits. 0xE9 gives "%E9"; the digits are capitals, which the
// writers' output must match.
std::string percent(unsigned char b) {
    static const char hex[] = "0123456789ABCDEF";
    return {'%', hex[b >> 4], hex[b & 15]};
}

// The order of the branches matters. Surrogates are settled first, then what a URL must escape,
// then control characters, then markup, and whatever is left is written as UTF-8. A URL therefore
// gets "%0A" for a line feed where the text rules give a blank, and under UrlXml an '&' is not
// percent-escaped but reaches the markup branch and becomes "&amp;".
std::string referenceText(std::u16string_view text, TextRule rule) {
    const bool url = rule == TextRule::Url || rule == TextRule::UrlXml;
    const bool xml = rule == TextRule::Xml || rule == TextRule::UrlXml;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Joins a pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The low half
            // is then skipped, or the next turn would take it for a lone surrogate and write a
            // second character.
            out += utf8Of(0x10000 + ((c - 0xD800u) << 10) + (text[i + 1] - 0xDC00u));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // The units DC80 to DCFF stand for bytes that were not UTF-8. A URL can carry such a
            // byte, so 0xDCE9 goes out as "%E9" and the file is still found.
            if (url && c >= 0xDC80 && c <= 0xDCFF) {
                out += percent(static_cast<unsigned char>(c - 0xDC00));
            } else {
                // Any other lone surrogate, and a stray byte in a title or a plain line, becomes
                // U+FFFD, whose UTF-8 is EF BF BD. This is where text loses something that the
                // export cannot bring back.
                out += url ? "%EF%BF%BD" : "\xEF\xBF\xBD";
            }
        } else if (url && (c < 0x20 || c == 0x7F || c == '%' || c == '#' || c == '?')) {
            // A bare '#' or '?' would end the path when the location is read back, and a bare '%'
            // could join the next two characters into an escape. A blank and letters beyond ASCII
            // are not in the list and stay readable.
            out += percent(static_cast<unsigned char>(c));
        } else if (c < 0x20 || (rule == TextRule::Line && c == 0x7F)) {
            // Tab and line feed fall here as well, so a title cannot break a line-based playlist
            // in two. DEL is replaced under Line alone; in markup it goes through as it is.
            out += ' ';
        } else if (xml && (c == '&' || c == '<' || c == '>' || c == '"')) {
            // '"' is escaped along with the others because the result may stand inside an
            // attribute, where it would end the value. '>' and '&' follow the same path for
            // element text.
            out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : "&quot;";
        } else {
            out += utf8Of(c);
        }
    }
    return out;
}

// Runs the writer under test into a raw buffer. The writers return the end of what they wrote, so
// the result is cut by that pointer and NULs inside it survive.
std::string writtenText(std::u16string_view text, TextRule rule) {
    // Exactly the room the writers are promised, so that a write beyond it shows under ASan.
    std::vector<char> room(text.size() * formats::kWorstBytesPerUnit + 1);
    char* d = room.data();
    switch (rule) {
        case TextRule::Xml:
            d = formats::writeXmlText(text, d);
            break;
        case TextRule::Line:
            d = formats::writeLineText(text, d);
            break;
        case TextRule::Url:
        case TextRule::UrlXml:
            // Url and UrlXml share one writer and differ in a single flag, which adds the markup
            // escapes on top of the percent ones.
            d = formats::writeUrlPath(text, formats::UrlEscapes::Players, rule == TextRule::UrlXml,
                                      d);
            break;
    }
    return std::string(room.data(), d);
}

// One unit of each class the writers tell apart, at every position of every length up to 40,
// amid text of one, two or three bytes a unit: the runs of eight meet each class at each of
// their places, and at their ends.
TEST(Formats, TheExportTextWritersWriteEveryUnitAnywhereAsTheirRulesSay) {
    // Chosen at the edges where a rule changes: 7F and 80, 7FF and 800 for the length in UTF-8,
    // D800, DBFF, DC00 and DFFF for the surrogates, DC7F, DC80 and DCFF for the stray bytes. The
    // NUL is built by count because a string made from the literal u"\0" would be empty. The last
    // one is a pair and takes two units.
    const std::u16string classes[] = {
        u"\x7F",
        u"\x80",
        u"\x7FF",
        u"\x800",
        u"\xD7FF",
        u"\xD800",
        u"\xDBFF",
        u"\xDC00",
        u"\xDC7F",
        u"\xDC80",
        u"\xDCFF",
        u"\xDFFF",
        u"\xE000",
        u"\xFFFF",
        u"\t",
        u"\n",
        std::u16string(1, u'\0'),
        u"\x1F",
        u" ",
        u"&",
        u"<",
        u">",
        u"\"",
        u"%",
        u"#",
        u"?",
        u"\U0001F600",
    };
    for (const TextRule rule : {TextRule::Xml, TextRule::Line, TextRule::Url, TextRule::UrlXml}) {
        // One, two and three bytes of UTF-8 a unit. None of the three is a surrogate, so a lone
        // half put among them stays alone.
        for (const char16_t filler : {u'a', u'\u00E9', u'\u6771'}) {
            for (std::size_t n = 0; n <= 40; ++n) {
                const std::u16string text(n, filler);
                // The filler by itself first, with length 0 for the empty text. If this fails the
                // fault lies in the plain run and not in a special unit.
                ASSERT_EQ(writtenText(text, rule), referenceText(text, rule)) << n;
                for (const std::u16string& unit : classes) {
                    // Written as a sum, since n - unit.size() would wrap round for a pair in a
                    // text of 0 or 1 units. With n = 1 a pair is simply not tried.
                    for (std::size_t at = 0; at + unit.size() <= n; ++at) {
                        std::u16string mixed = text;
                        // Replaces as many units as it puts in, so the length stays n and a
                        // failure can be traced to the place printed with it.
                        mixed.replace(at, unit.size(), unit);
                        ASSERT_EQ(writtenText(mixed, rule), referenceText(mixed, rule))
                            << static_cast<int>(rule) << " " << int(filler) << " " << n << " " << at
                            << " " << int(unit[0]);
                    }
                }
            }
        }
    }
}

TEST(Formats, TheOwnAsxIsTheFirstRowAndKeepsSavesAndLoadsBytes) {
    // Taken by position, then checked to be the very object ownFormat gives; callers may use
    // either.
    const PlaylistFormat& own = playlistFormats().front();
    EXPECT_EQ(&own, &ownFormat());
    EXPECT_EQ(own.name, "ASX");
    EXPECT_EQ(own.patterns, u"*.asx");
    // Holds what could upset the layout: markup characters in a title, '#', '%' and '?' in a path,
    // an entry without a title, a web address, and the byte 0xE9 in a title and in a path.
    const EntryStore entries = storeOf({u"Tom & Jerry <live>\t/m/#a%20?.mp3", u"\t/m/b.mp3",
                                        u"Web\thttp://h/s", u"\xDCE9\t/m/\xDCE9.mp3"});
    MemoryList list;
    list.replaceAll(entries);
    FileBytes whole;
    // The bytes that saving the list produces, used as the model for the export and the append
    // below.
    writePlaylist(list, whole);
    // In pieces smaller than one record, and with a path style that the own layout ignores.
    EXPECT_EQ(writeAll(own, entries, {PathStyle::Relative, u"/m/", {}, {}}, 16),
              std::string(whole.begin(), whole.end()));
    const std::string bytes(whole.begin(), whole.end());
    // The format's reader and the program's own loader must agree on these bytes, entry for entry.
    EXPECT_EQ(textsOf(own.read(bytes, {})), textsOf(readEntries(std::string_view(bytes))));
    // The bytes decide between the two ASX rows of the table: this layout is recognised as the
    // program's own, whereas an ASX written by hand goes to "ASX for players" in the next test.
    EXPECT_EQ(formatForAppend(u"x.asx", bytes), &own);
}

TEST(Formats, ExportAndAppendListTheirRowsAndFindThemByNameAndContent) {
    // Collected as a set, so the order of the rows is left open while a missing or additional name
    // still fails.
    std::set<std::string_view> exported;
    for (const PlaylistFormat* f : exportFormats()) {
        exported.insert(f->name);
        EXPECT_NE(f->write, nullptr);
    }
    EXPECT_EQ(exported, (std::set<std::string_view>{"ASX for players", "M3U8", "XSPF"}));
    EXPECT_EQ(appendFormats().size(), 4u);
    // The extension is compared without regard to case and only in the last part of the path. That
    // is why "/x/.m3u/a" does not match, and a file called just ".xspf" has no name before the dot
    // and does not match either.
    EXPECT_TRUE(matchesName(named("M3U8"), u"/x/List.M3U"));
    EXPECT_TRUE(matchesName(named("M3U8"), u"list.m3u8"));
    EXPECT_FALSE(matchesName(named("M3U8"), u"/x/.m3u/a"));
    EXPECT_FALSE(matchesName(named("XSPF"), u"/x/.xspf"));
    // Content first: a PLS named .m3u is still a PLS.
    EXPECT_EQ(formatForAppend(u"a.m3u", "[playlist]\nFile1=/a.mp3\n"), &named("PLS"));
    // Nothing in these bytes marks a format, so the name decides. In the last line of this test
    // neither says anything, and the answer is null, which callers have to expect.
    EXPECT_EQ(formatForAppend(u"a.m3u", "/a.mp3\n"), &named("M3U8"));
    EXPECT_EQ(formatForAppend(u"a.txt", "<?xml version='1.0'?><playlist>"), &named("XSPF"));
    EXPECT_EQ(formatForAppend(u"a.txt", "<!-- x --><ASX version=3>"), &named("ASX for players"));
    EXPECT_EQ(formatForAppend(u"a.txt", "hello"), nullptr);
}

// Files as other programs write them, by hand, and the entries a person expects of each.
TEST(Formats, AppendReadsOtherProgramsFilesAsAPersonExpects) {
    struct Case {
        const char* what;
        std::u16string_view name;
        std::string_view bytes;
        std::vector<std::u16string> expected;
    };
    // Some expectations follow from small rules: of two refs in an entry the first is taken, an
    // entry without any is left out, "/abs/x.mp3" against a base on the web keeps the host, and
    // the title inside the XSPF extension is not the track's. In "caf%E9" the decoded byte is not
    // UTF-8, so it is kept as 0xDCE9.
    const Case cases[] = {
        {"ASX in mixed case, entities, a base, the first ref",
         u"a.asx",
         "<?xml version=\"1.0\"?>\n<!-- made elsewhere -->\n<Asx Version = 3.0>\n"
         "<TITLE>The list</TITLE>\n<BASE HREF='http://radio.example/'/>\n"
         "<ENTRY><Title>Tom &amp; Jerry &lt;live&gt;</Title>"
         "<REF HREF=\"file:///m/Tom%20%26%20Jerry.mp3\"/><ref href=\"file:///m/other.mp3\"/>"
         "</ENTRY>\n<Entry><ref href=\"stream/1\" /></Entry>\n"
         "<entry><title><![CDATA[A <b> B]]></title><ref href=\"/abs/x.mp3\"></ref></entry>\n"
         "<entry><title>no ref</title></entry></Asx>",
         {u"Tom & Jerry <live>\t/m/Tom & Jerry.mp3", u"\thttp://radio.example/stream/1",
          u"A <b> B\thttp://radio.example/abs/x.mp3"}},
        {"M3U with CR LF, info lines, relative and escaped paths",
         u"/lists/a.m3u",
         "#EXTM3U\r\n#EXTINF:123,Artist - Song\r\nSong.mp3\r\n\r\n# a comment\r\n"
         "../up/b.mp3\r\nfile:///m/caf%E9.mp3\r\nhttp://h/s?x=1\r\n",
         {u"Artist - Song\t/lists/Song.mp3", u"\t/up/b.mp3", u"\t/m/caf\xDCE9.mp3",
          u"\thttp://h/s?x=1"}},
        {"M3U without a header, UTF-8 with a byte order mark",
         u"/l/b.m3u8",
         "\xEF\xBB\xBF/m/\xC3\xA9t\xC3\xA9.mp3\n",
         {u"\t/m/\u00E9t\u00E9.mp3"}},
        {"PLS, keys in any order and case",
         u"/l/c.pls",
         "[playlist]\nNumberOfEntries=2\nTitle2=Second\nfile2=http://h/2\nFile1=one.mp3\n"
         "Title1=First\nLength1=-1\nVersion=2\n",
         {u"First\t/l/one.mp3", u"Second\thttp://h/2"}},
        {"XSPF with a namespace, an extension element and escapes",
         u"/l/d.xspf",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" "
         "xmlns=\"http://xspf.org/ns/0/\"><title>List</title><trackList>\n"
         "<track><title>One &amp; Two</title><location>file:///m/a%23b.ogg</location>"
         "<extension application=\"x\"><title>not this</title></extension></track>\n"
         "<track><location>rel/%C3%A9.ogg</location></track>\n"
         "<track><annotation>no location</annotation></track>\n"
         "</trackList></playlist>",
         {u"One & Two\t/m/a#b.ogg", u"\t/l/rel/\u00E9.ogg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlaylistFormat* format = formatForAppend(c.name, c.bytes);
        ASSERT_NE(format, nullptr);
        ReadContext context;
        const std::u16string_view name = c.name;
        // Everything up to the last slash: "/lists/a.m3u" gives "/lists/". For "a.asx" rfind
        // returns npos, and adding 1 wraps to 0, which gives the empty folder. The string lives
        // until the read is done, so it does not matter whether the context copies it or points to
        // it.
        const std::u16string folder(name.substr(0, name.rfind(u'/') + 1));
        context.folder = folder;
        EXPECT_EQ(textsOf(format->read(c.bytes, context)), c.expected);
    }
}

// References as RFC 3986 resolves them, against the playlist's folder /L/ and the bases the
// playlist gives, each row read by the format its bytes show. A location that names no file
// leaves its entry out, and is counted.
TEST(Formats, ReferencesResolveToThePathsAPersonExpects) {
    struct Case {
        const char* what;
        // Owns its bytes, since many rows are put together by the helpers below; a view would
        // point into a temporary that is gone by the time the row is read.
        std::string bytes;
        std::vector<std::u16string> expected;
        std::size_t refused = 0;
    };
    constexpr std::string_view kXspf = "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"";
    // The root's tag is left open in kXspf so that the base can be added as an attribute; base and
    // listBase must therefore begin with a blank. An empty base gives a plain tag.
    const auto xspf = [&](std::string_view base, std::string_view tracks,
                          std::string_view listBase = {}) {
        return std::string(kXspf) + std::string(base) + "><trackList" + std::string(listBase) +
               ">" + std::string(tracks) + "</trackList></playlist>";
    };
    const auto track = [](std::string_view location) {
        return "<track><location>" + std::string(location) + "</location></track>";
    };
    // Bases add up from the outside in. Against /L/, "music/" on the playlist gives /L/music/,
    // "../other/" on the track list then gives /L/other/, and "deep/" on a track /L/other/deep/.
    // Surplus ".." stop at the root, so "../../../x.mp3" is /x.mp3. Refusals count an entry once:
    // a track whose second location works is not refused, and one that has no location at all is
    // left out without being counted.
    const std::vector<Case> table = {
        {"xml:base on the playlist",
         xspf(" xml:base=\"music/\"", track("a%20b.mp3")),
         {u"\t/L/music/a b.mp3"}},
        {"xml:base on the track list and the track, each against the one around it",
         xspf(" xml:base=\"music/\"",
              "<track xml:base=\"deep/\"><location>x.mp3</location></track>" + track("y.mp3") +
                  "<track xml:base=\"http://h/s/\"><location>z.mp3</location></track>",
              " xml:base=\"../other/\""),
         {u"\t/L/other/deep/x.mp3", u"\t/L/other/y.mp3", u"\thttp://h/s/z.mp3"}},
        {"white space around a location",
         xspf("", track("\n   file:///m/a%20b.mp3\n") + track("\t rel.mp3 \r\n")),
         {u"\t/m/a b.mp3", u"\t/L/rel.mp3"}},
        {"a query or fragment is no part of a local file's name, but of an address",
         xspf("", track("music/a%20b.mp3#t=3") + track("file:///m/c.mp3?v=2") +
                      track("http://h/s?x=1#y")),
         {u"\t/L/music/a b.mp3", u"\t/m/c.mp3", u"\thttp://h/s?x=1#y"}},
        {"dot segments go; escaped dots are a name",
         xspf("", track("/L/../other/up.mp3") + track("file:///m/./a/../b.mp3") +
                      track("../../../x.mp3") + track("file:///m/%2E%2E/n.mp3")),
         {u"\t/other/up.mp3", u"\t/m/b.mp3", u"\t/x.mp3", u"\t/m/../n.mp3"}},
        {"ASX <base> where it stands: the playlist's from there on, an entry's in that entry",
         "<asx version=\"3.0\"><entry><ref href=\"a.mp3\"/></entry>"
         "<base href=\"music/\"/><entry><ref href=\"b.mp3\"/></entry>"
         "<entry><ref href=\" c.mp3#x \"/><base href=\"../x/\"/></entry>"
         "<entry><base href=\"http://h/\"/><ref href=\"d.mp3\"/></entry></asx>",
         {u"\t/L/a.mp3", u"\t/L/music/b.mp3", u"\t/L/x/c.mp3", u"\thttp://h/d.mp3"}},
        {"file:// of another machine stays as written, of this one is its path",
         "#EXTM3U\nfile://otherhost/share/x.mp3\nfile://LocalHost/m/y.mp3\nFILE:///m/z.mp3\n",
         {u"\tfile://otherhost/share/x.mp3", u"\t/m/y.mp3", u"\t/m/z.mp3"}},
        {"file:relative is beside the playlist",
         "#EXTM3U\nfile:relative.mp3\nfile:sub/../r%20b.mp3\n",
         {u"\t/L/relative.mp3", u"\t/L/r b.mp3"}},
        {"a NUL, an empty path or the playlist itself names no file",
         "#EXTM3U\nfile:///m/nul%00after.mp3\nfile://\nfile://localhost\nfile:\n/m/ok.mp3\n",
         {u"\t/m/ok.mp3"},
         4},
        {"the same in markup",
         xspf("", track("file:///m/nul%00after.mp3") + track("") + track("#t=1") +
                      "<track><location>file://</location><location>/m/alt.mp3</location>"
                      "</track><track><title>no location</title></track>"),
         {u"\t/m/alt.mp3"},
         3},
        {"... and in an ASX and a PLS",
         "<asx><entry><ref href=\"file:///a%00\"/></entry><entry><ref href=\"\"/></entry>"
         "<entry><ref href=\"file:///m/ok.mp3\"/></entry><entry><title>none</title></entry></asx>",
         {u"\t/m/ok.mp3"},
         2},
        {"PLS: no blank after '=' in a title, a bare path's dots resolved",
         "[playlist]\nFile1=../up/a.mp3\nTitle1= Song  \nFile2=\nFile3=file:///m/%00\n",
         {u"Song  \t/up/a.mp3"},
         2},
        {"M3U: a title keeps its blanks, only the line end goes",
         "#EXTM3U\r\n#EXTINF:12, Song ends in blanks  \r\n/m/./a.mp3\r\n",
         {u" Song ends in blanks  \t/m/a.mp3"}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        // The name has no extension, so the format must be told by the bytes alone.
        const PlaylistFormat* format = formatForAppend(u"/L/list", c.bytes);
        ASSERT_NE(format, nullptr);
        ReadContext context;
        context.folder = u"/L/";
        std::size_t refused = 0;
        // Called by the reader during the read. The counter is new for each row and has to outlive
        // the read, as the callback refers to it.
        context.refused = [&] { ++refused; };
        EXPECT_EQ(textsOf(format->read(c.bytes, context)), c.expected);
        // Checked after the read has finished, because the calls are made while it runs.
        EXPECT_EQ(refused, c.refused);
    }
}

TEST(Formats, ABareM3uPathIsDecodedOnlyWhereThatNamesAFile) {
    ReadContext context;
    context.folder = u"/l/";
    // Stands in for the disk with two files. One has the name that decoding the first line gives;
    // the other has "%25" literally in its name, just as the second line writes it.
    context.exists = [](std::u16string_view path) {
        return path == u"/l/Ab\u00E9 - Xyz.mp3" || path == u"/l/100%25 raw.mp3";
    };
    const std::string_view bytes = "Ab%C3%A9%20-%20Xyz.mp3\n100%25 raw.mp3\nnone%20here.mp3\n";
    // The first line is decoded because its decoded path exists. The second is kept, as the file
    // exists under the name as written. The third names no file either way and stays as the
    // playlist had it.
    EXPECT_EQ(textsOf(named("M3U8").read(bytes, context)),
              (std::vector<std::u16string>{u"\t/l/Ab\u00E9 - Xyz.mp3", u"\t/l/100%25 raw.mp3",
                                           u"\t/l/none%20here.mp3"}));
}

// A file cut anywhere (a download stopped, a disk full) reads as far as it goes, or is
// refused with a reason; nothing reads outside the bytes.
// A bare path that reads as it stands is decoded straight into its entry; it must give what
// the general reading of a location gives, beside every line that just misses that way.
TEST(Formats, APlainPathReadsAsTheGeneralReadingGivesIt) {
    // Plain names next to near misses: dot segments, a dot that belongs to a name, whole and
    // broken escapes, bytes that are not UTF-8, a path that is just the root, and a host after two
    // slashes. No line may be empty, as the loop below looks at its last character.
    const std::string_view lines[] = {
        "/m/a b.mp3",
        "/m/caf\xC3\xA9 \xE2\x82\xAC.mp3",
        "/m/\xFF\xFE.mp3",
        "/m/./a.mp3",
        "/m/../a.mp3",
        "/m/.hidden/a.mp3",
        "/m/a.",
        "/m/a%41.mp3",
        "/m/a%4.mp3",
        "/m/a%%.mp3",
        "/",
        "//host/a.mp3",
        "/m/a.mp3\r",
        "/m/a..mp3",
        "/m/a/.",
        "/m/a\xC3",
    };
    for (const bool withExists : {false, true}) {
        ReadContext context;
        context.folder = u"/l/";
        if (withExists) {
            // Says yes to the decoded form of "/m/a%41.mp3" and to nothing else, since 0x41 is
            // 'A'. With the callback in place that line can be decoded and the other escapes have
            // no file behind them; the first round runs without a callback.
            context.exists = [](std::u16string_view path) { return path == u"/m/aA.mp3"; };
        }
        for (const std::string_view line : lines) {
            const std::string m3u = "#EXTM3U\n#EXTINF:1,T\n" + std::string(line) + "\n";
            const std::string pls = "[playlist]\nFile1=" + std::string(line) + "\nTitle1=T\n";
            // The expectation is worked out from the line itself, so a new line needs no answer
            // written beside it. No path means the location names no file, and then the list must
            // come back empty.
            const std::optional<std::u16string> path = formats::plainLocationToPath(line, context);
            const std::vector<std::u16string> expected =
                path ? std::vector<std::u16string>{u"T\t" + *path} : std::vector<std::u16string>{};
            EXPECT_EQ(textsOf(named("M3U8").read(m3u, context)), expected) << line;
            // The line that ends in CR is compared as an M3U, where the CR and the line feed after
            // it close the line together, and is left out for the PLS.
            if (line.back() != '\r') {
                EXPECT_EQ(textsOf(named("PLS").read(pls, context)), expected) << line;
            }
        }
    }
}

TEST(Formats, EveryCutOfAFileReadsOrIsRefused) {
    // One file for each of the four kinds, with unfinished escapes, an unknown entity, a comment
    // and CDATA, so that a cut can fall in the middle of each.
    const std::string_view files[] = {
        "<asx version=\"3.0\"><entry><title>A &amp; B</title><ref href=\"file:///m/%41.mp3\"/>"
        "</entry><entry><ref href='x.mp3'/><base href=\"http://h/\"/></entry><!-- c --></asx>",
        "#EXTM3U\r\n#EXTINF:1,T\r\nfile:///m/a%2\r\n%zz.mp3\n",
        "[playlist]\nFile1=/a.mp3\nTitle1=A\nFile2=b%20c.mp3\n",
        "<?xml version='1.0'?><playlist><trackList><track><location>file:///a%F0%9F"
        "</location><title><![CDATA[x]]>&#x1F600;&#0;&bogus;</title></track></trackList>"
        "</playlist>",
    };
    ReadContext context;
    context.folder = u"/l/";
    // Set rather than left empty, so that the question whether a decoded path exists is also
    // reached on cut files.
    context.exists = [](std::u16string_view) { return false; };
    for (const std::string_view file : files) {
        // Includes both ends: the empty file and the whole one.
        for (std::size_t cut = 0; cut <= file.size(); ++cut) {
            const std::string bytes(file.substr(0, cut));  // its own buffer, for the sanitizer
            // All readers get every piece, also those meant for another format, as happens when a
            // file has the wrong extension.
            for (const PlaylistFormat* format : appendFormats()) {
                try {
                    (void)format->read(bytes, context);
                } catch (const FormatError& error) {
                    // FormatError is the one way a reader may give up. Any other exception leaves
                    // the loop and fails the test, and a refusal without a reason fails here.
                    EXPECT_FALSE(error.reason.empty());
                }
            }
        }
    }
}

// An entity is at most '&', eleven characters and ';': the same texts read the same however
// near the end of the element they stand, and what comes after a longer one is not searched.
// Escapes side by side, and '%' that begins none, read as they always did.
TEST(Formats, EntitiesAndEscapesReadAsTheyAlwaysDid) {
    // The limit in numbers: "#0000000065" is 11 characters and is read as 'A', while one more zero
    // makes 12 and the text stays as written. "#x000010FFFF" is 12 as well, although its value is
    // the same as that of "#x10FFFF", which is read. An '&' that begins no entity stands for
    // itself, and the search starts again at the next one.
    const struct {
        std::string_view markup;
        std::u16string_view text;
    } cases[] = {
        {"&#0000000065;", u"A"},
        {"&#00000000065;", u"&#00000000065;"},
        {"&#x000010FFFF;", u"&#x000010FFFF;"},
        {"&#x10FFFF;", u"\xDBFF\xDFFF"},
        {"&amp;&", u"&&"},
        {"&&amp;", u"&&"},
        {"&&&&lt;", u"&&&<"},
        {"&;", u"&;"},
        {"&amp", u"&amp"},
        {"&quot;&apos;&gt;", u"\"'>"},
        {"&ampx;", u"&ampx;"},
        {"&&&amp;;&lt;", u"&&&;<"},
        {"&#65;&&#66;&;&#x43;", u"A&B&;C"},
        {"&&&&&&&&&&&&&&amp;", u"&&&&&&&&&&&&&&"},
    };
    for (const auto& c : cases) {
        // The entity is put in the title directly before the closing tag, so that a reader looking
        // for its ';' soon meets the end of the element.
        const std::string file = "<playlist><trackList><track><location>/a</location><title>" +
                                 std::string(c.markup) + "</title></track></trackList></playlist>";
        EXPECT_EQ(textsOf(named("XSPF").read(file, {})),
                  std::vector<std::u16string>{u"" + std::u16string(c.text) + u"\t/a"})
            << c.markup;
    }
    // Read from the left, a '%' without two hex digits after it stays and the next character is
    // looked at again: "%%41" gives "%A", "%%%42" gives "%%B", and "%4" at the end remains.
    EXPECT_EQ(textsOf(named("XSPF").read("<playlist><trackList><track><location>/a%%41%%%42%4"
                                         "</location></track></trackList></playlist>",
                                         {})),
              std::vector<std::u16string>{u"\t/a%A%%B%4"});
}

// The first 64 KiB tell the format; past them only the name does, and the reader it names
// looks as far as it must.
TEST(Formats, AFormatIsToldFromTheFirstBytes) {
    // The comment alone is longer than the stretch that is looked at, so the root element begins
    // beyond it whatever the constant is set to.
    const std::string late = "<!--" + std::string(kRecognisedWithin, ' ') +
                             "--><playlist><trackList><track><location>/a</location></track>"
                             "</trackList></playlist>";
    EXPECT_EQ(formatForAppend(u"a.txt", late), nullptr);
    // The name gives the format here, and the next check shows that its reader gets past the
    // comment to the track.
    EXPECT_EQ(formatForAppend(u"a.xspf", late), &named("XSPF"));
    EXPECT_EQ(textsOf(named("XSPF").read(late, {})), std::vector<std::u16string>{u"\t/a"});
    // A NUL byte before the root is no markup: refused where it stands.
    const std::string zeros = std::string(1 << 20, '\0') + "<playlist></playlist>";
    EXPECT_EQ(formatForAppend(u"a.txt", zeros), nullptr);
    // Refused by the reader itself when it is called directly, so it does not depend on the
    // recognition having turned the file away first.
    EXPECT_THROW(named("XSPF").read(zeros, {}), FormatError);
    EXPECT_THROW(named("ASX for players").read(zeros, {}), FormatError);
}

TEST(Formats, BadInputIsRefusedWithAReason) {
    // M3U8 is not among them because text without any mark is a valid M3U, where a bare line is a
    // path. What it refuses is a NUL, checked below with an explicit length, since a view of the
    // literal would end before it.
    for (const char* name : {"ASX for players", "PLS", "XSPF"}) {
        EXPECT_THROW(named(name).read("just text", {}), FormatError) << name;
    }
    EXPECT_THROW(named("M3U8").read(std::string_view("a\0b", 3), {}), FormatError);
}

TEST(Formats, PathStylesRewriteLocalPathsOnly) {
    struct Case {
        PathOptions options;
        std::u16string_view path;
        std::u16string_view expected;
        bool keptAbsolute;
    };
    // A relative path climbs where it must: from /home/me/Music/Lists/ the song in Artist is
    // "../Artist/01.mp3". It stays absolute, and is counted, when nothing but the root is shared,
    // or when it would begin with '#' as a comment line in an M3U does. A web address is left
    // alone and not counted. For ReplaceFolder the slash at the end of either folder is optional,
    // and MusicX is not taken to lie in Music.
    const Case cases[] = {
        {{PathStyle::Relative, u"/home/me/Music/Lists/", {}, {}},
         u"/home/me/Music/Artist/01.mp3",
         u"../Artist/01.mp3",
         false},
        {{PathStyle::Relative, u"/home/me/Music/", {}, {}},
         u"/home/me/Music/a/b.mp3",
         u"a/b.mp3",
         false},
        {{PathStyle::Relative, u"/home/me/", {}, {}},
         u"/media/stick/b.mp3",
         u"/media/stick/b.mp3",
         true},
        {{PathStyle::Relative, u"/home/me/", {}, {}}, u"/home/me/#1.mp3", u"/home/me/#1.mp3", true},
        {{PathStyle::Relative, u"/home/me/", {}, {}}, u"http://h/x.mp3", u"http://h/x.mp3", false},
        {{PathStyle::ReplaceFolder, {}, u"/home/me/Music", u"/Music/"},
         u"/home/me/Music/a.mp3",
         u"/Music/a.mp3",
         false},
        {{PathStyle::ReplaceFolder, {}, u"/home/me/Music/", u"/Music"},
         u"/home/me/MusicX/a.mp3",
         u"/home/me/MusicX/a.mp3",
         false},
    };
    for (const Case& c : cases) {
        // A new mapper for each row, so that its count of paths kept absolute starts at zero.
        PathMapper mapper(c.options);
        std::u16string scratch;
        EXPECT_EQ(mapper.map(c.path, scratch), c.expected);
        EXPECT_EQ(mapper.keptAbsolute(), c.keptAbsolute ? 1u : 0u);
    }
}

// Each exported format, read back, gives the list again; only what a title of UTF-8 cannot
// carry (a byte that is not UTF-8) changes, to U+FFFD. A relative path, which Append takes
// from the playlist's folder, comes back below that folder, as it was written.
TEST(Formats, EveryExportReadsBackToTheSameEntries) {
    // 200,000 bytes in UTF-8, one record many times the size of the piece that writeAll asks for.
    const std::u16string longTitle(100000, u'\u00E9');
    // Besides markup and blanks at either end, this holds names that look like something else when
    // written bare: "#hash.mp3" like a comment, "File:x" and "a:b/c.mp3" like addresses. The
    // writers have to put them so that they are read back as file names.
    const EntryStore entries =
        storeOf({u"Tom & Jerry <live> \"x\"\t/m/My Music/#a %20 what?.mp3", u"\t/m/empty title.mp3",
                 u"\u65E5\u672C \U0001F600\t/m/\u65E5\u672C.mp3", u"Web\thttp://h/s?a=1&b=2",
                 u"ctl\t/m/line\nbreak.mp3", std::u16string(longTitle) + u"\t/m/long.mp3",
                 u"latin\t/m/caf\xDCE9.mp3", u"  blanks around  \t/m/ends in blanks  ",
                 u"dots\t/m/./a/../b/..", u"other machine\tfile://otherhost/share/x.mp3",
                 u"\tfile:relative.mp3", u"\t  leading blanks.mp3", u"\ttrailing blank.mp3 ",
                 u"\t#hash.mp3", u"\ta:b/c.mp3", u"\tFile:x", u"\tcaf\xDCE9 ?#%41.mp3"});
    std::vector<std::u16string> expected;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EntryParts parts = splitEntry(entries.at(i));
        const bool relative = parts.path.find(u'/') != 0 && parts.path.find(u"://") == npos16;
        expected.push_back(
            makeEntry(parts.title, relative ? u"/m/" + std::u16string(parts.path) : parts.path));
    }
    for (const PlaylistFormat* format : exportFormats()) {
        for (const bool relative : {false, true}) {
            SCOPED_TRACE(std::string(format->name) + (relative ? " relative" : ""));
            // The folder the list is written for and the folder it is read from below are both
            // /m/. They have to be the same for a relative path to come back as it was, and that
            // is why both styles share one expectation.
            const PathOptions options{
                relative ? PathStyle::Relative : PathStyle::AsTheyStand, u"/m/", {}, {}};
            const std::string bytes = writeAll(*format, entries, options);
            // The name says nothing, so an export has to be recognised by what it contains, or
            // Append could not open it after a rename.
            EXPECT_EQ(formatForAppend(u"x", bytes), format);
            ReadContext context;
            context.folder = u"/m/";
            // The message is cut to 4,000 bytes because of the long title.
            EXPECT_EQ(textsOf(format->read(bytes, context)), expected) << bytes.substr(0, 4000);
        }
    }
}

}  // namespace
}  // namespace vorlacue
