// The window killed while it keeps an unsaved list for the next start. The real window, in
// the driver, loads a 100,000-entry playlist, adds an entry and is closed; it is killed
// (SIGKILL) at moments taken from the close's own progress, not from a clock or from what a
// look at the folder happened to catch: when the bytes it has written since it was told to
// close reach a part of the recovery file's size (right away, eight parts spread over the
// whole, all of it, which may still be short of its place), and once it reports the window
// closed. After every kill the recovery file must be the earlier one or the new one, byte for
// byte, and the next start must restore its list without a word.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "playlists.h"
#include "temp_tree.h"

namespace vorlacue::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Every byte the process has written so far, to any file or pipe (wchar in /proc/PID/io: a
// write to a tmpfs never reaches a disk, and so is not in write_bytes). -1 when it cannot be
// read.
long long bytesWritten(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") {
            return value;
        }
    }
    return -1;
}

// Names in the folder besides the recovery file: what a kill left there.
std::vector<std::string> strays(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, error)) {
        if (e.path().filename() != "recovery") {
            names.push_back(e.path().filename().string());
        }
    }
    return names;
}

// Starts a window on source that has added one entry; it closes on the next line sent.
std::unique_ptr<ChildProcess> readyToClose(const std::string& source, const std::string& state) {
    auto child = std::make_unique<ChildProcess>(
        std::vector<std::string>{VORLACUE_DRIVER, "close", source, "--state", state});
    std::string line;
    while (child->readLine(line, 60s) && line != "ready") {
    }
    EXPECT_EQ(line, "ready");
    return child;
}

// What the next start without a file restores: entry count and any message.
std::pair<long, std::string> restored(const std::string& state) {
    const ChildResult result = runChild({VORLACUE_DRIVER, "recover", "-", "--state", state}, 60s);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    long entries = -1;
    std::string messages;
    std::size_t at = 0;
    while (at < result.output.size()) {
        const std::size_t end = result.output.find('\n', at);
        const std::string line = result.output.substr(at, end - at);
        if (line.rfind("entries ", 0) == 0) {
            entries = std::stol(line.substr(8));
        } else if (line.rfind("message ", 0) == 0) {
            messages += line + "\n";
        }
        at = end == std::string::npos ? result.output.size() : end + 1;
    }
    return {entries, messages};
}

TEST(RecoveryCrash, KilledWhileKeepingTheListLeavesTheEarlierRecoveryOrTheNewOne) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    const std::string a = tree.path("a.asx");
    const std::string b = tree.path("b.asx");
    ASSERT_TRUE(writeFile(a, playlistBytes(musicEntries(100000, 1))));
    ASSERT_TRUE(writeFile(b, playlistBytes(musicEntries(100000, 2))));
    const std::string state = tree.path("state");
    const fs::path folder = fs::path(state) / "vorlacue";

    // Runs left to finish: what each leaves.
    std::string bytesA, bytesB;
    for (const auto& [source, kept] : {std::pair{a, &bytesA}, std::pair{b, &bytesB}}) {
        std::unique_ptr<ChildProcess> child = readyToClose(source, state);
        child->send("\n");
        std::string line;
        while (child->readLine(line, 60s) && line.rfind("closed", 0) != 0) {
        }
        EXPECT_EQ(line, "closed 1");
        EXPECT_EQ(child->wait(60s).exitCode, 0);
        *kept = readFile((folder / "recovery").string());
        EXPECT_EQ(strays(folder), std::vector<std::string>{}) << "a finished write leaves nothing";
    }
    ASSERT_GT(bytesA.size(), 1000000u);
    ASSERT_NE(bytesA, bytesB);

    // Moments to kill at, as parts of the new recovery file's bytes written: right away, eight
    // spread over the write, all of them; -1 stands for the moment the window says it closed,
    // by when the new file has taken the recovery file's place.
    std::vector<double> moments = {0};
    for (int i = 1; i <= 8; ++i) {
        moments.push_back(i / 9.0);
    }
    moments.push_back(1.0);
    moments.push_back(-1);

    bool holdsA = false;  // B closed last
    int cutShort = 0;
    // Kills that came once part of the new file was written and left the earlier one: proof
    // that the kills fell inside the write, not only before or after it.
    int insideTheWrite = 0;
    for (std::size_t round = 0; round < 2 * moments.size(); ++round) {
        const double moment = moments[round % moments.size()];
        SCOPED_TRACE("kill at " + std::to_string(moment));
        std::unique_ptr<ChildProcess> child = readyToClose(holdsA ? b : a, state);
        const double size = static_cast<double>((holdsA ? bytesB : bytesA).size());
        const long long before = bytesWritten(child->pid());
        ASSERT_GE(before, 0) << "cannot read what the window wrote from /proc";
        child->send("\n");
        // Whether the window was seen past its moment, with part of the new file written.
        bool reached = false;
        std::string line;
        if (moment < 0) {
            while (child->readLine(line, 60s) && line.rfind("closed", 0) != 0) {
            }
            EXPECT_EQ(line, "closed 1");
        } else {
            // The count only grows, so no moment can be missed; the window may have got
            // further by the time the kill lands, which the check below allows for.
            for (const auto until = std::chrono::steady_clock::now() + 60s;
                 std::chrono::steady_clock::now() < until;) {
                const long long written = bytesWritten(child->pid()) - before;
                if (written >= 0 && static_cast<double>(written) >= moment * size) {
                    reached = moment > 0;
                    break;
                }
                if (written < 0 || (child->readLine(line, 0ms) && line.rfind("closed", 0) == 0)) {
                    break;
                }
            }
        }
        child->kill(SIGKILL);
        child->wait(60s);

        const std::string now = readFile((folder / "recovery").string());
        const std::string& earlier = holdsA ? bytesA : bytesB;
        const std::string& later = holdsA ? bytesB : bytesA;
        ASSERT_TRUE(now == earlier || now == later)
            << "the recovery file is neither: " << now.size() << " bytes";
        if (now == later) {
            holdsA = !holdsA;
        } else {
            ++cutShort;
            insideTheWrite += reached ? 1 : 0;
        }
        if (round < moments.size()) {
            // The next start restores it: the loaded list and the entry added to it.
            const auto [entries, messages] = restored(state);
            EXPECT_EQ(entries, 100001);
            EXPECT_EQ(messages, "");
        }
    }
    // Right away, the write had not begun; and some of the moments inside it must have left
    // the earlier file, or the kills tested nothing.
    EXPECT_GE(cutShort, 2);
    EXPECT_GE(insideTheWrite, 2) << "no kill fell inside the write";
    std::printf(
        "%zu kills, %d before the new recovery file was in place, %d of them inside the "
        "write\n",
        2 * moments.size(), cutShort, insideTheWrite);
}

}  // namespace
}  // namespace vorlacue::testing
