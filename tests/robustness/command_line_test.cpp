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

}  // namespace
}  // namespace vorlacue::testing
