// A file that another program holds locked, as the user meets it: a second user, who may only
// read the user's playlist, takes its lock in a process of his own, and the user's save waits
// for it. The save is answered as the window answers it, from another thread: cancelled, told
// to go on without the lock, or left to wait until the lock comes free.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "child_process.h"
#include "playlists.h"
#include "save_lock.h"
#include "sys/file_io.h"
#include "temp_tree.h"

namespace vorlacue::testing {
namespace {

using namespace std::chrono_literals;

const std::string kOld = "the old playlist\n";
const std::string kNew = "the new playlist, longer than the old one\n";

// Reads one line the child wrote to fd; empty at its end.
std::string readLine(int fd) {
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

enum class Answer { Cancel, WithoutLock, ReleaseTheLock, None };

struct Case {
    const char* name;
    Answer answer;
    // The file has a second name, so it can only be rewritten in place.
    bool hardLink;
    std::chrono::milliseconds giveUpAfter;  // 0: the wait has no bound
    const char* report;                     // what the save says, from its start
    bool replaced;
};

TEST(SaveLockedFile, TheWaitEndsAsItIsAnswered) {
    LockedFileSetup setup;
    SKIP_WITHOUT_LOCK_USERS(setup);
    const Case cases[] = {
        {"cancelled", Answer::Cancel, false, 0ms, "failed The save was cancelled", false},
        {"without the lock", Answer::WithoutLock, false, 0ms, "saved", true},
        {"the lock released", Answer::ReleaseTheLock, false, 0ms, "saved", true},
        {"without the lock, in place", Answer::WithoutLock, true, 0ms,
         "failed It can only be rewritten in place", false},
        {"given up by itself", Answer::None, false, 1000ms,
         "failed Another program kept it locked for 1 second", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = setup.aliceFile("list.asx", kOld);
        if (c.hardLink) {
            ASSERT_EQ(::link(path.c_str(), (path + ".other-name").c_str()), 0);
        }
        LockHolder bob(*setup.bob, path);
        ASSERT_TRUE(bob.holding());

        int waiting[2];
        int answers[2];
        int reports[2];
        ASSERT_EQ(::pipe(waiting), 0);
        ASSERT_EQ(::pipe(answers), 0);
        ASSERT_EQ(::pipe(reports), 0);
        const pid_t alice = startAs(*setup.alice, [&] {
            ::close(waiting[0]);
            ::close(answers[1]);
            ::close(reports[0]);
            LockWait wait = c.giveUpAfter.count() > 0 ? LockWait(c.giveUpAfter) : LockWait();
            wait.onWaiting = [&](bool now) { (void)!::write(waiting[1], now ? "1" : "0", 1); };
            // The window's side: answers as the test tells it.
            std::thread window([&] {
                char answer = 0;
                if (::read(answers[0], &answer, 1) == 1) {
                    if (answer == 'c') {
                        wait.cancel();
                    } else if (answer == 'w') {
                        wait.saveWithoutLock();
                    }
                }
            });
            std::string reason;
            const bool saved = replaceFileSafely(
                path, [](const FileWriter& write) { return write(kNew); }, wait, reason);
            const std::string report = (saved ? "saved" : "failed " + reason) + "\n";
            (void)!::write(reports[1], report.data(), report.size());
            // The test lets the window's side go once it has read the report.
            window.join();
            return 0;
        });
        ::close(waiting[1]);
        ::close(answers[0]);
        ::close(reports[1]);
        // The save says it waits, with the lock still held by the other user.
        char now = 0;
        ASSERT_EQ(::read(waiting[0], &now, 1), 1);
        EXPECT_EQ(now, '1');
        switch (c.answer) {
            case Answer::Cancel:
                ASSERT_EQ(::write(answers[1], "c", 1), 1);
                break;
            case Answer::WithoutLock:
                ASSERT_EQ(::write(answers[1], "w", 1), 1);
                break;
            case Answer::ReleaseTheLock:
                bob.release();
                break;
            case Answer::None:
                break;
        }
        const std::string report = readLine(reports[0]);
        ::close(answers[1]);
        EXPECT_EQ(finishAs(alice), 0);
        // Whatever ended the wait, the save said so.
        EXPECT_EQ(::read(waiting[0], &now, 1), 1);
        EXPECT_EQ(now, '0');
        ::close(waiting[0]);
        ::close(reports[0]);
        EXPECT_EQ(report.rfind(c.report, 0), 0u) << report;
        EXPECT_EQ(readFile(path), c.replaced ? kNew : kOld);
        EXPECT_EQ(setup.namesBeside(path), c.hardLink ? 2u : 1u);
        bob.release();
        ::unlink((path + ".other-name").c_str());
        ::unlink(path.c_str());
    }
}

}  // namespace
}  // namespace vorlacue::testing
