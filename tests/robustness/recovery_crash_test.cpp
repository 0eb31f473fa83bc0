// The window killed while it keeps an unsaved list for the next start. The real window, in
// the driver, loads a 100,000-entry playlist, adds an entry and is closed; it is killed
// (SIGKILL) at moments taken from how its temporary file grew in a run left to finish
// (watched through the descriptors the process holds, since the file may have no name while
// it is written): as the file appears, at sizes spread over its whole growth, when it is
// complete but not yet in place, and once it has replaced the recovery file. After every kill the
// recovery file must be the earlier one or the new one, byte for byte, and the next start must
// restore its list without a word.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "child_process.h"
#include "playlists.h"
#include "temp_tree.h"

namespace vorlacue::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The size of the file other than the recovery file itself that the child holds open in
// the folder: the temporary file a write is going through, named or not yet (an unnamed
// one shows in /proc as the folder's path, a number and "(deleted)"). -1 when there is none.
long long temporarySize(pid_t child, const fs::path& folder) {
    const std::string inside = folder.string() + "/";
    const std::string recovery = (folder / "recovery").string();
    long long size = -1;
    std::error_code error;
    const fs::path fds = fs::path("/proc") / std::to_string(child) / "fd";
    for (const fs::directory_entry& e : fs::directory_iterator(fds, error)) {
        char target[4096];
        const ssize_t n = ::readlink(e.path().c_str(), target, sizeof target - 1);
        if (n <= 0) {
            continue;
        }
        const std::string name(target, static_cast<std::size_t>(n));
        struct stat st {};
        if (name.rfind(inside, 0) == 0 && name != recovery && ::stat(e.path().c_str(), &st) == 0 &&
            S_ISREG(st.st_mode)) {
            size = std::max<long long>(size, st.st_size);
        }
    }
    return size;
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

ino_t recoveryInode(const fs::path& folder) {
    struct stat st {};
    return ::lstat((folder / "recovery").c_str(), &st) == 0 ? st.st_ino : 0;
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

    // Runs left to finish: what each leaves, and the sizes its temporary file passed through.
    std::set<long long> growth;
    std::string bytesA, bytesB;
    for (const auto& [source, kept] : {std::pair{a, &bytesA}, std::pair{b, &bytesB}}) {
        std::unique_ptr<ChildProcess> child = readyToClose(source, state);
        child->send("\n");
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        std::string line;
        while (std::chrono::steady_clock::now() < deadline) {
            if (const long long size = temporarySize(child->pid(), folder); size >= 0) {
                growth.insert(size);
            }
            if (child->readLine(line, 0ms) && line.rfind("closed", 0) == 0) {
                break;
            }
            // Often enough to see each piece arrive, seldom enough to leave the writer a core.
            std::this_thread::sleep_for(100us);
        }
        EXPECT_EQ(line, "closed 1");
        EXPECT_EQ(child->wait(60s).exitCode, 0);
        *kept = readFile((folder / "recovery").string());
        EXPECT_EQ(strays(folder), std::vector<std::string>{}) << "a finished write leaves nothing";
    }
    ASSERT_GT(bytesA.size(), 1000000u);
    ASSERT_NE(bytesA, bytesB);
    ASSERT_GE(growth.size(), 3u) << "the temporary file was never seen growing";
    EXPECT_EQ(static_cast<std::size_t>(*growth.rbegin()), std::max(bytesA.size(), bytesB.size()));

    // Moments to kill at, as parts of the file being written: as it first appeared, eight
    // spread over its growth, complete; -1 stands for the moment it has taken the recovery
    // file's place.
    std::vector<double> moments = {static_cast<double>(*growth.begin()) /
                                   static_cast<double>(*growth.rbegin())};
    for (int i = 1; i <= 8; ++i) {
        moments.push_back(i / 9.0);
    }
    moments.push_back(1.0);
    moments.push_back(-1);

    bool holdsA = false;  // B closed last
    int cutShort = 0;
    for (std::size_t round = 0; round < 2 * moments.size(); ++round) {
        const double moment = moments[round % moments.size()];
        SCOPED_TRACE("kill at " + std::to_string(moment));
        std::unique_ptr<ChildProcess> child = readyToClose(holdsA ? b : a, state);
        const double size = static_cast<double>((holdsA ? bytesB : bytesA).size());
        const ino_t before = recoveryInode(folder);
        child->send("\n");
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Past every moment once the new file is in place.
            if (recoveryInode(folder) != before ||
                (moment >= 0 &&
                 static_cast<double>(temporarySize(child->pid(), folder)) >= moment * size)) {
                break;
            }
            std::this_thread::sleep_for(100us);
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
        }
        if (round < moments.size()) {
            // The next start restores it: the loaded list and the entry added to it.
            const auto [entries, messages] = restored(state);
            EXPECT_EQ(entries, 100001);
            EXPECT_EQ(messages, "");
        }
    }
    // The moments before the new file was in place cut the write short.
    EXPECT_GE(cutShort, 2);
    std::printf("%zu kills, %d before the new recovery file was in place\n", 2 * moments.size(),
                cutShort);
}

}  // namespace
}  // namespace vorlacue::testing
