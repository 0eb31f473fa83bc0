// The program's command line, through the real binary in a child process: the options that
// only report need neither a window nor a display, and a mistake ends with status 2.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_tree.h"

namespace vorlacue::testing {
namespace {

using namespace std::chrono_literals;

struct ProgramRun {
    ChildResult child;
    std::string err;
};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the program with these arguments and no display of any kind, its standard error kept
// apart from its standard output.
ProgramRun runProgram(const TempTree& tree, const std::vector<std::string>& arguments) {
    const std::string err = tree.path("stderr");
    std::vector<std::string> argv = {"/bin/sh",
                                     "-c",
                                     "err=$1; shift; exec env -u DISPLAY -u WAYLAND_DISPLAY -u "
                                     "QT_QPA_PLATFORM \"$@\" 2>\"$err\"",
                                     "sh",
                                     err,
                                     VORLACUE_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProgramRun run{runChild(argv, 30s), {}};
    run.err = readAll(err);
    return run;
}

TEST(CommandLine, HelpAndVersionReportWithoutADisplay) {
    const TempTree tree;
    ASSERT_TRUE(tree.ok());
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        // Whatever follows, help is all that happens.
        const ProgramRun run = runProgram(tree, {help, "list.asx", "--bogus"});
        EXPECT_EQ(run.child.exitCode, 0) << run.err;
        EXPECT_EQ(run.child.output.rfind("Usage: ", 0), 0u) << run.child.output;
        EXPECT_NE(run.child.output.find("--version"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
    const ProgramRun run = runProgram(tree, {"--version"});
    EXPECT_EQ(run.child.exitCode, 0) << run.err;
    EXPECT_EQ(run.child.output, "vorlacue " VORLACUE_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

TEST(CommandLine, AMistakeIsNamedOnStandardErrorWithStatus2) {
    const TempTree tree;
    ASSERT_TRUE(tree.ok());
    const struct {
        std::vector<std::string> arguments;
        std::string named;
    } cases[] = {
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"-x.asx"}, "unrecognized option '-x.asx'"},
        {{"list.asx", "--helpme"}, "unrecognized option '--helpme'"},
        {{"--reverse=yes"}, "unrecognized option '--reverse=yes'"},
        // Qt's own option, but its value is missing.
        {{"-platform"}, "option '-platform' needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const ProgramRun run = runProgram(tree, c.arguments);
        EXPECT_EQ(run.child.exitCode, 2) << run.err;
        EXPECT_EQ(run.child.output, "");
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    }
}

// "--" ends the options: a playlist whose name starts with "-" opens. The program is seen to
// open the file through inotify, the way any outsider would see it.
TEST(CommandLine, DoubleDashEndsTheOptions) {
    const TempTree tree;
    ASSERT_TRUE(tree.ok());
    const std::string list = tree.path("-x.asx");
    std::ofstream(list) << "<ASX VERSION=\"3.0\">\n</ASX>\n";
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, list.c_str(), IN_OPEN), 0);

    // The program runs in the tree, so the name is as a user types it.
    const std::vector<std::string> argv = {
        "/bin/sh",   "-c",           "cd \"$1\" && shift && exec \"$@\"", "sh",
        tree.root(), "/usr/bin/env", "QT_QPA_PLATFORM=offscreen",         VORLACUE_PROGRAM,
        "--",        "-x.asx"};
    ChildProcess child(argv);
    pollfd p{watch, POLLIN, 0};
    const bool opened = poll(&p, 1, 20000) == 1;
    child.kill(SIGTERM);
    const ChildResult result = child.wait(10s);
    close(watch);
    EXPECT_TRUE(opened) << "the program did not open -x.asx; it said:\n" << result.output;
    EXPECT_NE(result.exitCode, 2) << result.output;
}

// --export and --copy-to do their work with no display and no window: 0 when every entry
// made it, 1 when some were left out, 2 for a mistake in the options, 3 when the work failed.
// A name on the command line reaches the disk as the bytes it is, a CR LF and a byte that is
// not UTF-8 in it kept as they are.
TEST(CommandLine, ExportNamesItsFilesByTheirBytes) {
    const TempTree tree;
    ASSERT_TRUE(tree.ok());
    const std::string list = tree.path("list\r\n\xff.m3u8");
    std::ofstream(list) << "#EXTM3U\n/music/one.mp3\n";
    const std::string out = tree.path("out\r\n\xe9.m3u8");
    const ProgramRun run = runProgram(tree, {"--export", out, list});
    EXPECT_EQ(run.child.exitCode, 1) << run.err;  // one.mp3 is missing, and said so
    EXPECT_EQ(readAll(out), "#EXTM3U\n/music/one.mp3\n") << run.err;
}

TEST(CommandLine, ExportAndCopyToWorkWithoutAWindow) {
    const TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.folder("music/A:lbum") && tree.folder("stick"));
    std::ofstream(tree.path("music/A:lbum/one.mp3")) << "one";
    std::ofstream(tree.path("music/two.mp3")) << "two";
    const std::string whole = tree.path("whole.m3u8");
    std::ofstream(whole) << "#EXTM3U\n"
                         << tree.path("music/A:lbum/one.mp3") << "\n"
                         << "music/two.mp3\n";
    const std::string gaps = tree.path("gaps.m3u8");
    std::ofstream(gaps) << "#EXTM3U\nmusic/two.mp3\nmusic/gone.mp3\n";

    ProgramRun run = runProgram(tree, {"--export", tree.path("out.xspf"), whole});
    EXPECT_EQ(run.child.exitCode, 0) << run.err;
    EXPECT_NE(readAll(tree.path("out.xspf")).find("two.mp3</location>"), std::string::npos);
    run = runProgram(tree, {"--paths", "replace:" + tree.path("music") + "=/media/stick",
                            "--export", tree.path("out.m3u8"), gaps});
    EXPECT_EQ(run.child.exitCode, 1) << run.err;
    EXPECT_EQ(readAll(tree.path("out.m3u8")),
              "#EXTM3U\n/media/stick/two.mp3\n/media/stick/gone.mp3\n");
    EXPECT_NE(run.err.find("missing: " + tree.path("music/gone.mp3")), std::string::npos)
        << run.err;

    run = runProgram(
        tree, {"--copy-to", tree.path("stick"), "--profile", "Car stereo (M3U, \\, CRLF)", whole});
    EXPECT_EQ(run.child.exitCode, 0) << run.err;
    // No terminal, so no progress; the report is the output.
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.child.output.find("A:lbum/one.mp3 -> A_lbum/one.mp3"), std::string::npos)
        << run.child.output;
    EXPECT_EQ(readAll(tree.path("stick/whole.m3u")), "#EXTM3U\r\nA_lbum\\one.mp3\r\ntwo.mp3\r\n");
    EXPECT_EQ(readAll(tree.path("stick/A_lbum/one.mp3")), "one");
    run = runProgram(tree, {"--copy-to", tree.path("stick"), "--layout", "flat", gaps});
    EXPECT_EQ(run.child.exitCode, 1) << run.err;
    EXPECT_EQ(readAll(tree.path("stick/001 - two.mp3")), "two");
    EXPECT_NE(run.child.output.find("gone.mp3: No such file"), std::string::npos)
        << run.child.output;

    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string named;
    } cases[] = {
        {{"--export", tree.path("out.m3u8")}, 2, "--export needs one playlist file"},
        {{"--export", tree.path("out.txt"), whole}, 2, "no extension Export writes"},
        {{"--paths", "relative", whole}, 2, "--paths goes with --export"},
        {{"--export", tree.path("o.m3u8"), "--paths", "sideways", whole}, 2, "--paths takes"},
        {{"--copy-to", tree.path("stick"), "--profile", "Nobody's", whole},
         2,
         "there is no profile called 'Nobody's'"},
        {{"--copy-to", tree.path("stick"), "--export", tree.path("o.m3u8"), whole},
         2,
         "cannot be given together"},
        {{"--copy-to", tree.path("nowhere"), whole}, 3, "cannot be opened"},
        {{"--export", tree.path("o.m3u8"), tree.path("none.m3u8")}, 3, "cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        run = runProgram(tree, c.arguments);
        EXPECT_EQ(run.child.exitCode, c.status) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::ifstream(tree.path("o.m3u8")).good());
}

// On a terminal, --copy-to tells its progress on standard error as it goes; script(1) gives
// it one, as a user's shell would.
TEST(CommandLine, CopyToShowsProgressOnATerminal) {
    const TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.folder("music") && tree.folder("stick"));
    std::ofstream(tree.path("music/one.mp3")) << std::string(100000, 'x');
    const std::string list = tree.path("list.m3u8");
    std::ofstream(list) << "#EXTM3U\n" << tree.path("music/one.mp3") << "\n";
    if (::access("/usr/bin/script", X_OK) != 0) {
        GTEST_FAIL() << "script(1) is needed (bsdutils)";
    }
    const ChildResult run = runChild({"/usr/bin/script", "-qec",
                                      std::string("'") + VORLACUE_PROGRAM + "' --copy-to '" +
                                          tree.path("stick") + "' '" + list + "'",
                                      "/dev/null"},
                                     30s);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("copying, 100%, 1 of 1 files"), std::string::npos) << run.output;
    EXPECT_EQ(readAll(tree.path("stick/one.mp3")).size(), 100000u);
}

}  // namespace
}  // namespace vorlacue::testing
