// Save killed at any moment. The real program, in the driver, saves a 100,000-entry playlist
// over the one on the disk and is killed (SIGKILL, which nothing can catch) at a moment taken
// from the save's own progress: when its temporary file has grown to a size drawn from zero
// to the whole new file, or once that file is complete and closed. After every kill the file
// must be the old one or the complete new one, byte for byte, and the folder may hold nothing
// else but a temporary file of the save that was cut short, under a name of its own.
//
// VORLACUE_SAVE_KILLS sets the number of kills (30 by default; the long run uses 200).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "child_process.h"
#include "playlists.h"
#include "save_watch.h"
#include "temp_tree.h"

namespace vorlacue::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

int killsWanted() {
    const char* value = std::getenv("VORLACUE_SAVE_KILLS");
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : 30;
}

struct Save {
    std::unique_ptr<ChildProcess> child;
    std::chrono::steady_clock::time_point started;
};

// Starts the driver on source and lets it load; once it is ready, tells it to save.
Save startSave(const std::string& source, const std::string& target) {
    Save save;
    save.child = std::make_unique<ChildProcess>(
        std::vector<std::string>{VORLACUE_DRIVER, "save", source, target});
    std::string line;
    while (save.child->readLine(line, 60s) && line != "ready") {
    }
    EXPECT_EQ(line, "ready");
    save.started = std::chrono::steady_clock::now();
    save.child->send("\n");
    return save;
}

TEST(SaveCrash, KilledAtAnyMomentLeavesTheOldFileOrTheNewOneWhole) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    const std::string a = tree.path("a.asx");
    const std::string b = tree.path("b.asx");
    const std::string target = tree.path("playlist.asx");
    const std::string fullA = tree.path("full-a.asx");
    const std::string fullB = tree.path("full-b.asx");
    ASSERT_TRUE(writeFile(a, playlistBytes(musicEntries(100000, 1))));
    ASSERT_TRUE(writeFile(b, playlistBytes(musicEntries(100000, 2))));

    // What a save that is never interrupted writes for each, and how long it takes.
    std::chrono::steady_clock::duration longest{};
    for (const auto& [source, full] : {std::pair{a, fullA}, std::pair{b, fullB}}) {
        Save save = startSave(source, full);
        std::string line;
        while (save.child->readLine(line, 60s) && line.rfind("result", 0) != 0) {
        }
        longest = std::max(longest, std::chrono::steady_clock::now() - save.started);
        EXPECT_EQ(line, "result 1");
        save.child->wait(60s);
    }
    const std::string bytesA = readFile(fullA);
    const std::string bytesB = readFile(fullB);
    ASSERT_GT(bytesA.size(), 1000000u);
    ASSERT_NE(bytesA, bytesB);
    const std::set<std::string> known = {"a.asx", "b.asx", "playlist.asx", "full-a.asx",
                                         "full-b.asx"};

    ASSERT_TRUE(writeFile(target, bytesA));
    bool holdsA = true;
    std::mt19937 random(12345);
    // A size the temporary file must reach before the kill; one beyond the whole file means
    // once the complete file is closed, as it is renamed into place.
    std::uniform_int_distribution<long long> moment(
        0, static_cast<long long>(bytesA.size() + bytesA.size() / 10));
    const int wanted = killsWanted();
    int killed = 0;
    int cutShort = 0;
    int leftOver = 0;
    for (int attempt = 0; killed < wanted && attempt < 3 * wanted; ++attempt) {
        const long long at = moment(random);
        Save save = startSave(holdsA ? b : a, target);
        const pid_t pid = save.child->pid();
        bool seen = false;
        for (const auto until = std::chrono::steady_clock::now() + 60s;
             std::chrono::steady_clock::now() < until;) {
            const long long size = temporaryFileSize(pid, tree.root());
            if (size >= at || (seen && size < 0)) {
                break;
            }
            seen = seen || size >= 0;
        }
        save.child->kill(SIGKILL);
        const ChildResult result = save.child->wait(60s);
        if (result.signal == SIGKILL) {
            ++killed;
        }

        const std::string now = readFile(target);
        const std::string& before = holdsA ? bytesA : bytesB;
        const std::string& after = holdsA ? bytesB : bytesA;
        ASSERT_TRUE(now == before || now == after)
            << "after kill " << killed << " the file is neither: " << now.size() << " bytes";
        if (now == after) {
            holdsA = !holdsA;
        } else {
            ++cutShort;
        }

        // The only file a kill may leave is the save's own temporary file beside the target,
        // named between its last byte and its rename.
        for (const std::string& name : strays(tree.root(), known)) {
            ASSERT_TRUE(isTemporaryOf(name, "playlist.asx")) << name << " after kill " << killed;
            ++leftOver;
            std::filesystem::remove(tree.path(name));
        }
    }
    EXPECT_EQ(killed, wanted);
    RecordProperty("kills", killed);
    RecordProperty("cut_short", cutShort);
    std::printf("%d kills, %d before the new file was in place, %d leaving a temporary file\n",
                killed, cutShort, leftOver);

    // A save that runs to its end leaves nothing but the file.
    Save save = startSave(holdsA ? b : a, target);
    EXPECT_EQ(save.child->wait(60s).exitCode, 0);
    EXPECT_TRUE(strays(tree.root(), known).empty());
    EXPECT_EQ(readFile(target), holdsA ? bytesB : bytesA);
}

}  // namespace
}  // namespace vorlacue::testing
