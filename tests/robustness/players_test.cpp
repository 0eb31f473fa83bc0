// Exported playlists as real players read them: the program exports a table of hard entries
// (through the driver), and GNOME's playlist parser, VLC, Audacious and mpv each read every
// file. Each player must load each entry it is said to read (README, "Which players read an
// export"), with the same path, and no other: VLC, Audacious and mpv really open the small
// WAV files the test writes under those names, as an ordinary user, since VLC refuses to run
// as root. Where a player is known to read less (Audacious takes only absolute URLs from an
// ASX file; mpv reads no ASX or XSPF), the test holds it to exactly that, so the README's
// table cannot go stale unnoticed. The program's own Append Playlist must read every exported
// file back to the same entries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/text/text_codec.h"
#include "playlist/entry.h"
#include "robustness/child_process.h"
#include "robustness/driver_run.h"

namespace vorlacue::testing {
namespace {

using namespace std::chrono_literals;

struct Hard {
    std::string title;  // bytes, as the list holds them in UTF-8 (escapes as raw bytes)
    std::string name;   // below the music folder, or a whole web address
};

constexpr std::string_view kWeb = "http://127.0.0.1:9/stream?a=1&b=2";

std::vector<Hard> hardEntries() {
    std::vector<Hard> table = {
        {"#hash start", "My Music/#hash start.wav"},
        {"%20literal", "%20literal.wav"},
        {"what?", "what?.wav"},
        {"Tom & Jerry <live>", "Tom & Jerry <live>.wav"},
        {"say \"hi\" & bye", "say \"hi\".wav"},
        {"caf\xE9 latin-1", "caf\xE9.wav"},
        {"", "empty title.wav"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\xAD\x8C",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\xAD\x8C.wav"},
        {"\xF0\x9F\x98\x80 smile", "\xF0\x9F\x98\x80 smile.wav"},
        {"Web stream", std::string(kWeb)},
    };
    // One entry of 100,000 characters: the title takes what the path leaves.
    Hard longOne{"", "long.wav"};
    table.push_back(longOne);
    return table;
}

std::string unhex(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// What a player may show for a title: bytes that are not UTF-8 cannot travel in a UTF-8
// playlist, and each becomes U+FFFD.
std::string shownTitle(const std::string& title) {
    std::u16string text = decodeText(title);
    for (char16_t& c : text) {
        if (c >= 0xDC80 && c <= 0xDCFF) {
            c = 0xFFFD;
        }
    }
    return encodeText(text);
}

void writeWav(const std::string& path) {
    // A tenth of a second of silence, 8 kHz mono 16-bit PCM.
    const std::uint32_t samples = 800;
    const std::uint32_t dataBytes = samples * 2;
    std::string wav = "RIFF";
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    };
    const auto u16 = [&](std::uint16_t v) {
        wav.push_back(static_cast<char>(v & 0xFF));
        wav.push_back(static_cast<char>(v >> 8));
    };
    u32(36 + dataBytes);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    wav += "data";
    u32(dataBytes);
    wav.append(dataBytes, '\0');
    std::ofstream(path, std::ios::binary) << wav;
    ::chmod(path.c_str(), 0644);
}

// Reads a playlist with totem-pl-parser through its introspection data; each entry as a line
// "TITLE-HEX PATH-HEX", the path the local file's bytes, or the address as it was given.
constexpr std::string_view kTotemScript = R"(
import os, sys
import gi
gi.require_version('TotemPlParser', '1.0')
from gi.repository import TotemPlParser, Gio
parser = TotemPlParser.Parser()
entries = []
parser.connect('entry-parsed', lambda p, uri, meta: entries.append((meta.get('title') or '', uri)))
result = parser.parse(Gio.File.new_for_path(sys.argv[1]).get_uri(), False)
print('result', result.value_nick)
for title, uri in entries:
    f = Gio.File.new_for_uri(uri)
    path = os.fsencode(f.get_path()) if uri.startswith('file:') else uri.encode()
    print('entry', title.encode().hex() or '-', path.hex())
)";

// mpv's view of what it plays, through its scripting interface: each item it starts, by the
// path and title its playlist holds for it (the playlist's own first), and how each ended
// ("eof": it played through). Items are named by their id, not by what is playing when the
// script gets to it, which may already be the next. Written to a file of its own, where
// nothing mpv says on its terminal can come between.
constexpr std::string_view kMpvScript = R"(
local out = io.open(mp.get_opt("vorlacue-out"), "w")
out:setvbuf("line")
local function hex(s)
    if s == nil or s == "" then return "-" end
    return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end))
end
mp.register_event("start-file", function(e)
    for _, item in ipairs(mp.get_property_native("playlist")) do
        if item.id == e.playlist_entry_id then
            out:write("start ", e.playlist_entry_id, " ", hex(item.filename), " ", hex(item.title), "\n")
        end
    end
end)
mp.register_event("end-file", function(e) out:write("end ", e.playlist_entry_id, " ", e.reason, "\n") end)
mp.register_event("shutdown", function() out:write("done\n") out:close() end)
)";

struct Read {
    std::string title;
    std::string path;
    // Whether the player opened it as media (a web address here never opens).
    bool opened = true;
};

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += unhex(text.substr(i + 1, 2));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The bytes a file:// URL names; any other address as it stands.
std::string pathOfUrl(std::string_view url) {
    constexpr std::string_view kFile = "file://";
    return url.starts_with(kFile) ? percentDecoded(url.substr(kFile.size())) : std::string(url);
}

enum class Player { Totem, Vlc, Audacious, Mpv };
constexpr std::array kPlayers = {Player::Totem, Player::Vlc, Player::Audacious, Player::Mpv};

std::string_view nameOf(Player player) {
    switch (player) {
        case Player::Totem:
            return "totem-pl-parser";
        case Player::Vlc:
            return "VLC";
        case Player::Audacious:
            return "Audacious";
        case Player::Mpv:
            return "mpv";
    }
    return "?";
}

// What a player takes of an export, as the README's table says.
enum class Share {
    Whole,
    // Only the entries written as absolute URLs: the reader hands a relative reference on
    // unresolved, and refuses it as no address.
    AbsoluteOnly,
    // The player does not read the format at all.
    Nothing,
};

Share shareOf(Player player, std::string_view extension, bool relative) {
    if (player == Player::Audacious && extension == "asx" && relative) {
        return Share::AbsoluteOnly;
    }
    if (player == Player::Mpv && extension != "m3u8") {
        return Share::Nothing;
    }
    return Share::Whole;
}

// The href of each entry of an exported ASX file, in order.
std::vector<std::string> asxReferences(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> refs;
    constexpr std::string_view kHref = "<ref href=\"";
    for (std::size_t at = text.find(kHref); at != std::string::npos; at = text.find(kHref, at)) {
        at += kHref.size();
        refs.push_back(text.substr(at, text.find('"', at) - at));
    }
    return refs;
}

class Players : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (::access("/usr/bin/cvlc", X_OK) != 0) {
            GTEST_SKIP() << "VLC's command-line player (vlc-bin, vlc-plugin-base) is missing";
        }
        const ChildResult probe =
            runChild({"/usr/bin/python3", "-c",
                      "import gi; gi.require_version('TotemPlParser', '1.0'); "
                      "from gi.repository import TotemPlParser"},
                     60s);
        if (probe.exitCode != 0) {
            GTEST_SKIP() << "totem-pl-parser's introspection data (gir1.2-totemplparser-1.0, "
                            "python3-gi) is missing";
        }
        if (::access("/usr/bin/audacious", X_OK) != 0) {
            GTEST_SKIP() << "Audacious (audacious) is missing";
        }
        if (::access("/usr/bin/mpv", X_OK) != 0) {
            GTEST_SKIP() << "mpv (mpv) is missing";
        }
        char pattern[] = "/tmp/vorlacue-players-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        // VLC runs as an ordinary user, who must reach every file.
        ::chmod(m_root.c_str(), 0755);
        m_music = m_root + "/music/";
        ::mkdir(m_music.c_str(), 0755);
        ::mkdir((m_music + "My Music").c_str(), 0755);
        m_home = m_root + "/home";
        ::mkdir(m_home.c_str(), 0777);
        m_table = hardEntries();
        for (Hard& hard : m_table) {
            if (hard.name.rfind("http", 0) != 0) {
                writeWav(m_music + hard.name);
            }
        }
        Hard& longOne = m_table.back();
        const std::size_t pathUnits = decodeText(m_music + longOne.name).size();
        longOne.title = "Long " + std::string(100000 - 1 - pathUnits - 5, 'x');
        std::ofstream(m_root + "/totem_read.py") << kTotemScript;
        std::ofstream(m_root + "/mpv_read.lua") << kMpvScript;
        ::chmod((m_root + "/mpv_read.lua").c_str(), 0644);
        // The list to export, in the program's own layout, which holds any bytes as they are.
        std::string source = "<ASX VERSION=\"3.0\">\n";
        for (const Hard& hard : m_table) {
            source += "<entry>\n<title>" + hard.title + "</title>\n<ref href=\"" +
                      (hard.name.rfind("http", 0) == 0 ? hard.name : "file://" + path(hard)) +
                      "\" />\n</entry>\n";
        }
        source += "</ASX>";
        std::ofstream(m_root + "/source.asx", std::ios::binary) << source;
    }

    void TearDown() override {
        if (!m_root.empty() && !HasFailure()) {
            runChild({"/bin/rm", "-rf", m_root}, 60s);
        }
    }

    std::string path(const Hard& hard) const {
        return hard.name.rfind("http", 0) == 0 ? hard.name : m_music + hard.name;
    }

    std::vector<Read> readWithTotem(const std::string& playlist) {
        const ChildResult run =
            runChild({"/usr/bin/python3", m_root + "/totem_read.py", playlist}, 120s);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::istringstream lines(run.output);
        std::string word;
        std::vector<Read> out;
        while (lines >> word) {
            if (word == "result") {
                lines >> word;
                EXPECT_EQ(word, "success") << playlist;
            } else if (word == "entry") {
                std::string title;
                std::string where;
                lines >> title >> where;
                out.push_back({title == "-" ? std::string() : unhex(title), unhex(where)});
            }
        }
        return out;
    }

    std::vector<Read> readWithVlc(const std::string& playlist) {
        ChildLimits limits;
        limits.asOrdinaryUser = true;
        const ChildResult run = runChild(
            {"/bin/sh", "-c",
             "HOME=\"$1\" exec /usr/bin/cvlc -I dummy --play-and-exit --aout=dummy --no-video "
             "-vv \"$2\" 2>&1",
             "sh", m_home, playlist},
            240s, limits);
        EXPECT_FALSE(run.timedOut);
        // Each item it plays: "Creating an input for 'NAME'", then the file it opened, or
        // the address it asked for.
        std::vector<Read> out;
        std::istringstream lines(run.output);
        std::string line;
        bool pending = false;
        bool first = true;
        while (std::getline(lines, line)) {
            constexpr std::string_view kItem = "main input debug: Creating an input for '";
            constexpr std::string_view kFile = " file='";
            constexpr std::string_view kAccess = "main input debug: `";
            const std::size_t item = line.find(kItem);
            if (item != std::string::npos) {
                if (first) {
                    first = false;  // the playlist itself
                    continue;
                }
                std::string name = line.substr(item + kItem.size());
                name.pop_back();
                // VLC numbers the entries of an ASX file: "3. Title".
                const std::size_t dot = name.find(". ");
                if (std::string_view(playlist).ends_with(".asx") && dot != std::string::npos &&
                    name.find_first_not_of("0123456789") == dot) {
                    name = name.substr(dot + 2);
                }
                out.push_back({name, {}});
                pending = true;
                continue;
            }
            if (!pending) {
                continue;
            }
            if (line.find("creating demux:") != std::string::npos &&
                line.find(kFile) != std::string::npos) {
                std::string file = line.substr(line.find(kFile) + kFile.size());
                file.pop_back();
                out.back().path = file;
                pending = false;
            } else if (line.find(kAccess) != std::string::npos &&
                       line.find("' gives access `http'") != std::string::npos) {
                const std::size_t at = line.find(kAccess) + kAccess.size();
                out.back().path = line.substr(at, line.find("' gives access") - at);
                pending = false;
            }
        }
        return out;
    }

    // A home of its own for each run, so that no playlist of an earlier run is shown again;
    // ALSA's null device stands for a sound card, which takes the sound at once.
    std::string freshHome(std::string_view player) {
        const std::string home =
            m_root + "/" + std::string(player) + "-" + std::to_string(++m_runs);
        ::mkdir(home.c_str(), 0777);
        ::chmod(home.c_str(), 0777);
        std::ofstream(home + "/.asoundrc") << "pcm.!default { type null }\n";
        ::chmod((home + "/.asoundrc").c_str(), 0644);
        return home;
    }

    // Audacious without its window plays the playlist through and quits (-q) once playback
    // stops, which is after the whole playlist was added; on the way out it keeps its
    // playlist in its own file, each entry a "uri=" line and the fields it knows, the title
    // percent-encoded. No session bus: it would hand the playlist to an Audacious already
    // running there.
    std::vector<Read> readWithAudacious(const std::string& playlist) {
        const std::string home = freshHome("audacious");
        ChildLimits limits;
        limits.asOrdinaryUser = true;
        const ChildResult run = runChild(
            {"/bin/sh", "-c",
             "cd \"$1\" && exec env -u DISPLAY -u WAYLAND_DISPLAY HOME=\"$1\" "
             "XDG_CONFIG_HOME=\"$1/.config\" XDG_RUNTIME_DIR=\"$1\" LC_ALL=C.UTF-8 "
             "DBUS_SESSION_BUS_ADDRESS=\"unix:path=$1/no-bus\" /usr/bin/audacious -H -q \"$2\" "
             "2>&1",
             "sh", home, playlist},
            120s, limits);
        EXPECT_FALSE(run.timedOut) << "Audacious never finished playing " << playlist << ":\n"
                                   << run.output.substr(0, 4000);
        EXPECT_EQ(run.exitCode, 0) << run.output.substr(0, 4000);
        const std::string lists = home + "/.config/audacious/playlists/";
        std::string order;
        std::ifstream(lists + "order") >> order;
        std::ifstream saved(lists + order + ".audpl", std::ios::binary);
        EXPECT_TRUE(saved.is_open()) << "Audacious kept no playlist:\n"
                                     << run.output.substr(0, 4000);
        std::vector<Read> out;
        std::string line;
        while (std::getline(saved, line)) {
            if (line.starts_with("uri=")) {
                out.push_back({{}, pathOfUrl(std::string_view(line).substr(4))});
            } else if (line.starts_with("title=") && !out.empty()) {
                out.back().title = percentDecoded(std::string_view(line).substr(6));
            }
        }
        return out;
    }

    // mpv plays the playlist through without a window or a sound card and ends; its script
    // says what it started and opened.
    std::vector<Read> readWithMpv(const std::string& playlist) {
        const std::string home = freshHome("mpv");
        ChildLimits limits;
        limits.asOrdinaryUser = true;
        const std::string told = home + "/played";
        const ChildResult run = runChild(
            {"/bin/sh", "-c",
             "cd \"$1\" && exec env -u DISPLAY -u WAYLAND_DISPLAY HOME=\"$1\" "
             "XDG_CONFIG_HOME=\"$1/.config\" LC_ALL=C.UTF-8 /usr/bin/mpv --no-config "
             "--load-scripts=no --script=\"$2\" --script-opts=vorlacue-out=\"$3\" "
             "--really-quiet --no-video --ao=null --idle=no --ytdl=no \"$4\" </dev/null 2>&1",
             "sh", home, m_root + "/mpv_read.lua", told, playlist},
            120s, limits);
        // It ends with 2 when it could not play something (a file it cannot read, the web
        // address); what it loaded is judged below.
        EXPECT_FALSE(run.timedOut) << run.output.substr(0, 4000);
        std::vector<Read> out;
        std::vector<std::string> ids;
        std::ifstream lines(told, std::ios::binary);
        std::string line;
        bool first = true;
        bool done = false;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string word;
            std::string id;
            words >> word >> id;
            if (word == "start") {
                std::string where;
                std::string title;
                words >> where >> title;
                if (first) {
                    first = false;  // the playlist itself
                    continue;
                }
                out.push_back({title == "-" ? std::string() : unhex(title), unhex(where), false});
                ids.push_back(id);
            } else if (word == "end") {
                std::string reason;
                words >> reason;
                for (std::size_t i = 0; i < ids.size(); ++i) {
                    if (ids[i] == id && reason == "eof") {
                        out[i].opened = true;
                    }
                }
            } else if (word == "done") {
                done = true;
            }
        }
        EXPECT_TRUE(done) << "mpv's script did not see it end:\n" << run.output.substr(0, 4000);
        return out;
    }

    std::string m_root;
    std::string m_music;
    std::string m_home;
    std::vector<Hard> m_table;
    int m_runs = 0;
};

// An empty title is no title: a player shows nothing, or the file's name or path.
bool sameTitle(const std::string& read, const Hard& hard, const std::string& path) {
    if (hard.title.empty()) {
        const std::string base = hard.name.substr(hard.name.rfind('/') + 1);
        return read.empty() || read == "(null)" || read == base ||
               read == base.substr(0, base.rfind('.')) ||
               (read.size() <= path.size() && path.ends_with(read) && read.ends_with(base));
    }
    return read == shownTitle(hard.title);
}

TEST_P(Players, ReadEveryHardEntryOfAnExportAsItWas) {
    const std::string extension = GetParam();
    for (const bool relative : {false, true}) {
        const std::string style = relative ? "relative" : "absolute";
        SCOPED_TRACE(style + " paths");
        const std::string target = m_root + "/" + style + "." + extension;
        std::vector<std::string> extra = {target};
        if (relative) {
            extra.push_back("--relative");
        }
        const DriverReport exported =
            runDriver("export", m_root + "/source.asx", extra, 120s, false);
        ASSERT_TRUE(exported.result) << exported.child.output;
        ::chmod(target.c_str(), 0644);
        const std::vector<std::string> refs =
            extension == "asx" ? asxReferences(target) : std::vector<std::string>();

        std::string cells;
        for (const Player player : kPlayers) {
            SCOPED_TRACE(std::string(nameOf(player)));
            const std::vector<Read> got = player == Player::Totem       ? readWithTotem(target)
                                          : player == Player::Vlc       ? readWithVlc(target)
                                          : player == Player::Audacious ? readWithAudacious(target)
                                                                        : readWithMpv(target);
            // The entries this player is said to load, in the export's order.
            std::vector<std::size_t> wanted;
            const Share share = shareOf(player, extension, relative);
            for (std::size_t i = 0; i < m_table.size(); ++i) {
                if (share == Share::Whole || (share == Share::AbsoluteOnly && i < refs.size() &&
                                              refs[i].find("://") != std::string::npos)) {
                    wanted.push_back(i);
                }
            }
            // How much of the export it really played: entries of the table it loaded by
            // their exact path and opened (a web address counts once asked for).
            std::size_t played = 0;
            for (const Hard& hard : m_table) {
                for (const Read& read : got) {
                    if (read.path == path(hard) && (read.opened || hard.name == kWeb)) {
                        ++played;
                        break;
                    }
                }
            }
            cells += " | " + std::string(nameOf(player)) + ": " +
                     (played == m_table.size() && got.size() == m_table.size()
                          ? std::string("whole")
                          : std::to_string(played) + " of " + std::to_string(m_table.size()) +
                                " entries");

            std::string loaded;
            for (const Read& read : got) {
                loaded += "\n  " + read.path.substr(0, 200) + (read.opened ? "" : " (not opened)");
            }
            EXPECT_EQ(got.size(), wanted.size()) << nameOf(player) << " loaded:" << loaded;
            for (std::size_t k = 0; k < std::min(got.size(), wanted.size()); ++k) {
                const Hard& hard = m_table[wanted[k]];
                SCOPED_TRACE("entry " + std::to_string(wanted[k]) + ": " + hard.name);
                EXPECT_EQ(got[k].path, path(hard)) << nameOf(player) << " loaded another file";
                EXPECT_TRUE(got[k].opened || hard.name == kWeb)
                    << nameOf(player) << " did not open the file";
                // Where the player shows the playlist's title for an item: totem-pl-parser
                // always; VLC's log for ASX and M3U8 (an XSPF title is metadata it does not
                // log); mpv for M3U8; Audacious for XSPF (from ASX and M3U8 it takes the
                // file's own tags). A web address that never opened has no title to show.
                const bool shown =
                    got[k].opened &&
                    (player == Player::Totem || (player == Player::Vlc && extension != "xspf") ||
                     (player == Player::Mpv && extension == "m3u8") ||
                     (player == Player::Audacious && extension == "xspf"));
                // totem-pl-parser's own ASX reader keeps only the last 32 KiB or so of a
                // title that long (its XML and M3U readers keep it all): the end must still be
                // the title's.
                const bool cutByTotem = player == Player::Totem && extension == "asx" &&
                                        hard.title.size() > 65536 && got[k].title.size() > 1000 &&
                                        hard.title.ends_with(got[k].title);
                EXPECT_TRUE(!shown || cutByTotem || sameTitle(got[k].title, hard, path(hard)))
                    << nameOf(player) << " read the title " << got[k].title.substr(0, 80) << " ("
                    << got[k].title.size() << " bytes)";
            }
        }
        // The players' table, one row for each format and path style.
        std::cout << "[players] " << extension << " " << style << cells << "\n";
        RecordProperty(extension + "_" + style, cells);

        // Append Playlist brings back the same entries, but for what a title could not carry.
        const DriverReport back = runDriver("append", target, {}, 120s, true);
        ASSERT_TRUE(back.result) << back.child.output;
        ASSERT_EQ(back.dumped.size(), m_table.size());
        for (std::size_t i = 0; i < m_table.size(); ++i) {
            EXPECT_EQ(back.dumped[i], makeEntry(decodeText(shownTitle(m_table[i].title)),
                                                decodeText(path(m_table[i]))))
                << "entry " << i;
        }
    }
}

// The same hard entries copied to a folder, as a stick for another machine: the playlist the
// copy writes names the copied files for the players and for Append, and nothing outside.
class CopiedToAFolder : public Players {};

TEST_F(CopiedToAFolder, PlayersAndAppendReadTheCopiedFiles) {
    const std::string stick = m_root + "/stick";
    ASSERT_EQ(::mkdir(stick.c_str(), 0755), 0);
    // The web address is left out, so the copy ends with 1.
    const ChildResult copied =
        runChild({VORLACUE_PROGRAM, "--copy-to", stick, m_root + "/source.asx"}, 120s);
    ASSERT_EQ(copied.exitCode, 1) << copied.output;
    const std::string playlist = stick + "/source.m3u8";
    std::vector<std::string> files;
    {
        std::ifstream lines(playlist, std::ios::binary);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.front() != '#') {
                ASSERT_FALSE(line.starts_with("/") || line.find("..") != std::string::npos) << line;
                files.push_back(stick + "/" + line);
            }
        }
    }
    ASSERT_EQ(files.size(), m_table.size() - 1);
    for (const std::string& file : files) {
        EXPECT_EQ(::access(file.c_str(), R_OK), 0) << file;
    }
    for (const Player player : {Player::Totem, Player::Vlc}) {
        SCOPED_TRACE(std::string(nameOf(player)));
        const std::vector<Read> got =
            player == Player::Totem ? readWithTotem(playlist) : readWithVlc(playlist);
        ASSERT_EQ(got.size(), files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(player == Player::Totem ? pathOfUrl(got[i].path) : got[i].path, files[i]);
            EXPECT_TRUE(got[i].opened) << files[i];
        }
    }
    const DriverReport back = runDriver("append", playlist, {}, 120s, true);
    ASSERT_TRUE(back.result) << back.child.output;
    ASSERT_EQ(back.dumped.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(encodeText(splitEntry(back.dumped[i]).path), files[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Players, ::testing::Values("asx", "m3u8", "xspf"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace vorlacue::testing
