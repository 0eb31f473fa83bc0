// Save killed at any moment. The real program, in the driver, saves a 100,000-entry playlist
// over the one on the disk and is killed (SIGKILL, which nothing can catch) at a moment taken
// from the save's own progress, not from a clock: when the bytes it has written reach a size
// drawn from zero to a little beyond all it writes. After every kill the file must be the old
// one or the complete new one, byte for byte, and the folder may hold nothing else but a
// temporary file of the save that was cut short, under a name of its own.
//
// A file with a second name (a hard link) is replaced in place instead, its old bytes first
// copied to a backup beside it: there a kill may leave the file cut short, but then the
// backup holds the complete old playlist.
//
// VORLACUE_SAVE_KILLS sets the number of kills (30 by default; the long run uses 200).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    // What the process had written (/proc/PID/io) when it was told to save.
    long long writtenBefore = 0;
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
    save.writtenBefore = bytesWritten(save.child->pid());
    save.child->send("\n");
    return save;
}

bool isBackupOf(const std::string& name, const std::string& target) {
    const std::string start = "." + target + ".";
    const std::string end = ".vorlacue-backup";
    return name.size() > start.size() + end.size() && name.rfind(start, 0) == 0 &&
           name.compare(name.size() - end.size(), end.size(), end) == 0;
}

void killAtAnyMoment(bool inPlace) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    const std::string a = tree.path("a.asx");
    const std::string b = tree.path("b.asx");
    const std::string target = tree.path("playlist.asx");
    const std::string fullA = tree.path("full-a.asx");
    const std::string fullB = tree.path("full-b.asx");
    ASSERT_TRUE(writeFile(a, playlistBytes(musicEntries(100000, 1))));
    ASSERT_TRUE(writeFile(b, playlistBytes(musicEntries(100000, 2))));

    // What a save that is never interrupted writes for each.
    for (const auto& [source, full] : {std::pair{a, fullA}, std::pair{b, fullB}}) {
        Save save = startSave(source, full);
        EXPECT_EQ(save.child->wait(60s).exitCode, 0);
    }
    const std::string bytesA = readFile(fullA);
    const std::string bytesB = readFile(fullB);
    ASSERT_GT(bytesA.size(), 1000000u);
    ASSERT_NE(bytesA, bytesB);
    std::set<std::string> known = {"a.asx", "b.asx", "playlist.asx", "full-a.asx", "full-b.asx"};

    ASSERT_TRUE(writeFile(target, bytesA));
    if (inPlace) {
        ASSERT_EQ(::link(target.c_str(), tree.path("second name.asx").c_str()), 0);
        known.insert("second name.asx");
    }
    bool holdsA = true;
    std::mt19937 random(12345);
    // In place, a save writes the old bytes to the backup and then the new ones.
    const long long whole = static_cast<long long>(bytesA.size()) * (inPlace ? 2 : 1);
    std::uniform_int_distribution<long long> moment(0, whole + whole / 10);
    const int wanted = killsWanted();
    int killed = 0;
    int cutShort = 0;
    int leftOver = 0;
    int fromBackup = 0;
    for (int attempt = 0; killed < wanted && attempt < 3 * wanted; ++attempt) {
        const long long at = moment(random);
        Save save = startSave(holdsA ? b : a, target);
        const pid_t pid = save.child->pid();
        for (const auto until = std::chrono::steady_clock::now() + 60s;
             std::chrono::steady_clock::now() < until;) {
            const long long written = bytesWritten(pid);
            std::string line;
            if (written < 0 || written - save.writtenBefore >= at ||
                (save.child->readLine(line, 0ms) && line.rfind("result", 0) == 0)) {
                break;
            }
        }
        save.child->kill(SIGKILL);
        const ChildResult result = save.child->wait(60s);
        if (result.signal == SIGKILL) {
            ++killed;
        }

        const std::string& before = holdsA ? bytesA : bytesB;
        const std::string& after = holdsA ? bytesB : bytesA;
        std::string now = readFile(target);
        // A file cut short in place is recovered from its backup, as its user would.
        std::string backup;
        for (const std::string& name : strays(tree.root(), known)) {
            ASSERT_TRUE(isTemporaryOf(name, "playlist.asx") ||
                        (inPlace && isBackupOf(name, "playlist.asx")))
                << name << " after kill " << killed;
            if (isBackupOf(name, "playlist.asx")) {
                backup = readFile(tree.path(name));
            }
            ++leftOver;
            fs::remove(tree.path(name));
        }
        if (now != before && now != after) {
            ASSERT_TRUE(inPlace && backup == before)
                << "after kill " << killed << " the file is neither: " << now.size()
                << " bytes, and no backup holds the old one";
            ASSERT_TRUE(writeFile(target, before));
            now = before;
            ++fromBackup;
        }
        if (now == after) {
            holdsA = !holdsA;
        } else {
            ++cutShort;
        }
    }
    EXPECT_EQ(killed, wanted);
    ::testing::Test::RecordProperty("kills", killed);
    ::testing::Test::RecordProperty("cut_short", cutShort);
    std::printf(
        "%d kills, %d before the new file was in place, %d leaving a file behind, %d "
        "with the file cut short and its backup whole\n",
        killed, cutShort, leftOver, fromBackup);

    // A save that runs to its end leaves nothing but the file.
    Save save = startSave(holdsA ? b : a, target);
    EXPECT_EQ(save.child->wait(60s).exitCode, 0);
    EXPECT_TRUE(strays(tree.root(), known).empty());
    EXPECT_TRUE(readFile(target) == (holdsA ? bytesB : bytesA));
    if (inPlace) {
        EXPECT_TRUE(readFile(tree.path("second name.asx")) == readFile(target));
    }
}

TEST(SaveCrash, KilledAtAnyMomentLeavesTheOldFileOrTheNewOneWhole) {
    killAtAnyMoment(false);
}

TEST(SaveCrash, KilledAtAnyMomentInPlaceLeavesTheFileOrItsBackupWhole) {
    killAtAnyMoment(true);
}

}  // namespace
}  // namespace vorlacue::testing
