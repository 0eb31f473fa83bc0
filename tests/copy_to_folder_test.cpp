// Copy to Folder below the window: a list of files with hard names copied by each profile,
// its playlist read back to the copied files, and the copy run again, cancelled, failing
// half-way and meeting links in the folder it copies to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/text/text_codec.h"
#include "document/copy_to_folder.h"
#include "document/file_commands.h"
#include "playlist/entry.h"
#include "temp_tree.h"

using namespace vorlacue;
using namespace vorlacue::document;

namespace {

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::u16string u16(const std::string& bytes) {
    return decodeText(bytes);
}

// What a command prints, and whether it ran and ended with 0.
bool run(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    if (output != nullptr) {
        *output = text;
    }
    return status == 0;
}

// Every file and folder below root, as paths from it, folders ending with '/'.
std::set<std::string> treeOf(const std::string& root) {
    std::set<std::string> paths;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        std::string path = item.path().string().substr(root.size());
        if (!path.empty() && path.front() == '/') {
            path.erase(0, 1);
        }
        paths.insert(path + (item.is_directory() ? "/" : ""));
    }
    return paths;
}

// Whether a name is one FAT keeps as it is: judged character by character here, not by the
// program's own rule.
bool fatTakes(const std::u16string& name) {
    if (name.empty() || name.size() > 255 || name.back() == u'.' || name.back() == u' ') {
        return false;
    }
    for (const char16_t c : name) {
        if (c < 0x20 || std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos ||
            (c >= 0xDC80 && c <= 0xDCFF)) {
            return false;
        }
    }
    std::u16string base = name.substr(0, name.find(u'.'));
    for (char16_t& c : base) {
        c = static_cast<char16_t>(c >= u'a' && c <= u'z' ? c - 32 : c);
    }
    for (const char16_t* device : {u"CON", u"PRN", u"AUX", u"NUL", u"COM1", u"LPT9"}) {
        if (base == device) {
            return false;
        }
    }
    return true;
}

// Files with the names that give devices trouble, each holding its own name.
struct HardNames {
    vorlacue::testing::TempTree tree;
    EntryStore entries;
    std::vector<std::string> sources;  // of the entries that have a file, in list order
    std::string destination;

    HardNames() {
        const std::string longA(120, 'L');
        const std::string longB(120, 'M');
        const std::vector<std::string> relative = {
            "music/Artist/Album/01 What? \"Now\" <live>: a|b*.mp3",
            "music/Artist/Album/\xff\xfe raw bytes.mp3",
            "music/Artist/Song.mp3",
            "music/Artist/SONG.mp3",
            "music/artist/other.mp3",
            "music/" + longA + "/" + longB + "/" + std::string(80, 'N') + ".mp3",
            "music/CON.mp3",
            "music/trailing dots. .",
            "music/\xc3\x84rger \xe6\x97\xa5\xe6\x9c\xac.flac",
        };
        tree.folder("music/Artist/Album");
        tree.folder("music/artist");
        tree.folder("music/" + longA + "/" + longB);
        tree.folder("dest");
        destination = tree.path("dest");
        for (std::size_t i = 0; i < relative.size(); ++i) {
            const std::string path = tree.path(relative[i]);
            writeFile(path, "file " + std::to_string(i) + " " + relative[i]);
            // The last title, which a flat copy names its file after, is no Windows-1252.
            entries.push_back(makeEntry(i + 1 == relative.size()
                                            ? u"\u00C4rger \u65E5\u672C"
                                            : u"Title " + u16(std::to_string(i)),
                                        u16(path)));
            sources.push_back(path);
            if (i == 2) {
                // The same file twice, and a file that is gone.
                entries.push_back(makeEntry(u"Again", u16(path)));
                sources.push_back(path);
                entries.push_back(makeEntry(u"Gone", u16(tree.path("music/gone.mp3"))));
            }
        }
    }
};

// The files a playlist names, as absolute paths of the disk, in its order. The Windows
// profile's lines are read by hand (its '\' and Windows-1252 are for the device); the
// others go through Append, as a user's next Append would read them.
std::vector<std::string> namedFiles(const std::string& playlist, const CopyProfile& profile) {
    std::vector<std::string> files;
    const std::string folder = playlist.substr(0, playlist.rfind('/') + 1);
    if (profile.encoding != TextEncoding::Windows1252) {
        Result<Appended> read = readPlaylistToAppend(FilePath::fromBytes(playlist));
        EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.failure().reason);
        if (read.ok()) {
            for (std::size_t i = 0; i < read.value().entries.size(); ++i) {
                files.push_back(encodeText(splitEntry(read.value().entries.at(i)).path));
            }
        }
        return files;
    }
    std::istringstream lines(readFile(playlist));
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "not CRLF: " << line;
        line.pop_back();
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::string utf8;
        for (const unsigned char c : line) {
            // Windows-1252 is Latin-1 where these names lie.
            EXPECT_FALSE(c >= 0x80 && c < 0xA0) << line;
            if (c < 0x80) {
                utf8 += static_cast<char>(c == '\\' ? '/' : c);
            } else {
                utf8 += static_cast<char>(0xC0 | (c >> 6));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        files.push_back(folder + utf8);
    }
    return files;
}

TEST(CopyToFolder, SafeNamesFollowFatRules) {
    const struct {
        std::u16string name;
        std::u16string safe;
    } cases[] = {
        {u"plain.mp3", u"plain.mp3"},
        {u"a<b>c:d\"e/f\\g|h?i*j.mp3", u"a_b_c_d_e_f_g_h_i_j.mp3"},
        {u"#1 at 100%.mp3", u"_1 at 100_.mp3"},
        {u"tab\there\x01.mp3", u"tab_here_.mp3"},
        {u"ends in dots. . .", u"ends in dots"},
        {u"...", u"_"},
        {u"CON", u"CON_"},
        {u"con.tar.gz", u"con_.tar.gz"},
        {u"Lpt1 .mp3", u"Lpt1 _.mp3"},
        {u"COM0.mp3", u"COM0.mp3"},
        {u"CONSOLE.mp3", u"CONSOLE.mp3"},
        {u"raw \xDCFF byte.mp3", u"raw _ byte.mp3"},
        {u".hidden", u".hidden"},
        {std::u16string(300, u'x') + u".mp3", std::u16string(251, u'x') + u".mp3"},
        // A character beyond the BMP is two units, and never cut in half.
        {std::u16string(249, u'x') + u"\U0001F3B5\U0001F3B5.mp3",
         std::u16string(249, u'x') + u"\U0001F3B5.mp3"},
    };
    for (const auto& c : cases) {
        // FAT and exFAT count UTF-16 units alone.
        EXPECT_EQ(encodeText(safeFileName(c.name, 765)), encodeText(c.safe)) << encodeText(c.name);
    }
    // A folder whose names are 255 bytes long (ext4) cuts by bytes too: 'é' is two.
    const std::u16string accents = safeFileName(std::u16string(200, u'\u00E9') + u".mp3", 255);
    EXPECT_EQ(accents, std::u16string(125, u'\u00E9') + u".mp3");
}

TEST(CopyToFolder, EveryProfileWritesAPlaylistThatNamesTheCopiedFiles) {
    std::vector<CopyProfile> profiles(givenProfiles().begin(), givenProfiles().end());
    CopyProfile bom = profiles[0];
    bom.name = "UTF-8 with a mark";
    bom.encoding = TextEncoding::Utf8WithBom;
    bom.lineEnd = LineEnd::CrLf;
    profiles.push_back(bom);
    CopyProfile xspf = profiles[2];
    xspf.name = "XSPF in a folder";
    xspf.format = "xspf";
    profiles.push_back(xspf);
    for (const CopyProfile& profile : profiles) {
        for (const CopyLayout layout : {CopyLayout::KeepFolders, CopyLayout::Flat}) {
            SCOPED_TRACE(profile.name + (layout == CopyLayout::Flat ? ", flat" : ", keep"));
            HardNames hard;
            ASSERT_TRUE(hard.tree.ok());
            CopyRequest request{u16(hard.destination), u"Road: trip", layout, profile};
            CopyProgress progress;
            const CopyReport report = copyToFolder(hard.entries, request, progress);
            ASSERT_EQ(report.end, CopyReport::End::Done) << report.reason;
            EXPECT_EQ(report.copied, 9u);
            ASSERT_EQ(report.leftOut.size(), 1u);
            EXPECT_EQ(encodeText(report.leftOut[0].first), hard.tree.path("music/gone.mp3"));
            EXPECT_FALSE(report.renamed.empty());

            // Every name below the folder is one FAT keeps, told apart from the others in its
            // folder without regard to case.
            std::map<std::string, std::set<std::u16string>> folded;
            for (const std::string& path : treeOf(hard.destination)) {
                std::string trimmed = path;
                if (trimmed.back() == '/') {
                    trimmed.pop_back();
                }
                const std::size_t slash = trimmed.rfind('/');
                const std::string name = trimmed.substr(slash + 1);
                EXPECT_TRUE(fatTakes(u16(name))) << path;
                std::u16string lower = u16(name);
                for (char16_t& c : lower) {
                    c = static_cast<char16_t>(c >= u'A' && c <= u'Z' ? c + 32 : c);
                }
                const std::string folder =
                    slash == std::string::npos ? "" : trimmed.substr(0, slash);
                EXPECT_TRUE(folded[folder].insert(lower).second) << path;
            }

            // The playlist, where the profile puts it, names the copies in list order.
            std::string playlist = encodeText(report.playlist);
            const std::string folder =
                hard.destination + "/" +
                (profile.playlistFolder.empty() ? "" : encodeText(profile.playlistFolder) + "/");
            EXPECT_EQ(playlist, folder + "Road_ trip." + profile.format);
            const std::string bytes = readFile(playlist);
            EXPECT_EQ(bytes.starts_with("\xEF\xBB\xBF"),
                      profile.encoding == TextEncoding::Utf8WithBom);
            if (profile.format != "xspf") {
                EXPECT_EQ(bytes.find("\r\n") != std::string::npos,
                          profile.lineEnd == LineEnd::CrLf);
            }
            const std::vector<std::string> named = namedFiles(playlist, profile);
            std::vector<std::string> expected = hard.sources;
            if (profile.encoding == TextEncoding::Windows1252) {
                // The last name holds characters Windows-1252 has not: copied, left out of the
                // playlist, and told.
                ASSERT_EQ(report.unwritable.size(), 1u);
                EXPECT_NE(encodeText(report.unwritable[0]).find("\xe6\x97\xa5"), std::string::npos);
                expected.pop_back();
            } else {
                EXPECT_TRUE(report.unwritable.empty());
            }
            ASSERT_EQ(named.size(), expected.size());
            for (std::size_t i = 0; i < named.size(); ++i) {
                EXPECT_TRUE(named[i].starts_with(hard.destination + "/")) << named[i];
                EXPECT_EQ(readFile(named[i]), readFile(expected[i])) << named[i];
            }
        }
    }
}

TEST(CopyToFolder, ASecondCopyBringsOnlyWhatChanged) {
    HardNames hard;
    ASSERT_TRUE(hard.tree.ok());
    CopyRequest request{u16(hard.destination), u"List", CopyLayout::KeepFolders,
                        givenProfiles()[0]};
    CopyProgress progress;
    ASSERT_EQ(copyToFolder(hard.entries, request, progress).copied, 9u);
    CopyReport again = copyToFolder(hard.entries, request, progress);
    EXPECT_EQ(again.end, CopyReport::End::Done);
    EXPECT_EQ(again.copied, 0u);
    EXPECT_EQ(again.skipped, 9u);
    // A file of the same size, changed later, is copied again.
    writeFile(hard.sources[0], std::string(readFile(hard.sources[0]).size(), 'z'));
    struct timespec later[2] = {{0, UTIME_OMIT}, {0, 0}};
    ::clock_gettime(CLOCK_REALTIME, &later[1]);
    later[1].tv_sec += 10;
    ASSERT_EQ(::utimensat(AT_FDCWD, hard.sources[0].c_str(), later, 0), 0);
    again = copyToFolder(hard.entries, request, progress);
    EXPECT_EQ(again.copied, 1u);
    EXPECT_EQ(again.skipped, 8u);
    const std::vector<std::string> named = namedFiles(encodeText(again.playlist), request.profile);
    ASSERT_FALSE(named.empty());
    EXPECT_EQ(readFile(named[0]), readFile(hard.sources[0]));
}

TEST(CopyToFolder, ACancelledOrFailedCopyLeavesNoPlaylistAndRunsAgain) {
    HardNames hard;
    ASSERT_TRUE(hard.tree.ok());
    CopyRequest request{u16(hard.destination), u"List", CopyLayout::Flat, givenProfiles()[0]};
    const std::string playlist = hard.destination + "/List.m3u8";
    {
        // Cancelled as the third file is under way.
        CopyProgress progress;
        progress.onProgress = [&](std::uint64_t, std::uint64_t, std::size_t files, std::size_t,
                                  std::u16string_view) {
            if (files == 2) {
                progress.cancel = true;
            }
        };
        const CopyReport report = copyToFolder(hard.entries, request, progress);
        EXPECT_EQ(report.end, CopyReport::End::Cancelled);
        EXPECT_EQ(report.copied, 2u);
        EXPECT_FALSE(std::filesystem::exists(playlist));
        // Neither the file under way nor anything half-made is left.
        EXPECT_EQ(treeOf(hard.destination).size(), 2u);
    }
    {
        // The fifth file's place is taken by a folder.
        ASSERT_TRUE(hard.tree.folder("dest/005 - Title 4.mp3/inside"));
        CopyProgress progress;
        const CopyReport report = copyToFolder(hard.entries, request, progress);
        EXPECT_EQ(report.end, CopyReport::End::Failed);
        EXPECT_NE(report.reason.find("4 files of 9 are in place (2 files copied now"),
                  std::string::npos)
            << report.reason;
        EXPECT_NE(report.reason.find("copying again brings the rest"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(playlist));
        std::filesystem::remove_all(hard.destination + "/005 - Title 4.mp3");
    }
    CopyProgress progress;
    const CopyReport report = copyToFolder(hard.entries, request, progress);
    EXPECT_EQ(report.end, CopyReport::End::Done) << report.reason;
    EXPECT_EQ(report.copied, 5u);
    EXPECT_EQ(report.skipped, 4u);
    EXPECT_EQ(namedFiles(playlist, request.profile).size(), 10u);
}

TEST(CopyToFolder, LinksInTheFolderAreNotFollowedAndPipesAreLeftOut) {
    HardNames hard;
    ASSERT_TRUE(hard.tree.ok());
    ASSERT_TRUE(hard.tree.folder("elsewhere"));
    writeFile(hard.tree.path("elsewhere/CON_.mp3"), "not to be touched");
    // A link where a folder of the copy goes, and one where a file goes.
    ASSERT_TRUE(hard.tree.link(hard.tree.path("elsewhere"), "dest/Artist"));
    ASSERT_TRUE(hard.tree.link(hard.tree.path("elsewhere/CON_.mp3"), "dest/CON_.mp3"));
    ASSERT_EQ(::mkfifo(hard.tree.path("music/pipe.mp3").c_str(), 0600), 0);
    hard.entries.push_back(makeEntry(u"Pipe", u16(hard.tree.path("music/pipe.mp3"))));

    CopyRequest request{u16(hard.destination), u"List", CopyLayout::KeepFolders,
                        givenProfiles()[0]};
    CopyProgress progress;
    CopyReport report = copyToFolder(hard.entries, request, progress);
    EXPECT_EQ(report.end, CopyReport::End::Failed);
    EXPECT_NE(report.reason.find("its folder cannot be made"), std::string::npos) << report.reason;
    EXPECT_EQ(treeOf(hard.tree.path("elsewhere")), std::set<std::string>{"CON_.mp3"});

    ASSERT_EQ(::unlink(hard.tree.path("dest/Artist").c_str()), 0);
    report = copyToFolder(hard.entries, request, progress);
    ASSERT_EQ(report.end, CopyReport::End::Done) << report.reason;
    EXPECT_EQ(readFile(hard.tree.path("elsewhere/CON_.mp3")), "not to be touched");
    struct stat info {};
    ASSERT_EQ(::lstat(hard.tree.path("dest/CON_.mp3").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    ASSERT_EQ(report.leftOut.size(), 2u);
    EXPECT_EQ(report.leftOut[1].second, "It is not a regular file");
}

TEST(CopyToFolder, ProfilesAreKeptByName) {
    vorlacue::testing::TempTree tree;
    ASSERT_TRUE(tree.ok());
    const std::string path = tree.path("config/vorlacue/copy-profiles");
    EXPECT_TRUE(readProfiles(path).ok);
    EXPECT_TRUE(readProfiles(path).profiles.empty());
    CopyProfile mine{"My stick = \xc3\xa9",     "m3u",  u"PLAYLISTS", u'\\', LineEnd::CrLf,
                     TextEncoding::Windows1252, u"E:\\"};
    std::vector<CopyProfile> kept = {mine, givenProfiles()[2]};
    kept[1].name = "Generic (M3U8)";  // a kept profile comes before a given one of its name
    std::string reason;
    ASSERT_TRUE(writeProfiles(path, kept, reason)) << reason;
    const ProfilesRead read = readProfiles(path);
    ASSERT_TRUE(read.ok) << read.reason;
    EXPECT_EQ(read.profiles, kept);
    ASSERT_NE(findProfile("Generic (M3U8)", read.profiles), nullptr);
    EXPECT_EQ(findProfile("Generic (M3U8)", read.profiles)->playlistFolder, u"Playlists");
    EXPECT_EQ(findProfile("Car stereo (M3U, \\, CRLF)", read.profiles)->separator, u'\\');
    EXPECT_EQ(findProfile("nothing", read.profiles), nullptr);

    writeFile(path, "[Broken]\nencoding=ebcdic\n");
    EXPECT_FALSE(readProfiles(path).ok);
    EXPECT_EQ(readProfiles(path).reason, "Line 2 is not a profile's setting");
}

// A FAT image made by the test: mtools, without mounting it, takes the copied names as they
// are, where it changes or refuses a name FAT does not allow.
TEST(CopyToFolder, FatTakesTheCopiedNamesAsTheyAre) {
    if (!run("command -v mkfs.vfat && command -v mcopy")) {
        GTEST_FAIL() << "mkfs.vfat and mcopy are needed (dosfstools, mtools)";
    }
    HardNames hard;
    ASSERT_TRUE(hard.tree.ok());
    CopyRequest request{u16(hard.destination), u"List", CopyLayout::KeepFolders,
                        givenProfiles()[0]};
    CopyProgress progress;
    ASSERT_EQ(copyToFolder(hard.entries, request, progress).end, CopyReport::End::Done);
    const std::string image = hard.tree.path("fat.img");
    std::string output;
    ASSERT_TRUE(run("mkfs.vfat -C '" + image + "' 8192", &output)) << output;
    const std::string mtools = "LANG=C.UTF-8 MTOOLS_SKIP_CHECK=1 ";
    ASSERT_TRUE(run(
        mtools + "mcopy -s -i '" + image + "' '" + hard.destination + "' ::/ </dev/null", &output))
        << output;
    ASSERT_TRUE(run(mtools + "mdir -/ -b -i '" + image + "' ::/dest", &output)) << output;
    std::set<std::string> onFat;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("::/dest/")) {
            onFat.insert(line.substr(8));
        }
    }
    EXPECT_EQ(onFat, treeOf(hard.destination));
}

}  // namespace
