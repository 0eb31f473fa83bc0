// What keeping a window's unsaved list costs as the work goes, at 100,000 and 1,000,000
// entries of playlist-like text (about 70 units each): on the window's thread, what a step
// hands to the keeper (the calls the list makes, each copying what changed); on the keeper's
// thread, the time until the step is on the disk (a journal record appended and synced, or
// now and then the list written afresh). Beside them, the list written whole, synced and put
// in place, which is what keeping it by a full rewrite after every step would cost.
//
// The recovery folder is made in $VORLACUE_RECOVERY_BENCH_DIR, else the temporary folder;
// it should be on the disk the user's state folder is on (not tmpfs) for the sync to count.
// $VORLACUE_RECOVERY_BENCH_STEPS (200) steps per size, alternating an insert in the middle
// and an erase near the start, as Move Up and Delete make.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "document/recovery_store.h"
#include "playlist/entry_store.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::u16string entryText(std::size_t i) {
    std::string text = "Artist " + std::to_string(i % 997) + " - Track " + std::to_string(i) +
                       "\t/home/user/Music/Artist " + std::to_string(i % 997) + "/Album " +
                       std::to_string(i % 13) + "/" + std::to_string(i) + " Track.flac";
    return std::u16string(text.begin(), text.end());
}

}  // namespace

int main() {
    const char* dirText = std::getenv("VORLACUE_RECOVERY_BENCH_DIR");
    const char* stepsText = std::getenv("VORLACUE_RECOVERY_BENCH_STEPS");
    const int steps = std::max(2, stepsText != nullptr ? std::atoi(stepsText) : 200);
    const std::filesystem::path work =
        std::filesystem::path(dirText != nullptr ? dirText
                                                 : std::filesystem::temp_directory_path()) /
        ("recovery_bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    std::filesystem::permissions(work, std::filesystem::perms::owner_all);
    setenv("XDG_STATE_HOME", work.c_str(), 1);
    std::printf("recovery folder in %s, %d steps per size (median, worst)\n", work.c_str(), steps);

    for (const std::size_t n : {std::size_t{100000}, std::size_t{1000000}}) {
        vorlacue::EntryStore list;
        for (std::size_t i = 0; i < n; ++i) {
            list.push_back(entryText(i));
        }
        std::string reason;
        std::vector<double> wholeUi, wholeDisk, stepUi, stepDisk;
        {
            vorlacue::RecoveryKeeper keeper;
            // The list as a whole (a Load, an undone Clear), then kept for the first time.
            for (int round = 0; round < 3; ++round) {
                Clock::time_point start = Clock::now();
                keeper.replaced(list);
                keeper.settled(list, true);
                wholeUi.push_back(msSince(start));
                start = Clock::now();
                if (!keeper.flush(list, reason)) {
                    std::fprintf(stderr, "keeping failed: %s\n", reason.c_str());
                    return 1;
                }
                wholeDisk.push_back(msSince(start));
            }
            const std::u16string moved = entryText(n + 1);
            for (int step = 0; step < steps; ++step) {
                Clock::time_point start = Clock::now();
                if (step % 2 == 0) {
                    keeper.inserted(n / 2, moved);
                } else {
                    keeper.erased(7);
                }
                keeper.settled(list, true);
                stepUi.push_back(msSince(start));
                start = Clock::now();
                if (!keeper.flush(list, reason)) {
                    std::fprintf(stderr, "keeping failed: %s\n", reason.c_str());
                    return 1;
                }
                stepDisk.push_back(msSince(start));
            }
            keeper.settled(list, false);
            keeper.flush(list, reason);
        }
        const Stats wu = stats(wholeUi), wd = stats(wholeDisk), su = stats(stepUi),
                    sd = stats(stepDisk);
        std::printf("%zu entries:\n", n);
        std::printf("  a step, window's thread:        %.4f ms (%.4f)\n", su.median, su.worst);
        std::printf(
            "  a step, keeper's thread to disk: %.2f ms (%.2f, the list written afresh "
            "now and then)\n",
            sd.median, sd.worst);
        std::printf("  the whole list, window's thread: %.1f ms (%.1f), a copy of it\n", wu.median,
                    wu.worst);
        std::printf(
            "  the whole list written, synced:  %.1f ms (%.1f): a full rewrite per "
            "step\n",
            wd.median, wd.worst);
    }
    std::filesystem::remove_all(work);
    return 0;
}
