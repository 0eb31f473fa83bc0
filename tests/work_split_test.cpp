#include "base/threads/work_split.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "child_wait.h"

namespace vorlacue {
namespace {

// Every index runs exactly once, on no more threads than asked for.
void expectEachOnce(WorkSplit& split, std::size_t count, unsigned most, unsigned threads) {
    std::vector<std::atomic<int>> runs(count);
    std::mutex mutex;
    std::set<std::thread::id> seen;
    split.run(
        count,
        [&](std::size_t i) {
            runs[i].fetch_add(1);
            const std::lock_guard lock(mutex);
            seen.insert(std::this_thread::get_id());
        },
        most);
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(runs[i].load(), 1) << "index " << i << " of " << count << " on " << threads;
    }
    EXPECT_LE(seen.size(), std::min(most, split.threads()));
}

TEST(WorkSplit, EveryIndexRunsOnceOnAnyNumberOfThreads) {
    for (unsigned threads : {0u, 1u, 2u, 3u, 8u}) {
        WorkSplit split(threads);
        EXPECT_GE(split.threads(), 1u);
        EXPECT_LE(split.threads(), std::max(threads, 1u));
        // The same threads take job after job; a job may be told to use fewer of them.
        for (std::size_t count : {0u, 1u, 2u, 7u, 1000u}) {
            expectEachOnce(split, count, kMostThreads, threads);
            expectEachOnce(split, count, 1, threads);
            expectEachOnce(split, count, 2, threads);
        }
    }
}

TEST(WorkSplit, OneThreadIsTheCallingThreadAndMoreAreUsed) {
    const std::thread::id self = std::this_thread::get_id();
    std::set<std::thread::id> seen;
    std::mutex mutex;
    std::condition_variable joined;
    bool waitForASecond = false;
    bool gaveUp = false;
    const auto note = [&](std::size_t) {
        std::unique_lock lock(mutex);
        seen.insert(std::this_thread::get_id());
        joined.notify_all();
        // Each piece waits until a second thread has taken one too, so the job cannot end on
        // one thread however the threads are scheduled; a split that never uses a second one
        // fails at the deadline instead of hanging.
        if (waitForASecond && !gaveUp &&
            !joined.wait_for(lock, std::chrono::seconds(60), [&] { return seen.size() > 1; })) {
            gaveUp = true;
        }
    };
    inPieces(1, 50, note);
    EXPECT_EQ(seen, std::set<std::thread::id>{self});
    seen.clear();
    waitForASecond = true;
    inPieces(4, 50, note);
    EXPECT_FALSE(gaveUp) << "no second thread took a piece";
    EXPECT_GT(seen.size(), 1u);
    EXPECT_LE(seen.size(), 4u);
}

TEST(WorkSplit, ThreadsWorthUsingStayWithinTheLimit) {
    EXPECT_GE(threadsWorthUsing(), 1u);
    EXPECT_LE(threadsWorthUsing(), kMostThreads);
}

// An ordinary user whose processes may hold three threads in all: the split gets what the
// system gives and still runs every index, down to the calling thread alone.
TEST(WorkSplit, RefusedThreadsLeaveTheWorkToThoseThereAre) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        GTEST_SKIP() << "no user nobody";
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to become nobody";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit few{3, 3};
        if (::setrlimit(RLIMIT_NPROC, &few) != 0 || ::setgroups(0, nullptr) != 0 ||
            ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
            ::_exit(10);
        }
        WorkSplit split(kMostThreads);
        if (split.threads() >= kMostThreads) {
            ::_exit(11);  // the limit refused nothing, so nothing was tried
        }
        for (std::size_t count : {1u, 100u, 5000u}) {
            std::vector<std::atomic<int>> runs(count);
            split.run(count, [&](std::size_t i) { runs[i].fetch_add(1); });
            inPieces(kMostThreads, count, [&](std::size_t i) { runs[i].fetch_add(1); });
            for (std::size_t i = 0; i < count; ++i) {
                if (runs[i].load() != 2) {
                    ::_exit(12);
                }
            }
        }
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    const std::optional<int> status = testing::waitForChild(child, std::chrono::seconds(120));
    ASSERT_TRUE(status) << "no end within 120 s";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
}  // namespace vorlacue
