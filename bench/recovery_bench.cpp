// Keeping the unsaved list on close against Save, on the generated mixed shuffled playlist of
// 100,000 entries (scripts/bench_data.sh makes it; the folder is the first argument, else
// $VORLACUE_BENCH_DATA, else build-bench/data): the recovery file as closing writes it,
// beside the ASX file as Save writes it, both through the same safe replacement (synced and
// renamed into place) into one folder of the temporary folder's disk. The two alternate
// within each of $VORLACUE_RECOVERY_BENCH_ROUNDS (15) rounds, which goes first changing from
// round to round; the ratio is taken pair by pair. Goal: at most 1.5 times Save.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "playlist/entry_store.h"
#include "playlist/formats/asx.h"
#include "playlist/formats/formats.h"
#include "sys/file_io.h"
#include "sys/recovery_store.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = bench::dataFolder(argc > 1 ? argv[1] : nullptr);
    const std::string file = folder + "/mixed-shuffled-100000.asx";
    const std::string bytes = bench::readFile(file);
    const vorlacue::EntryStore entries = vorlacue::readEntries(std::string_view(bytes));
    const char* roundsText = std::getenv("VORLACUE_RECOVERY_BENCH_ROUNDS");
    const int rounds = std::max(1, roundsText != nullptr ? std::atoi(roundsText) : 15);

    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("recovery_bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    setenv("XDG_STATE_HOME", work.c_str(), 1);
    const std::string saved = (work / "saved.asx").string();

    const auto save = [&] {
        constexpr std::size_t kPieceBytes = 256 * 1024;  // as the window's Save writes
        std::string reason;
        const auto content = [&](const vorlacue::FileWriter& write) {
            vorlacue::PathMapper paths({});
            return vorlacue::ownFormat().write(entries, paths, kPieceBytes, write);
        };
        const Clock::time_point start = Clock::now();
        if (!vorlacue::replaceFileSafely(saved, content, reason)) {
            std::fprintf(stderr, "Save failed: %s\n", reason.c_str());
            std::exit(1);
        }
        return msSince(start);
    };
    const auto keep = [&] {
        std::string reason;
        const Clock::time_point start = Clock::now();
        if (!vorlacue::writeRecoveryFile(entries, reason)) {
            std::fprintf(stderr, "keeping the list failed: %s\n", reason.c_str());
            std::exit(1);
        }
        return msSince(start);
    };
    // Once each before measuring, so both find their folder and the cache alike.
    save();
    keep();
    std::vector<double> saves, keeps;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            keeps.push_back(keep());
            saves.push_back(save());
        } else {
            saves.push_back(save());
            keeps.push_back(keep());
        }
    }
    const auto savedSize = std::filesystem::file_size(saved);
    const auto keptSize = std::filesystem::file_size(vorlacue::recoveryFilePath());
    std::filesystem::remove_all(work);

    const Stats s = stats(saves), k = stats(keeps), r = bench::pairRatios(keeps, saves);
    std::printf("%s: %zu entries, %d rounds (median, worst)\n", file.c_str(), entries.size(),
                rounds);
    std::printf("Save, synced and renamed: %.1f ms (%.1f), %.1f MB\n", s.median, s.worst,
                static_cast<double>(savedSize) / 1e6);
    std::printf("recovery file on close:   %.1f ms (%.1f), %.1f MB\n", k.median, k.worst,
                static_cast<double>(keptSize) / 1e6);
    std::printf("ratio pair by pair: median %.2f, worst pair %.2f (goal <= 1.5): %s\n", r.median,
                r.worst,
                r.worst <= 1.5    ? "met"
                : r.median <= 1.5 ? "median met"
                                  : "MISSED");
    return 0;
}
