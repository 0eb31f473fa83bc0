// vorlacue --find-moved through the real binary in a child process with no display: what a
// script sees on its standard output, in its exit status and in the file written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/text/text_codec.h"
#include "child_process.h"
#include "playlists.h"
#include "temp_tree.h"

namespace vorlacue::testing {
namespace {

using namespace std::chrono_literals;

// Each test lays out a temporary tree, writes a playlist into it, runs the program there and
// compares the run's exit status, output text and written files with exact expectations. The
// tree's moved files and the list's old paths come from one fixture, so the expected lines are
// built from the same strings the playlist was. The fixture has to exist before the list is
// written, and the list before the program starts. Standard output and standard error are kept
// apart, since the first is checked as a whole and the second only for a phrase.
struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The program with these arguments, in the tree, with no display of any kind.
CommandRun runInTree(const TempTree& tree, const std::vector<std::string>& arguments) {
    // After -c and the script, "sh" becomes $0 and the root $1; shift then drops the root, so "$@"
    // is the program and its arguments, with names holding spaces intact. The cd makes relative
    // arguments, and the file named stderr, land in the tree. exec replaces the shell, so the exit
    // status is the program's own.
    std::vector<std::string> argv = {"/bin/sh",
                                     "-c",
                                     "cd \"$1\" && shift && exec env -u DISPLAY -u WAYLAND_DISPLAY "
                                     "-u QT_QPA_PLATFORM \"$@\" 2>stderr",
                                     "sh",
                                     tree.root(),
                                     VORLACUE_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ChildResult child = runChild(argv, 60s);
    return {child.exitCode, child.output, readFile(tree.path("stderr"))};
}

// True for a folder as well as a file; whatever makes stat fail counts as absent.
bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// A library moved from old/ to new/: one file as it was, one converted to Opus, one renamed in
// case, one gone; and a playlist of each that still names old/.
struct Moved {
    explicit Moved(const TempTree& tree) {
        // The chain stops at the first file that cannot be made and leaves made false, so a test
        // must assert it before relying on paths.
        made = tree.folder("new/Music/Art/Album") &&
               tree.file("new/Music/Art/Album/01 - One.flac") &&
               tree.file("new/Music/Art/Album/02 - Two.opus") &&
               tree.file("new/Music/Art/Album/03 - THREE.flac") &&
               tree.file("new/Music/Art/Album/05 - Five.flac");
        const std::string old = tree.root() + "old/Music/Art/Album/";
        // The order matters: paths[0] is entry 1 in the program's output. The first four name
        // old/, which is never created here, while the fifth already names its file under new/ and
        // needs no repair.
        paths = {old + "01 - One.flac", old + "02 - Two.flac", old + "03 - Three.flac",
                 old + "04 - Gone.flac", tree.root() + "new/Music/Art/Album/05 - Five.flac"};
    }
    bool made = false;
    std::vector<std::string> paths;
};

// One bare path a line, with no title lines.
std::string m3u(const std::vector<std::string>& paths) {
    std::string bytes = "#EXTM3U\n";
    for (const std::string& path : paths) {
        bytes += path + "\n";
    }
    return bytes;
}

TEST(FindMovedCommand, RepairsAPlaylistAndSaysWhatIsLeftMissing) {
    const TempTree tree;
    ASSERT_TRUE(tree.ok());
    const Moved moved(tree);
    ASSERT_TRUE(moved.made);
    ASSERT_TRUE(writeFile(tree.path("list.m3u8"), m3u(moved.paths)));
    const CommandRun run =
        runInTree(tree, {"--find-moved", "new", "--output", "fixed.m3u8", "list.m3u8"});
    // One entry stays missing, so the status is 1 although three others were repaired.
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string now = tree.root() + "new/Music/Art/Album/";
    // Fields are split by tabs and entries count from 1. A missing line ends after the old path,
    // and entry 5, already in place, gets no line.
    const std::string expected =
        "changed\t1\t" + moved.paths[0] + "\t" + now +
        "01 - One.flac\tsame name under the same folders\n" + "changed\t2\t" + moved.paths[1] +
        "\t" + now + "02 - Two.opus\tsame name, another audio type\n" + "changed\t3\t" +
        moved.paths[2] + "\t" + now +
        "03 - THREE.flac\tsame name, case or accents written differently\n" + "missing\t4\t" +
        moved.paths[3] + "\n";
    EXPECT_EQ(run.out, expected);
    const std::string written = readFile(tree.path("fixed.m3u8"));
    for (const char* name :
         {"01 - One.flac", "02 - Two.opus", "03 - THREE.flac", "05 - Five.flac"}) {
        EXPECT_NE(written.find(now + name), std::string::npos) << name << " in\n" << written;
    }
    // The entry nobody could find keeps its old path in the new list instead of being dropped.
    EXPECT_NE(written.find(moved.paths[3]), std::string::npos) << written;

    // With the gone entry out of the list, nothing is left missing; the program's own format
    // is read and written by its own rules.
    std::vector<std::u16string> entries;
    for (std::size_t i = 0; i < moved.paths.size(); ++i) {
        // Index 3 is the gone file, entry 4 above.
        if (i != 3) {
            entries.push_back(u"t\t" + decodeText(moved.paths[i]));
        }
    }
    ASSERT_TRUE(writeFile(tree.path("list.asx"), playlistBytes(entries)));
    const CommandRun own =
        runInTree(tree, {"--find-moved", tree.path("new/"), "--output", "fixed.asx", "list.asx"});
    EXPECT_EQ(own.status, 0) << own.err;
    // Four entries but three lines: the one already under new/ is not reported.
    EXPECT_EQ(std::count(own.out.begin(), own.out.end(), '\n'), 3) << own.out;
    std::vector<std::u16string> repaired;
    for (const char* name :
         {"01 - One.flac", "02 - Two.opus", "03 - THREE.flac", "05 - Five.flac"}) {
        repaired.push_back(u"t\t" + decodeText(now + name));
    }
    // Compared byte for byte, so order, titles and layout must hold too.
    EXPECT_EQ(readFile(tree.path("fixed.asx")), playlistBytes(repaired));
}

TEST(FindMovedCommand, AMistakeEndsWithStatus2AndAFailureWith3WritingNothing) {
    const TempTree tree;
    ASSERT_TRUE(tree.ok());
    const Moved moved(tree);
    ASSERT_TRUE(moved.made);
    ASSERT_TRUE(writeFile(tree.path("list.m3u8"), m3u(moved.paths)));
    // The explicit length keeps the three NUL bytes; from the literal alone the string would be
    // empty.
    ASSERT_TRUE(writeFile(tree.path("junk.m3u8"), std::string("\0\0\0", 3)));
    const struct {
        std::vector<std::string> arguments;
        std::string said;
        // Rows that give no status expect 2, a mistake in the command; the failures name 3
        // themselves.
        int status = 2;
    } cases[] = {
        {{"--find-moved", "--output", "o.m3u8", "list.m3u8"}, "'--find-moved' needs a folder"},
        {{"--find-moved", "new", "list.m3u8"}, "--find-moved needs --output OUT"},
        {{"--find-moved", "new", "--output"}, "option '--output' needs a value"},
        {{"--find-moved", "new", "--output", "o.m3u8"}, "repairs one playlist file"},
        {{"--find-moved", "new", "--output", "o.m3u8", "list.m3u8", "list.m3u8"},
         "repairs one playlist file"},
        {{"--output", "o.m3u8", "list.m3u8"}, "--output goes with --find-moved"},
        {{"--find-moved", "new", "--output", "o.pls", "list.m3u8"}, "names no format"},
        {{"--find-moved", "nowhere", "--output", "o.m3u8", "list.m3u8"},
         "nowhere: It is not a folder"},
        {{"--find-moved", "list.m3u8", "--output", "o.m3u8", "list.m3u8"}, "It is not a folder"},
        {{"--find-moved", "new", "--output", "o.m3u8", "absent.m3u8"}, "absent.m3u8: ", 3},
        {{"--find-moved", "new", "--output", "o.m3u8", "junk.m3u8"}, "junk.m3u8: ", 3},
        {{"--find-moved", "new", "--output", "no/such/folder/o.m3u8", "list.m3u8"}, "o.m3u8: ", 3},
    };
    // All rows share one tree, so an output file left by one row would fail the later ones too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        const CommandRun run = runInTree(tree, c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_FALSE(exists(tree.path("o.m3u8")));
        EXPECT_FALSE(exists(tree.path("o.pls")));
    }
    // The source list is unchanged after every row, including the one that passes it as the
    // folder.
    EXPECT_EQ(readFile(tree.path("list.m3u8")), m3u(moved.paths));
}

}  // namespace
}  // namespace vorlacue::testing
