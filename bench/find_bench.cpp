// Find in the list on the generated mixed shuffled playlists of 100,000 and 1,000,000 entries
// (scripts/bench_data.sh makes them; the folder is the first argument, else
// $VORLACUE_BENCH_DATA, else build-bench/data): 1,000 random texts each, from a random
// entry on, as Find Next does, the finder made afresh for each as typing makes it. Half the
// texts are pieces of random entries with their case changed (found somewhere), half random
// letters (mostly found nowhere, so the whole list is read). Goal: the worst find at most
// 5 ms at 100,000 and 50 ms at 1,000,000. Each keystroke also counts the matches in the whole
// list, which is timed beside, with the same finder.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/threads/work_split.h"
#include "bench_support.h"
#include "playlist/entry_find.h"
#include "playlist/entry_store.h"
#include "playlist/formats/asx.h"

namespace {

using Clock = std::chrono::steady_clock;

std::u16string randomText(const vorlacue::EntryStore& entries, std::mt19937& random) {
    std::u16string text;
    if (random() % 2 == 0) {
        const std::u16string_view entry = entries.at(random() % entries.size());
        const std::size_t length = 1 + random() % 12;
        const std::size_t at = entry.size() > length ? random() % (entry.size() - length) : 0;
        text = std::u16string(entry.substr(at, length));
        for (char16_t& c : text) {
            if (c >= u'a' && c <= u'z' && random() % 2 == 0) {
                c = static_cast<char16_t>(c - u'a' + u'A');
            }
        }
    } else {
        for (std::size_t n = 2 + random() % 8; n > 0; --n) {
            text.push_back(static_cast<char16_t>(u'a' + random() % 26));
        }
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = bench::dataFolder(argc > 1 ? argv[1] : nullptr);
    const struct {
        const char* file;
        double goalMs;
    } sizes[] = {{"mixed-shuffled-100000.asx", 5}, {"mixed-shuffled-1000000.asx", 50}};
    for (const auto& size : sizes) {
        const std::string bytes = bench::readFile(folder + "/" + size.file);
        const vorlacue::EntryStore entries = vorlacue::readEntries(std::string_view(bytes));
        std::mt19937 random(1);
        std::vector<double> all, missed, counts;
        int found = 0;
        for (int i = 0; i < 1000; ++i) {
            const std::u16string text = randomText(entries, random);
            const std::size_t from = random() % entries.size();
            const Clock::time_point start = Clock::now();
            const vorlacue::EntryFinder finder(text);
            const long at = finder.find(entries, from, true, vorlacue::threadsWorthUsing());
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            all.push_back(ms);
            const Clock::time_point countStart = Clock::now();
            const vorlacue::EntryFinder::Count count =
                finder.count(entries, static_cast<long>(from), vorlacue::threadsWorthUsing());
            counts.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - countStart).count());
            if (count.total == 0 && at >= 0) {
                std::fprintf(stderr, "the count and the find disagree\n");
                return 1;
            }
            if (at < 0) {
                missed.push_back(ms);
            } else {
                ++found;
            }
        }
        const Stats s = stats(all);
        std::printf(
            "%s: %zu entries, 1,000 finds (%d found): median %.3f ms, 999th %.3f ms, worst %.3f "
            "ms; a whole list read (found nowhere): median %.3f ms; goal worst <= %.0f ms: %s\n",
            size.file, entries.size(), found, s.median, s.rare, s.worst,
            missed.empty() ? 0.0 : stats(missed).median, size.goalMs,
            s.worst <= size.goalMs ? "met" : "MISSED");
        const Stats c = stats(counts);
        std::printf("  the count of matches: median %.3f ms, 999th %.3f ms, worst %.3f ms\n",
                    c.median, c.rare, c.worst);
    }
    return 0;
}
