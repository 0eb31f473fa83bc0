// The file commands below the window, as the window calls them: a path in, a result or a
// failure with its kind and reason out, and the bytes on the disk.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/file_commands.h"
#include "playlist/entry.h"
#include "sys/file_io.h"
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

// Replaces a file as the window does, without the box that waits for a lock.
WriteEnd replaceAtOnce(const FilePath& path, const FileContent& content, std::string& reason) {
    return replaceFileSafely(path, content, reason) ? WriteEnd::Written : WriteEnd::Failed;
}

}  // namespace

// A folder, a link to one, the program's own playlist, another player's and anything else, by
// the case-blind extension the formats table gives; a missing path is no folder.
TEST(Document, TellsWhatADropBrings) {
    const vorlacue::testing::TempTree tree;
    ASSERT_TRUE(tree.folder("music") && tree.link(tree.path("music"), "linked"));
    ASSERT_TRUE(tree.folder("folder.asx"));
    struct Case {
        std::string name;
        DropKind kind;
    };
    const std::vector<Case> cases = {
        {"music", DropKind::Folder},
        {"linked", DropKind::Folder},
        {"folder.asx", DropKind::Folder},
        {"list.asx", DropKind::Playlist},
        {"LIST.ASX", DropKind::Playlist},
        {"list.m3u", DropKind::OtherPlayersPlaylist},
        {"list.M3U8", DropKind::OtherPlayersPlaylist},
        {"list.pls", DropKind::OtherPlayersPlaylist},
        {"list.xspf", DropKind::OtherPlayersPlaylist},
        {"song.mp3", DropKind::MediaFile},
        {".asx", DropKind::MediaFile},
        {"list.asx.mp3", DropKind::MediaFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kindOfDrop(FilePath::fromBytes(tree.path(c.name))), c.kind);
    }
}

// Save writes the program's own layout under the exact bytes of the name, Load gives the
// entries back in the file's order, and a file that is not there is a failure with the
// system's reason and nothing else.
TEST(Document, SavesAndOpensTheOwnFormatUnderTheExactName) {
    const vorlacue::testing::TempTree tree;
    const std::string name = tree.path("caf\xE9.asx");
    EntryStore entries;
    entries.push_back(u"Zebra\t/m/z.mp3");
    entries.push_back(u"Ant\t/m/a.mp3");
    const Result<Saved> saved = savePlaylist(FilePath::fromBytes(name), entries, replaceAtOnce);
    ASSERT_TRUE(saved.ok()) << saved.failure().reason;
    EXPECT_EQ(readFile(name),
              "<ASX VERSION=\"3.0\">\n<entry>\n<title>Zebra</title>\n<ref href=\"file:///m/z.mp3\" "
              "/>\n</entry>\n<entry>\n<title>Ant</title>\n<ref href=\"file:///m/a.mp3\" "
              "/>\n</entry>\n</ASX>");
    Result<EntryStore> opened = openPlaylist(FilePath::fromBytes(name));
    ASSERT_TRUE(opened.ok()) << opened.failure().reason;
    ASSERT_EQ(opened.value().size(), 2u);
    EXPECT_EQ(opened.value().at(0), u"Zebra\t/m/z.mp3");
    EXPECT_EQ(opened.value().at(1), u"Ant\t/m/a.mp3");

    const Result<EntryStore> missing = openPlaylist(FilePath::fromBytes(tree.path("missing.asx")));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.failure().kind, FailureKind::Unreadable);
    EXPECT_FALSE(missing.failure().reason.empty());
}

// What Append refuses, each with the reason the user reads.
TEST(Document, AppendSaysWhyAFileGivesNothing) {
    const vorlacue::testing::TempTree tree;
    struct Case {
        std::string name, bytes;
        FailureKind kind;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"notes.txt", "just some words\n", FailureKind::NotAPlaylist,
         "It is not a playlist of a kind this program reads (ASX, M3U, M3U8, PLS or XSPF)"},
        {"empty.m3u", "#EXTM3U\n", FailureKind::NotAPlaylist, "It holds no entries"},
        {"nowhere.m3u", "#EXTM3U\n\n", FailureKind::NotAPlaylist, "It holds no entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(tree.path(c.name), c.bytes);
        const Result<Appended> appended =
            readPlaylistToAppend(FilePath::fromBytes(tree.path(c.name)));
        ASSERT_FALSE(appended.ok());
        EXPECT_EQ(appended.failure().kind, c.kind);
        EXPECT_EQ(appended.failure().reason, c.reason);
    }
    writeFile(tree.path("list.m3u"), "#EXTM3U\n#EXTINF:-1,Song\n/m/a.mp3\nfile:\n");
    Result<Appended> appended = readPlaylistToAppend(FilePath::fromBytes(tree.path("list.m3u")));
    ASSERT_TRUE(appended.ok()) << appended.failure().reason;
    ASSERT_EQ(appended.value().entries.size(), 1u);
    EXPECT_EQ(appended.value().entries.at(0), u"Song\t/m/a.mp3");
}

// Export adds the chosen type's extension to a bare name and keeps a name's own; a cancelled
// write is a failure of its own kind, with nothing to say.
TEST(Document, ExportTakesTheNamesFormatOrTheChosenTypes) {
    FilePath bare = FilePath::fromText(u"/out/list");
    EXPECT_EQ(exportFormatFor(bare, 2).name, "M3U8");
    EXPECT_EQ(bare.bytes(), "/out/list.m3u8");
    FilePath named = FilePath::fromText(u"/out/list.XSPF");
    EXPECT_EQ(exportFormatFor(named, 2).name, "XSPF");
    EXPECT_EQ(named.bytes(), "/out/list.XSPF");

    EntryStore entries;
    entries.push_back(u"Song\t/m/a.mp3");
    const auto cancel = [](const FilePath&, const FileContent&, std::string&) {
        return WriteEnd::Cancelled;
    };
    const Result<Exported> cancelled = exportPlaylist(
        FilePath::fromText(u"/out/list.m3u8"), entries, exportFormatFor(bare, 2), {}, cancel);
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.failure().kind, FailureKind::Cancelled);
}
