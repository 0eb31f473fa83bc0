// Exported playlists as real players read them: the program exports a table of hard entries
// (through the driver), GNOME's playlist parser and VLC read each file, and both must find
// the same titles and paths. VLC really opens the small WAV files the test writes under those
// names, as an ordinary user, since it refuses to run as root. The program's own Append
// Playlist must read every exported file back to the same entries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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

struct Read {
    std::string title;
    std::string path;
};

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
        std::ofstream script(m_root + "/totem_read.py");
        script << kTotemScript;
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

    std::string m_root;
    std::string m_music;
    std::string m_home;
    std::vector<Hard> m_table;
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
        SCOPED_TRACE(relative ? "relative paths" : "paths as they stand");
        const std::string target =
            m_root + "/" + (relative ? "relative." : "absolute.") + extension;
        std::vector<std::string> extra = {target};
        if (relative) {
            extra.push_back("--relative");
        }
        const DriverReport exported =
            runDriver("export", m_root + "/source.asx", extra, 120s, false);
        ASSERT_TRUE(exported.result) << exported.child.output;
        ::chmod(target.c_str(), 0644);

        const std::vector<Read> totem = readWithTotem(target);
        const std::vector<Read> vlc = readWithVlc(target);
        ASSERT_EQ(totem.size(), m_table.size());
        ASSERT_EQ(vlc.size(), m_table.size());
        for (std::size_t i = 0; i < m_table.size(); ++i) {
            const Hard& hard = m_table[i];
            SCOPED_TRACE("entry " + std::to_string(i) + ": " + hard.name);
            // totem-pl-parser's own ASX reader keeps only the last 32 KiB or so of a title that
            // long (its XML and M3U readers keep it all): the end must still be the title's.
            const bool cutByTotem = extension == "asx" && hard.title.size() > 65536 &&
                                    totem[i].title.size() > 1000 &&
                                    hard.title.ends_with(totem[i].title);
            EXPECT_TRUE(cutByTotem || sameTitle(totem[i].title, hard, path(hard)))
                << "totem-pl-parser read the title " << totem[i].title.substr(0, 80) << " ("
                << totem[i].title.size() << " bytes)";
            EXPECT_EQ(totem[i].path, path(hard)) << "totem-pl-parser";
            // VLC's log names an item by its title where the playlist gives the item's name
            // (ASX, M3U8); an XSPF title is metadata the log does not show.
            if (extension != "xspf") {
                EXPECT_TRUE(sameTitle(vlc[i].title, hard, path(hard)))
                    << "VLC read the title " << vlc[i].title.substr(0, 80);
            }
            EXPECT_EQ(vlc[i].path, path(hard)) << "VLC opened another file";
        }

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

INSTANTIATE_TEST_SUITE_P(Formats, Players, ::testing::Values("asx", "m3u8", "xspf"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace vorlacue::testing
