// Playlists as other programs on Windows, Macs and Linux write them, each read by Append to
// the entries a person expects: backslashes, drive letters and shares given '/'; code pages
// other than UTF-8 told from their bytes; names in another case or normalisation found on the
// disk when exactly one file matches; what names no file kept as the file wrote it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/text_codec.h"
#include "document/file_commands.h"
#include "temp_tree.h"

using namespace vorlacue;
using namespace vorlacue::document;

namespace {

// The music the playlists name, below the test's folder; "*" in a playlist or an expected
// entry stands for that folder.
const char* const kLibrary[] = {
    "/Music/Artist/Album/01 - Song.mp3",
    "/Music/Artist/Album/02 - Other.mp3",
    "/Music/Caf\xC3\xA9/Se\xC3\xB1or.mp3",
    "/Music/Bj\xC3\xB6rk/J\xC3\xB3ga.flac",
    "/Music/Mac/O\xCC\x88.mp3",
    "/Music/Dup/a.mp3",
    "/Music/Dup/A.MP3",
    "/Music/Latin/Gar\xE7on.mp3",
    "/Music/back\\slash.mp3",
    "/Music/100% Pure.mp3",
    "/Music/a b.mp3",
    "/Music/\xE5\xAE\x87\xE5\xA4\x9A\xE7\x94\xB0\xE3\x83\x92\xE3\x82\xAB\xE3\x83\xAB/"
    "\xE3\x82\xBD\xE3\x83\x8B\xE3\x83\xBC/01 - \xE5\x85\x89.mp3",
    "/Music/\xE5\xAE\x87\xE5\xA4\x9A\xE7\x94\xB0\xE3\x83\x92\xE3\x82\xAB\xE3\x83\xAB/"
    "\xE3\x82\xBD\xE3\x83\x8B\xE3\x83\xBC/02 - "
    "\xE3\x83\x95\xE3\x82\xA1\xE3\x83\xBC\xE3\x82\xB9\xE3\x83\x88\xE3\x83\xBB\xE3\x83\xA9\xE3\x83"
    "\xB4.mp3",
    "/Music/\xE5\xAE\x87\xE5\xA4\x9A\xE7\x94\xB0\xE3\x83\x92\xE3\x82\xAB\xE3\x83\xAB/"
    "\xE3\x82\xBD\xE3\x83\x8B\xE3\x83\xBC/03 - \xE8\xA1\xA8\xE7\xA4\xBA.mp3",
    "/Music/\xE5\xAE\x87\xE5\xA4\x9A\xE7\x94\xB0\xE3\x83\x92\xE3\x82\xAB\xE3\x83\xAB/"
    "\xE3\x82\xBD\xE3\x83\x8B\xE3\x83\xBC/04 - "
    "\xE6\x99\x82\xE9\x96\x93\xE3\x82\x88\xE6\xAD\xA2\xE3\x81\xBE\xE3\x82\x8C.mp3",
    "/Music/\xE5\xAE\x87\xE5\xA4\x9A\xE7\x94\xB0\xE3\x83\x92\xE3\x82\xAB\xE3\x83\xAB/"
    "\xE3\x82\xBD\xE3\x83\x8B\xE3\x83\xBC/05 - "
    "\xE6\xA1\x83\xE8\x89\xB2\xE7\x89\x87\xE6\x83\xB3\xE3\x81\x84.mp3",
    "/Music/\xE9\x82\x93\xE4\xB8\xBD\xE5\x90\x9B/\xE7\xBB\x8F\xE5\x85\xB8/01 - "
    "\xE6\x9C\x88\xE4\xBA\xAE\xE4\xBB\xA3\xE8\xA1\xA8\xE6\x88\x91\xE7\x9A\x84\xE5\xBF\x83.mp3",
    "/Music/\xE9\x82\x93\xE4\xB8\xBD\xE5\x90\x9B/\xE7\xBB\x8F\xE5\x85\xB8/02 - "
    "\xE6\x88\x91\xE5\x8F\xAA\xE5\x9C\xA8\xE4\xB9\x8E\xE4\xBD\xA0.mp3",
    "/Music/\xE9\x82\x93\xE4\xB8\xBD\xE5\x90\x9B/\xE7\xBB\x8F\xE5\x85\xB8/03 - "
    "\xE7\x94\x9C\xE8\x9C\x9C\xE8\x9C\x9C.mp3",
    "/Music/\xE9\x82\x93\xE4\xB8\xBD\xE5\x90\x9B/\xE7\xBB\x8F\xE5\x85\xB8/04 - "
    "\xE5\xB0\x8F\xE5\x9F\x8E\xE6\x95\x85\xE4\xBA\x8B.mp3",
    "/Music/\xE9\x82\x93\xE4\xB8\xBD\xE5\x90\x9B/\xE7\xBB\x8F\xE5\x85\xB8/05 - "
    "\xE6\x88\x91\xE6\x84\xBF\xE6\x84\x8F.mp3",
    "/Music/\xEC\x95\x84\xEC\x9D\xB4\xEC\x9C\xA0/\xEB\xA6\xAC\xEC\x96\xBC/01 - "
    "\xEC\xA2\x8B\xEC\x9D\x80 \xEB\x82\xA0.mp3",
    "/Music/\xEC\x95\x84\xEC\x9D\xB4\xEC\x9C\xA0/\xEB\xA6\xAC\xEC\x96\xBC/02 - "
    "\xEC\x9E\x8A\xEC\x96\xB4\xEC\x9A\x94.mp3",
    "/Music/\xEC\x95\x84\xEC\x9D\xB4\xEC\x9C\xA0/\xEB\xA6\xAC\xEC\x96\xBC/03 - "
    "\xEB\x84\x88\xEB\x9E\x91 \xEB\x82\x98.mp3",
    "/Music/\xEC\x95\x84\xEC\x9D\xB4\xEC\x9C\xA0/\xEB\xA6\xAC\xEC\x96\xBC/04 - \xEB\xB4\x84 "
    "\xEC\x82\xAC\xEB\x9E\x91.mp3",
    "/Music/\xEC\x95\x84\xEC\x9D\xB4\xEC\x9C\xA0/\xEB\xA6\xAC\xEC\x96\xBC/05 - "
    "\xEB\xB0\xA4\xED\x8E\xB8\xEC\xA7\x80.mp3",
    "/Music/\xE5\x91\xA8\xE6\x9D\xB0\xE5\x80\xAB/\xE8\x91\x89\xE6\x83\xA0\xE7\xBE\x8E/01 - "
    "\xE6\x99\xB4\xE5\xA4\xA9.mp3",
    "/Music/\xE5\x91\xA8\xE6\x9D\xB0\xE5\x80\xAB/\xE8\x91\x89\xE6\x83\xA0\xE7\xBE\x8E/02 - "
    "\xE8\xA8\xB1\xE9\xA1\x98.mp3",
    "/Music/\xE5\x91\xA8\xE6\x9D\xB0\xE5\x80\xAB/\xE8\x91\x89\xE6\x83\xA0\xE7\xBE\x8E/03 - "
    "\xE7\xA8\xBB\xE9\xA6\x99.mp3",
    "/Music/\xE5\x91\xA8\xE6\x9D\xB0\xE5\x80\xAB/\xE8\x91\x89\xE6\x83\xA0\xE7\xBE\x8E/04 - "
    "\xE4\xB8\x83\xE9\x87\x8C\xE9\xA6\x99.mp3",
    "/Music/\xE5\x91\xA8\xE6\x9D\xB0\xE5\x80\xAB/\xE8\x91\x89\xE6\x83\xA0\xE7\xBE\x8E/05 - "
    "\xE5\xA4\x9C\xE6\x9B\xB2.mp3",
};

std::string withRoot(std::string_view text, const std::string& root) {
    std::string out;
    for (const char c : text) {
        if (c == '*') {
            // The root goes in as raw bytes whatever code page the rest of the text is in. An
            // ASCII root reads the same in each of the code pages used here, which is what the
            // Latin-1 rows that hold a star rely on.
            out += root;
        } else {
            out += c;
        }
    }
    return out;
}

// The same replacement for the expected entries, which are UTF-16. The root handed in has to be
// the decoded form of the bytes given to the other overload, or the two sides of the comparison
// name different folders.
std::u16string withRoot(std::u16string_view text, const std::u16string& root) {
    std::u16string out;
    for (const char16_t c : text) {
        if (c == u'*') {
            out += root;
        } else {
            out += c;
        }
    }
    return out;
}

// Copies the entries out in their order as strings of their own, so that one comparison checks
// count, order and content together and a mismatch prints whole lists. An entry is its title, a
// tab and its path; one without a title begins with the tab.
std::vector<std::u16string> textsOf(const EntryStore& entries) {
    std::vector<std::u16string> texts;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        texts.emplace_back(entries.at(i));
    }
    return texts;
}

// One playlist with everything that reading it must give. The rows do not depend on each other:
// the library they name is laid out once before the first, and each has a file name of its own.
struct ForeignCase {
    // Goes into the trace of a failure and nowhere else, so it can be reworded freely.
    const char* what;
    // The extension is part of the case. The bytes of latin1-disk.m3u and bytes.m3u8 are the same,
    // yet the first is reported as Latin-1 and the second as no code page at all.
    const char* name;        // in the folder Lists/, beside Music/
    // Made from a literal, so its length runs to the first NUL; a row that needs a NUL byte would
    // have to give the length itself. Bytes above 0x7F are written as escapes to keep the code
    // page of the row independent of this source file's.
    std::string_view bytes;  // as the other program wrote them
    // In the order of the playlist, title, tab and path, with '*' for the root. A byte that could
    // not be decoded is expected as the unit 0xDC00 plus the byte, so 0xE7 in a name on the disk
    // appears as 0xDCE7.
    std::vector<std::u16string> expected;
    std::size_t changed;   // entries whose path is not what the file wrote
    // Empty where the bytes are taken as UTF-8, plain ASCII included. Western text is told apart
    // by the bytes 0x80 to 0x9F, which are printable in Windows-1252 and control codes in Latin-1:
    // the rows with 0x96, 0x91 or 0x92 expect Windows-1252, and those with accents alone expect
    // Latin-1.
    const char* encoding;  // the code page Append says it read, or none
};

const ForeignCase kForeignCases[] = {
    {"Windows Media Player M3U: CR LF, a path relative with backslashes",
     "win.m3u",
     "#EXTM3U\r\n#EXTINF:215,Artist - Song\r\n..\\Music\\Artist\\Album\\01 - Song.mp3\r\n",
     {u"Artist - Song\t*/Music/Artist/Album/01 - Song.mp3"},
     1,
     ""},
    {"Winamp M3U of drive letters, another user's home",
     "winamp.m3u",
     "#EXTM3U\r\n#EXTINF:180,Song\r\nC:\\Users\\Bob\\Music\\Artist\\01 - "
     "Song.mp3\r\nC:\\Users\\Bob\\Music\\Artist\\02 - Other.mp3\r\n",
     {u"Song\tC:/Users/Bob/Music/Artist/01 - Song.mp3",
      u"\tC:/Users/Bob/Music/Artist/02 - Other.mp3"},
     2,
     ""},
    {"a drive with forward slashes stays as written",
     "fwd.m3u",
     "D:/Music/a.mp3\r\n",
     {u"\tD:/Music/a.mp3"},
     0,
     ""},
    {"a lower-case drive letter",
     "lower.m3u",
     "c:\\music\\x.mp3\r\n",
     {u"\tc:/music/x.mp3"},
     1,
     ""},
    {"a UNC path of a share",
     "unc.m3u",
     "#EXTM3U\r\n\\\\NAS\\Music\\Artist\\01 - Song.mp3\r\n",
     {u"\t//NAS/Music/Artist/01 - Song.mp3"},
     1,
     ""},
    {"a path from the root of the playlist's drive",
     "root.m3u",
     "\\Music\\a.mp3\r\n",
     {u"\t/Music/a.mp3"},
     1,
     ""},
    {"Windows does not regard case: a relative path in other case finds its file",
     "case.m3u",
     "..\\music\\artist\\ALBUM\\01 - SONG.MP3\r\n",
     {u"\t*/Music/Artist/Album/01 - Song.mp3"},
     1,
     ""},
    {"backslashes and slashes mixed",
     "mixed.m3u",
     "..\\Music/Artist\\Album/02 - Other.mp3\r\n",
     {u"\t*/Music/Artist/Album/02 - Other.mp3"},
     1,
     ""},
    {"Windows-1252 M3U: an en dash in the title, accents in the path",
     "cp1252.m3u",
     "#EXTM3U\r\n#EXTINF:200,Beyonc\xE9 \x96 Halo\r\n..\\Music\\Caf\xE9\\Se\xF1or.mp3\r\n",
     {u"Beyonc\u00E9 \u2013 Halo\t*/Music/Caf\u00E9/Se\u00F1or.mp3"},
     1,
     "Windows-1252"},
    {"Latin-1 M3U of absolute paths",
     "latin1.m3u",
     "#EXTM3U\n#EXTINF:100,Se\xF1or\n*/Music/Caf\xE9/Se\xF1or.mp3\n",
     {u"Se\u00F1or\t*/Music/Caf\u00E9/Se\u00F1or.mp3"},
     0,
     "Latin-1 (ISO-8859-1)"},
    {"Latin-1 M3U naming a file whose name on the disk is Latin-1 too",
     "latin1-disk.m3u",
     "*/Music/Latin/Gar\xE7on.mp3\n",
     {u"\t*/Music/Latin/Gar\xDCE7on.mp3"},
     0,
     "Latin-1 (ISO-8859-1)"},
    {"an .m3u8 stays UTF-8, bytes that are not kept as they are",
     "bytes.m3u8",
     "*/Music/Latin/Gar\xE7on.mp3\n",
     {u"\t*/Music/Latin/Gar\xDCE7on.mp3"},
     0,
     ""},
    {"Windows PLS of a drive, Latin-1",
     "win.pls",
     "[playlist]\r\nFile1=C:\\Musik\\Gr\xFC\xDF"
     "e.mp3\r\nTitle1=Gr\xFC\xDF"
     "e aus K\xF6ln\r\nLength1=200\r\nNumberOfEntries=1\r\nVersion=2\r\n",
     {u"Gr\u00FC\u00DF"
      u"e aus K\u00F6ln\tC:/Musik/Gr\u00FC\u00DF"
      u"e.mp3"},
     1,
     "Latin-1 (ISO-8859-1)"},
    {"Windows PLS, a path relative to the list",
     "rel.pls",
     "[playlist]\r\nFile1=..\\Music\\Artist\\Album\\01 - "
     "Song.mp3\r\nFile2=..\\Music\\Artist\\Album\\02 - Other.mp3\r\nNumberOfEntries=2\r\n",
     {u"\t*/Music/Artist/Album/01 - Song.mp3", u"\t*/Music/Artist/Album/02 - Other.mp3"},
     2,
     ""},
    {"Windows Media Player ASX of a drive",
     "wmp.asx",
     "<ASX version=\"3.0\">\r\n<Entry><Title>Song</Title><Ref "
     "href=\"C:\\Music\\Song.wma\"/></Entry>\r\n</ASX>\r\n",
     {u"Song\tC:/Music/Song.wma"},
     1,
     ""},
    {"ASX, a relative path with backslashes",
     "relwmp.asx",
     "<asx version=\"3.0\"><entry><ref href=\"..\\Music\\Artist\\Album\\01 - "
     "Song.mp3\"/></entry></asx>",
     {u"\t*/Music/Artist/Album/01 - Song.mp3"},
     1,
     ""},
    {"ASX, a file URL of a drive",
     "url.asx",
     "<asx version=\"3.0\"><entry><ref href=\"file:///C:/Music/Song%20One.wma\"/></entry></asx>",
     {u"\tC:/Music/Song One.wma"},
     0,
     ""},
    {"ASX, a share",
     "unc.asx",
     "<asx version=\"3.0\"><entry><ref href=\"\\\\server\\share\\x.wma\"/></entry></asx>",
     {u"\t//server/share/x.wma"},
     1,
     ""},
    {"ASX in Windows-1252",
     "cp1252.asx",
     "<ASX version=\"3.0\">\r\n<Entry><Title>Caf\xE9 \x91Live\x92</Title><Ref "
     "href=\"..\\Music\\Caf\xE9\\Se\xF1or.mp3\"/></Entry>\r\n</ASX>",
     {u"Caf\u00E9 \u2018Live\u2019\t*/Music/Caf\u00E9/Se\u00F1or.mp3"},
     1,
     "Windows-1252"},
    {"XSPF of a Windows player, a drive's file URL",
     "win.xspf",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" "
     "xmlns=\"http://xspf.org/ns/0/\"><trackList><track><location>file:///C:/Users/Bob/Music/"
     "a.mp3</location><title>A</title></track></trackList></playlist>",
     {u"A\tC:/Users/Bob/Music/a.mp3"},
     0,
     ""},
    {"Mac M3U8 of decomposed names (NFD), the disk composed",
     "mac.m3u8",
     "#EXTM3U\n#EXTINF:300,Bjo\xCC\x88rk - Jo\xCC\x81ga\n*/Music/Bjo\xCC\x88rk/Jo\xCC\x81ga.flac\n",
     {u"Bjo\u0308rk - Jo\u0301ga\t*/Music/Bj\u00F6rk/J\u00F3ga.flac"},
     1,
     ""},
    {"composed names (NFC) in the list, decomposed on the disk",
     "nfc.m3u8",
     "*/Music/Mac/\xC3\x96.mp3\n",
     {u"\t*/Music/Mac/O\u0308.mp3"},
     1,
     ""},
    {"Mac M3U8, relative and percent-encoded",
     "pct.m3u8",
     "../Music/Artist/Album/01%20-%20Song.mp3\n",
     {u"\t*/Music/Artist/Album/01 - Song.mp3"},
     0,
     ""},
    {"XSPF of a Mac: a percent-encoded NFD file URL",
     "mac.xspf",
     "<?xml version=\"1.0\"?><playlist "
     "version=\"1\"><trackList><track><location>file://*/Music/Bjo%CC%88rk/Jo%CC%81ga.flac</"
     "location></track></trackList></playlist>",
     {u"\t*/Music/Bj\u00F6rk/J\u00F3ga.flac"},
     1,
     ""},
    {"an old Mac's CR line ends",
     "cr.m3u",
     "#EXTM3U\r#EXTINF:1,A\r*/Music/Artist/Album/01 - Song.mp3\r*/Music/Artist/Album/02 - "
     "Other.mp3\r",
     {u"A\t*/Music/Artist/Album/01 - Song.mp3", u"\t*/Music/Artist/Album/02 - Other.mp3"},
     0,
     ""},
    {"iTunes M3U of another Mac's home: kept as written",
     "itunes.m3u",
     "#EXTM3U\r#EXTINF:215,Song\r/Users/bob/Music/iTunes/iTunes Media/Music/Artist/Album/01 "
     "Song.m4a\r",
     {u"Song\t/Users/bob/Music/iTunes/iTunes Media/Music/Artist/Album/01 Song.m4a"},
     0,
     ""},
    {"an absolute path in other case",
     "abscase.m3u",
     "*/music/ARTIST/album/01 - song.mp3\n",
     {u"\t*/Music/Artist/Album/01 - Song.mp3"},
     1,
     ""},
    {"two files match without case: the path stays",
     "dup.m3u",
     "*/Music/Dup/A.mp3\n",
     {u"\t*/Music/Dup/A.mp3"},
     0,
     ""},
    {"no file matches: the path stays",
     "none.m3u",
     "*/Music/Nope/x.mp3\n*/Music/Artist/Album/03 - Gone.mp3\n",
     {u"\t*/Music/Nope/x.mp3", u"\t*/Music/Artist/Album/03 - Gone.mp3"},
     0,
     ""},
    {"a plain Linux M3U, no header",
     "plain.m3u",
     "*/Music/Artist/Album/01 - Song.mp3\n*/Music/Caf\xC3\xA9/Se\xC3\xB1or.mp3\n",
     {u"\t*/Music/Artist/Album/01 - Song.mp3", u"\t*/Music/Caf\u00E9/Se\u00F1or.mp3"},
     0,
     ""},
    {"VLC M3U of percent-encoded file URLs",
     "vlc.m3u",
     "#EXTM3U\n#EXTINF:0,Se\xC3\xB1or\nfile://*/Music/Caf%C3%A9/Se%C3%B1or.mp3\n",
     {u"Se\u00F1or\t*/Music/Caf\u00E9/Se\u00F1or.mp3"},
     0,
     ""},
    {"Audacious PLS of file URLs",
     "aud.pls",
     "[playlist]\nNumberOfEntries=1\nFile1=file://*/Music/Artist/Album/"
     "01%20-%20Song.mp3\nTitle1=Song\n",
     {u"Song\t*/Music/Artist/Album/01 - Song.mp3"},
     0,
     ""},
    {"a relative path with blanks",
     "blank.m3u",
     "../Music/a b.mp3\n",
     {u"\t*/Music/a b.mp3"},
     0,
     ""},
    {"a Linux file with a backslash in its name, absolute",
     "bs.m3u",
     "*/Music/back\\slash.mp3\n",
     {u"\t*/Music/back\\slash.mp3"},
     0,
     ""},
    {"a relative path naming a file with a backslash in its name",
     "bsrel.m3u",
     "../Music/back\\slash.mp3\n",
     {u"\t*/Music/back\\slash.mp3"},
     0,
     ""},
    {"web addresses are taken as they are",
     "web.m3u",
     "#EXTM3U\r\n#EXTINF:-1,Radio\r\nhttp://radio.example/stream.mp3\r\nhttps://radio.example/"
     "a%20b?x=1\r\nmms://media.example/live\r\n",
     {u"Radio\thttp://radio.example/stream.mp3", u"\thttps://radio.example/a%20b?x=1",
      u"\tmms://media.example/live"},
     0,
     ""},
    {"web addresses in ASX and XSPF",
     "web.xspf",
     "<playlist><trackList><track><location>http://radio.example/a.ogg</location></track></"
     "trackList></playlist>",
     {u"\thttp://radio.example/a.ogg"},
     0,
     ""},
    {"a percent sign that is no escape",
     "pct.m3u",
     "*/Music/100% Pure.mp3\n",
     {u"\t*/Music/100% Pure.mp3"},
     0,
     ""},
    {"UTF-8 M3U with a byte order mark and CR LF",
     "bom.m3u",
     "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,Se\xC3\xB1or\r\n..\\Music\\Caf\xC3\xA9\\Se\xC3\xB1or."
     "mp3\r\n",
     {u"Se\u00F1or\t*/Music/Caf\u00E9/Se\u00F1or.mp3"},
     1,
     ""},
    {"foobar2000 M3U8: relative, forward slashes, UTF-8",
     "foobar.m3u8",
     "../Music/Caf\xC3\xA9/Se\xC3\xB1or.mp3\n../Music/Artist/Album/02 - Other.mp3\n",
     {u"\t*/Music/Caf\u00E9/Se\u00F1or.mp3", u"\t*/Music/Artist/Album/02 - Other.mp3"},
     0,
     ""},
    {"Shift-JIS M3U of a Japanese Windows, a name with 0x5C in a character",
     "sjis.m3u",
     "#EXTM3U\r\n#EXTINF:240,\x89"
     "F\x91\xBD\x93"
     "c\x83q\x83J\x83\x8B - \x8C\xF5\r\n..\\Music\\\x89"
     "F\x91\xBD\x93"
     "c\x83q\x83J\x83\x8B\\\x83\\\x83j\x81[\\01 - \x8C\xF5.mp3\r\n#EXTINF:240,\x89"
     "F\x91\xBD\x93"
     "c\x83q\x83J\x83\x8B - \x83t\x83@\x81[\x83X\x83g\x81"
     "E\x83\x89\x83\x94\r\n..\\Music\\\x89"
     "F\x91\xBD\x93"
     "c\x83q\x83J\x83\x8B\\\x83\\\x83j\x81[\\02 - \x83t\x83@\x81[\x83X\x83g\x81"
     "E\x83\x89\x83\x94.mp3\r\n#EXTINF:240,\x89"
     "F\x91\xBD\x93"
     "c\x83q\x83J\x83\x8B - \x95\\\x8E\xA6\r\n..\\Music\\\x89"
     "F\x91\xBD\x93"
     "c\x83q\x83J\x83\x8B\\\x83\\\x83j\x81[\\03 - \x95\\\x8E\xA6.mp3\r\n#EXTINF:240,\x89"
     "F\x91\xBD\x93"
     "c\x83q\x83J\x83\x8B - \x8E\x9E\x8A\xD4\x82\xE6\x8E~\x82\xDC\x82\xEA\r\n..\\Music\\\x89"
     "F\x91\xBD\x93"
     "c\x83q\x83J\x83\x8B\\\x83\\\x83j\x81[\\04 - "
     "\x8E\x9E\x8A\xD4\x82\xE6\x8E~\x82\xDC\x82\xEA.mp3\r\n#EXTINF:240,\x89"
     "F\x91\xBD\x93"
     "c\x83q\x83J\x83\x8B - \x93\x8D\x90"
     "F\x95\xD0\x91z\x82\xA2\r\n..\\Music\\\x89"
     "F\x91\xBD\x93"
     "c\x83q\x83J\x83\x8B\\\x83\\\x83j\x81[\\05 - \x93\x8D\x90"
     "F\x95\xD0\x91z\x82\xA2.mp3\r\n",
     {u"\u5B87\u591A\u7530\u30D2\u30AB\u30EB - "
      u"\u5149\t*/Music/\u5B87\u591A\u7530\u30D2\u30AB\u30EB/\u30BD\u30CB\u30FC/01 - \u5149.mp3",
      u"\u5B87\u591A\u7530\u30D2\u30AB\u30EB - "
      u"\u30D5\u30A1\u30FC\u30B9\u30C8\u30FB\u30E9\u30F4\t*/Music/"
      u"\u5B87\u591A\u7530\u30D2\u30AB\u30EB/\u30BD\u30CB\u30FC/02 - "
      u"\u30D5\u30A1\u30FC\u30B9\u30C8\u30FB\u30E9\u30F4.mp3",
      u"\u5B87\u591A\u7530\u30D2\u30AB\u30EB - "
      u"\u8868\u793A\t*/Music/\u5B87\u591A\u7530\u30D2\u30AB\u30EB/\u30BD\u30CB\u30FC/03 - "
      u"\u8868\u793A.mp3",
      u"\u5B87\u591A\u7530\u30D2\u30AB\u30EB - "
      u"\u6642\u9593\u3088\u6B62\u307E\u308C\t*/Music/\u5B87\u591A\u7530\u30D2\u30AB\u30EB/"
      u"\u30BD\u30CB\u30FC/04 - \u6642\u9593\u3088\u6B62\u307E\u308C.mp3",
      u"\u5B87\u591A\u7530\u30D2\u30AB\u30EB - "
      u"\u6843\u8272\u7247\u60F3\u3044\t*/Music/\u5B87\u591A\u7530\u30D2\u30AB\u30EB/"
      u"\u30BD\u30CB\u30FC/05 - \u6843\u8272\u7247\u60F3\u3044.mp3"},
     5,
     "Shift-JIS"},
    {"GBK M3U of a Chinese Windows",
     "gbk.m3u",
     "#EXTM3U\r\n#EXTINF:240,\xB5\xCB\xC0\xF6\xBE\xFD - "
     "\xD4\xC2\xC1\xC1\xB4\xFA\xB1\xED\xCE\xD2\xB5\xC4\xD0\xC4\r\n.."
     "\\Music\\\xB5\xCB\xC0\xF6\xBE\xFD\\\xBE\xAD\xB5\xE4\\01 - "
     "\xD4\xC2\xC1\xC1\xB4\xFA\xB1\xED\xCE\xD2\xB5\xC4\xD0\xC4.mp3\r\n#EXTINF:240,"
     "\xB5\xCB\xC0\xF6\xBE\xFD - "
     "\xCE\xD2\xD6\xBB\xD4\xDA\xBA\xF5\xC4\xE3\r\n.."
     "\\Music\\\xB5\xCB\xC0\xF6\xBE\xFD\\\xBE\xAD\xB5\xE4\\02 - "
     "\xCE\xD2\xD6\xBB\xD4\xDA\xBA\xF5\xC4\xE3.mp3\r\n#EXTINF:240,\xB5\xCB\xC0\xF6\xBE\xFD - "
     "\xCC\xF0\xC3\xDB\xC3\xDB\r\n..\\Music\\\xB5\xCB\xC0\xF6\xBE\xFD\\\xBE\xAD\xB5\xE4\\03 - "
     "\xCC\xF0\xC3\xDB\xC3\xDB.mp3\r\n#EXTINF:240,\xB5\xCB\xC0\xF6\xBE\xFD - "
     "\xD0\xA1\xB3\xC7\xB9\xCA\xCA\xC2\r\n.."
     "\\Music\\\xB5\xCB\xC0\xF6\xBE\xFD\\\xBE\xAD\xB5\xE4\\04 - "
     "\xD0\xA1\xB3\xC7\xB9\xCA\xCA\xC2.mp3\r\n#EXTINF:240,\xB5\xCB\xC0\xF6\xBE\xFD - "
     "\xCE\xD2\xD4\xB8\xD2\xE2\r\n..\\Music\\\xB5\xCB\xC0\xF6\xBE\xFD\\\xBE\xAD\xB5\xE4\\05 - "
     "\xCE\xD2\xD4\xB8\xD2\xE2.mp3\r\n",
     {u"\u9093\u4E3D\u541B - "
      u"\u6708\u4EAE\u4EE3\u8868\u6211\u7684\u5FC3\t*/Music/\u9093\u4E3D\u541B/\u7ECF\u5178/01 - "
      u"\u6708\u4EAE\u4EE3\u8868\u6211\u7684\u5FC3.mp3",
      u"\u9093\u4E3D\u541B - "
      u"\u6211\u53EA\u5728\u4E4E\u4F60\t*/Music/\u9093\u4E3D\u541B/\u7ECF\u5178/02 - "
      u"\u6211\u53EA\u5728\u4E4E\u4F60.mp3",
      u"\u9093\u4E3D\u541B - \u751C\u871C\u871C\t*/Music/\u9093\u4E3D\u541B/\u7ECF\u5178/03 - "
      u"\u751C\u871C\u871C.mp3",
      u"\u9093\u4E3D\u541B - \u5C0F\u57CE\u6545\u4E8B\t*/Music/\u9093\u4E3D\u541B/\u7ECF\u5178/04 "
      u"- \u5C0F\u57CE\u6545\u4E8B.mp3",
      u"\u9093\u4E3D\u541B - \u6211\u613F\u610F\t*/Music/\u9093\u4E3D\u541B/\u7ECF\u5178/05 - "
      u"\u6211\u613F\u610F.mp3"},
     5,
     "GBK (GB18030)"},
    {"EUC-KR M3U of a Korean Windows",
     "euckr.m3u",
     "#EXTM3U\r\n#EXTINF:240,\xBE\xC6\xC0\xCC\xC0\xAF - \xC1\xC1\xC0\xBA "
     "\xB3\xAF\r\n..\\Music\\\xBE\xC6\xC0\xCC\xC0\xAF\\\xB8\xAE\xBE\xF3\\01 - \xC1\xC1\xC0\xBA "
     "\xB3\xAF.mp3\r\n#EXTINF:240,\xBE\xC6\xC0\xCC\xC0\xAF - "
     "\xC0\xD8\xBE\xEE\xBF\xE4\r\n..\\Music\\\xBE\xC6\xC0\xCC\xC0\xAF\\\xB8\xAE\xBE\xF3\\02 - "
     "\xC0\xD8\xBE\xEE\xBF\xE4.mp3\r\n#EXTINF:240,\xBE\xC6\xC0\xCC\xC0\xAF - \xB3\xCA\xB6\xFB "
     "\xB3\xAA\r\n..\\Music\\\xBE\xC6\xC0\xCC\xC0\xAF\\\xB8\xAE\xBE\xF3\\03 - \xB3\xCA\xB6\xFB "
     "\xB3\xAA.mp3\r\n#EXTINF:240,\xBE\xC6\xC0\xCC\xC0\xAF - \xBA\xBD "
     "\xBB\xE7\xB6\xFB\r\n..\\Music\\\xBE\xC6\xC0\xCC\xC0\xAF\\\xB8\xAE\xBE\xF3\\04 - \xBA\xBD "
     "\xBB\xE7\xB6\xFB.mp3\r\n#EXTINF:240,\xBE\xC6\xC0\xCC\xC0\xAF - "
     "\xB9\xE3\xC6\xED\xC1\xF6\r\n..\\Music\\\xBE\xC6\xC0\xCC\xC0\xAF\\\xB8\xAE\xBE\xF3\\05 - "
     "\xB9\xE3\xC6\xED\xC1\xF6.mp3\r\n",
     {u"\uC544\uC774\uC720 - \uC88B\uC740 \uB0A0\t*/Music/\uC544\uC774\uC720/\uB9AC\uC5BC/01 - "
      u"\uC88B\uC740 \uB0A0.mp3",
      u"\uC544\uC774\uC720 - \uC78A\uC5B4\uC694\t*/Music/\uC544\uC774\uC720/\uB9AC\uC5BC/02 - "
      u"\uC78A\uC5B4\uC694.mp3",
      u"\uC544\uC774\uC720 - \uB108\uB791 \uB098\t*/Music/\uC544\uC774\uC720/\uB9AC\uC5BC/03 - "
      u"\uB108\uB791 \uB098.mp3",
      u"\uC544\uC774\uC720 - \uBD04 \uC0AC\uB791\t*/Music/\uC544\uC774\uC720/\uB9AC\uC5BC/04 - "
      u"\uBD04 \uC0AC\uB791.mp3",
      u"\uC544\uC774\uC720 - \uBC24\uD3B8\uC9C0\t*/Music/\uC544\uC774\uC720/\uB9AC\uC5BC/05 - "
      u"\uBC24\uD3B8\uC9C0.mp3"},
     5,
     "EUC-KR"},
    {"Big5 M3U of a Taiwanese Windows, a name with 0x5C in a character",
     "big5.m3u",
     "#EXTM3U\r\n#EXTINF:240,\xA9P\xAAN\xAD\xDB - "
     "\xB4\xB8\xA4\xD1\r\n..\\Music\\\xA9P\xAAN\xAD\xDB\\\xB8\xAD\xB4"
     "f\xAC\xFC\\01 - \xB4\xB8\xA4\xD1.mp3\r\n#EXTINF:240,\xA9P\xAAN\xAD\xDB - "
     "\xB3\\\xC4@\r\n..\\Music\\\xA9P\xAAN\xAD\xDB\\\xB8\xAD\xB4"
     "f\xAC\xFC\\02 - \xB3\\\xC4@.mp3\r\n#EXTINF:240,\xA9P\xAAN\xAD\xDB - "
     "\xBD_\xAD\xBB\r\n..\\Music\\\xA9P\xAAN\xAD\xDB\\\xB8\xAD\xB4"
     "f\xAC\xFC\\03 - \xBD_\xAD\xBB.mp3\r\n#EXTINF:240,\xA9P\xAAN\xAD\xDB - \xA4"
     "C\xA8\xBD\xAD\xBB\r\n..\\Music\\\xA9P\xAAN\xAD\xDB\\\xB8\xAD\xB4"
     "f\xAC\xFC\\04 - \xA4"
     "C\xA8\xBD\xAD\xBB.mp3\r\n#EXTINF:240,\xA9P\xAAN\xAD\xDB - "
     "\xA9]\xA6\xB1\r\n..\\Music\\\xA9P\xAAN\xAD\xDB\\\xB8\xAD\xB4"
     "f\xAC\xFC\\05 - \xA9]\xA6\xB1.mp3\r\n",
     {u"\u5468\u6770\u502B - \u6674\u5929\t*/Music/\u5468\u6770\u502B/\u8449\u60E0\u7F8E/01 - "
      u"\u6674\u5929.mp3",
      u"\u5468\u6770\u502B - \u8A31\u9858\t*/Music/\u5468\u6770\u502B/\u8449\u60E0\u7F8E/02 - "
      u"\u8A31\u9858.mp3",
      u"\u5468\u6770\u502B - \u7A3B\u9999\t*/Music/\u5468\u6770\u502B/\u8449\u60E0\u7F8E/03 - "
      u"\u7A3B\u9999.mp3",
      u"\u5468\u6770\u502B - \u4E03\u91CC\u9999\t*/Music/\u5468\u6770\u502B/\u8449\u60E0\u7F8E/04 "
      u"- \u4E03\u91CC\u9999.mp3",
      u"\u5468\u6770\u502B - \u591C\u66F2\t*/Music/\u5468\u6770\u502B/\u8449\u60E0\u7F8E/05 - "
      u"\u591C\u66F2.mp3"},
     5,
     "Big5"},
};

}  // namespace

// Lays the library out in a temporary folder, then takes the rows one at a time: write the
// playlist's bytes, read them as Append does, and compare the entries, the number of changed paths
// and the code page. A failed comparison lets the remaining rows run, whereas a failed ASSERT ends
// the whole test.
TEST(ForeignPlaylists, EachReadsToTheEntriesAPersonExpects) {
    // Written out in full because vorlacue has a namespace called testing and so does GoogleTest.
    // With the using directive above, a bare testing:: would be ambiguous.
    const vorlacue::testing::TempTree tree;
    // Lists must exist before the loop over the rows, since opening a file for writing does not
    // create its folder. The && keeps the folder from being attempted when the tree itself could
    // not be made.
    ASSERT_TRUE(tree.ok() && tree.folder("Lists"));
    std::string root = tree.root();
    // The tree's root ends in a slash and the library's names begin with one, so it is dropped
    // here. From now on root is one character shorter than tree.root(), and the offsets in the
    // loop below count on that.
    root.pop_back();
    for (const char* file : kLibrary) {
        const std::string path = root + file;
        // The tree takes names relative to its root, so the root and its slash are cut off. With
        // tree.root() as "/tmp/t/", 7 characters, the path "/tmp/t/Music/Dup/a.mp3" has its last
        // slash at 16, and 16 - 7 = 9 characters give "Music/Dup". Many files share a folder, so
        // making one that is already there has to succeed.
        ASSERT_TRUE(
            tree.folder(path.substr(tree.root().size(), path.rfind('/') - tree.root().size())));
        // Comes after the folder it lies in. The library holds a.mp3 beside A.MP3 and a name with
        // the lone byte 0xE7, so the temporary folder must be on a file system that tells case
        // apart and takes names that are not UTF-8. The path is printed to show which file could
        // not be made.
        ASSERT_TRUE(tree.file(path.substr(tree.root().size()))) << path;
    }
    // Decoded once by the program's own text decoder, so that the root in an expected entry has
    // the form it has in an entry that was read.
    const std::u16string root16 = decodeText(root);
    // Rows lost from the table would otherwise go unnoticed, as the loop passes over whatever is
    // there. Raising the bound as rows are added keeps it useful.
    EXPECT_GE(std::size(kForeignCases), 40U);
    for (const ForeignCase& c : kForeignCases) {
        // Adds the row's description to any failure until the end of this turn of the loop.
        // Without it a mismatch would show two lists of entries but not which playlist they came
        // from.
        SCOPED_TRACE(c.what);
        // The file lies in Lists, next to Music, which is why the relative paths in the rows begin
        // with "..": from Lists, "../Music/a b.mp3" reaches the library's file.
        const std::string file = tree.path("Lists/") + c.name;
        // The stream is a temporary and is closed at the semicolon, so the bytes are on the disk
        // before the next statement reads them; with a named stream they could still be in its
        // buffer. Binary mode keeps CR, LF and CR LF as the row has them.
        std::ofstream(file, std::ios::binary) << withRoot(c.bytes, root);
        Result<Appended> read = readPlaylistToAppend(FilePath::fromBytes(file));
        // Has to come before value() is used. On failure the reason is printed beside the row's
        // description, and the rows after it are not run.
        ASSERT_TRUE(read.ok()) << read.failure().reason;
        std::vector<std::u16string> expected;
        for (const std::u16string& entry : c.expected) {
            // Done at run time because the temporary folder's name is not known when the table is
            // written. An entry without a star, such as "\tD:/Music/a.mp3", passes through as it
            // is.
            expected.push_back(withRoot(entry, root16));
        }
        EXPECT_EQ(textsOf(read.value().entries), expected);
        // Compares how many changed, not which; the places are checked by the next test.
        EXPECT_EQ(read.value().changed.size(), c.changed);
        EXPECT_EQ(read.value().encoding, c.encoding);
    }
}

// Which entries changed is told by their place, and a drive's folder is offered once for a
// search to learn where it went.
TEST(ForeignPlaylists, ChangedEntriesAndDriveFoldersAreToldInOrder) {
    // A tree of its own, with a single song. Two of the seven lines below reach that song by a
    // path that has to be altered and one names it exactly, so the places in the result tell the
    // three apart.
    const vorlacue::testing::TempTree tree;
    // The folder is made first because the file goes into it, and && keeps that order and stops at
    // the first failure.
    ASSERT_TRUE(tree.ok() && tree.folder("Music/Artist") && tree.file("Music/Artist/a.mp3"));
    // Beside the folder Music this time, so the relative lines begin with "Music/" and need no
    // "..".
    const std::string file = tree.path("list.m3u");
    // Counted from 0, the lines are: the song as it is, with backslashes, a file on C:, a web
    // address, the song in another case, a second file in the same folder on C:, and one on D:.
    // The temporary stream closes at the end of the statement, before the list is read.
    std::ofstream(file, std::ios::binary)
        << "Music/Artist/a.mp3\r\nMusic\\Artist\\a.mp3\r\nC:\\Old\\b.mp3\r\n"
           "http://h/s\r\nmusic/ARTIST/A.mp3\r\nC:\\Old\\c.mp3\r\nD:\\x\\d.mp3\r\n";
    Result<Appended> read = readPlaylistToAppend(FilePath::fromBytes(file));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value().changed, (std::vector<std::size_t>{1, 2, 4, 5, 6}));
    EXPECT_EQ(read.value().driveFolders, (std::vector<std::u16string>{u"C:/Old/", u"D:/x/"}));
    // The number agrees with the five places checked above.
    EXPECT_EQ(readingSentence(read.value()),
              "5 paths changed from what the file says (Select Changed)");
}
