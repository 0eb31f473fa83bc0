// The entry store on generated playlists (scripts/bench_data.sh makes them; the folder is
// the first argument, else $VORLACUE_BENCH_DATA, else build-bench/data):
//   - the sort of the mixed and ascii files, shuffled and in album order, 25,000 to 200,000
//     entries and the mixed shuffled 1,000,000, beside std::stable_sort of views of the same
//     entries; and Load (bytes in memory to the sorted entries: decode, read, sort), with the
//     cost per entry against that at 25,000 (goal: within 20% up to 200,000) and the
//     1,000,000 Load against the 100,000 one (goal: at most 12 times);
//   - the heap after Load against the UTF-16 text (goal: at most 1.3 times);
//   - 100,000 random UP and DOWN on the loaded entries, as the window does them (copy,
//     insert, erase): median and worst, and the heap after them and at its highest (goal:
//     at most 2 times the text);
//   - appending 100,000 entries to an empty list and to one of 100,000 (goal: alike);
//   - add sorted into the loaded mixed shuffled 1,000,000: the upper bound alone of 20,000
//     entries, half of them new (the legacy names) and half already in the list, the whole
//     add sorted of 1,000 of them, and the sort of the list already in order (a saved file's
//     Load), each as median and worst.
// Medians and worsts of several runs; the heap is trimmed before every timed run.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/text/text_codec.h"
#include "bench_support.h"
#include "playlist/entry_store.h"
#include "playlist/list_order.h"
#include "playlist/memory_list.h"
#include "tests/reference/asx_reference.h"

namespace {

using vorlacue::EntryStore;
using Clock = std::chrono::steady_clock;

std::string g_folder;

std::string readFile(const std::string& name) {
    return bench::readFile(g_folder + "/" + name);
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::size_t textBytes(const EntryStore& store) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < store.size(); ++i) {
        bytes += store.at(i).size() * sizeof(char16_t);
    }
    return bytes;
}

// What Load does once the file's bytes are in memory.
void load(const std::string& bytes, vorlacue::MemoryList& list) {
    vorlacue::readPlaylist(std::string_view(bytes), list);
}

int runsFor(std::size_t entries) {
    return entries >= 1000000 ? 3 : entries >= 200000 ? 7 : 11;
}

// Sort, the plain sort beside it, and Load, run after run.
struct SortFigures {
    Stats sort, plain, load;
};

SortFigures measureSort(const std::string& bytes) {
    const EntryStore entries = vorlacue::readEntries(std::string_view(bytes));
    const int runs = runsFor(entries.size());
    std::vector<double> sort, plain, loads;
    for (int run = 0; run < runs; ++run) {
        {
            EntryStore copy = entries;
            malloc_trim(0);
            const auto start = Clock::now();
            copy.sortStable();
            sort.push_back(msSince(start));
        }
        {
            std::vector<std::u16string_view> views(entries.size());
            for (std::size_t i = 0; i < entries.size(); ++i) {
                views[i] = entries.at(i);
            }
            malloc_trim(0);
            const auto start = Clock::now();
            std::stable_sort(views.begin(), views.end(), vorlacue::entryLess);
            plain.push_back(msSince(start));
        }
        {
            vorlacue::MemoryList list;
            malloc_trim(0);
            const auto start = Clock::now();
            load(bytes, list);
            loads.push_back(msSince(start));
        }
    }
    return {stats(sort), stats(plain), stats(loads)};
}

void sortAndLoad() {
    std::printf("sort and Load (decode, read, sort; bytes already in memory), median (worst):\n");
    for (const char* kind : {"mixed-shuffled", "mixed-album", "ascii-shuffled", "ascii-album"}) {
        double perEntryAt25k = 0;
        double loadAt100k = 0;
        const bool big = std::string(kind) == "mixed-shuffled";
        for (const int n : {25000, 50000, 100000, 200000, 1000000}) {
            if (n == 1000000 && !big) {
                continue;
            }
            const SortFigures f =
                measureSort(readFile(std::string(kind) + "-" + std::to_string(n) + ".asx"));
            const double perEntry = f.load.median * 1e6 / n;
            if (n == 25000) {
                perEntryAt25k = perEntry;
            }
            if (n == 100000) {
                loadAt100k = f.load.median;
            }
            std::printf(
                "  %-15s %7d  sort %7.2f ms (%7.2f)  std::stable_sort %7.2f ms (%7.2f)  Load "
                "%7.2f ms (%7.2f), %5.0f ns an entry, %+4.0f%% on 25,000",
                kind, n, f.sort.median, f.sort.worst, f.plain.median, f.plain.worst, f.load.median,
                f.load.worst, perEntry, (perEntry / perEntryAt25k - 1) * 100);
            if (n == 1000000) {
                std::printf(", %.1f x the Load of 100,000 (goal <= 12)",
                            f.load.median / loadAt100k);
            }
            std::printf("\n");
        }
    }
}

// UP and DOWN as the window gives them: a copy of the entry, an insert and an erase.
void edits() {
    vorlacue::MemoryList list;
    load(readFile("mixed-shuffled-100000.asx"), list);
    const EntryStore& loaded = list.store();
    const double text = static_cast<double>(textBytes(loaded));
    std::printf("heap after Load of mixed-shuffled-100000: %.2f x the UTF-16 text (goal <= 1.3)\n",
                static_cast<double>(loaded.heapBytes()) / text);
    EntryStore store = loaded;
    std::mt19937 random(42);
    std::vector<double> up, down;
    double peak = 0;
    const std::size_t n = store.size();
    for (int i = 0; i < 100000; ++i) {
        const std::size_t s = 1 + random() % (n - 2);
        const bool isUp = random() % 2 == 0;
        const auto start = Clock::now();
        const std::u16string entry(store.at(s));
        if (isUp) {
            store.insert(s - 1, entry);
            store.erase(s + 1);
        } else {
            store.erase(s);
            store.insert(s + 1, entry);
        }
        (isUp ? up : down).push_back(msSince(start));
        peak = std::max(peak, static_cast<double>(store.heapBytes()) / text);
    }
    const Stats u = stats(up);
    const Stats d = stats(down);
    std::printf(
        "100,000 random UP and DOWN in the store: UP %.4f ms (worst %.3f, 99.9%% within %.3f), "
        "DOWN %.4f ms (worst %.3f, 99.9%% within %.3f); heap after %.2f x the text, highest %.2f "
        "x (goal <= 2)\n",
        u.median, u.worst, u.rare, d.median, d.worst, d.rare,
        static_cast<double>(store.heapBytes()) / text, peak);
}

void bulkAppend() {
    const EntryStore entries =
        vorlacue::readEntries(std::string_view(readFile("mixed-shuffled-100000.asx")));
    std::vector<double> intoEmpty, intoFull;
    for (int run = 0; run < 11; ++run) {
        for (const bool full : {false, true}) {
            vorlacue::MemoryList list;
            if (full) {
                list.replaceSorted(EntryStore(entries));
            }
            EntryStore more = entries;
            malloc_trim(0);
            const auto start = Clock::now();
            list.appendBulk(std::move(more));
            (full ? intoFull : intoEmpty).push_back(msSince(start));
        }
    }
    const Stats e = stats(intoEmpty);
    const Stats f = stats(intoFull);
    std::printf(
        "appendBulk of 100,000 entries: into an empty list %.2f ms (worst %.2f), into a list of "
        "100,000 %.2f ms (worst %.2f), ratio %.2f\n",
        e.median, e.worst, f.median, f.worst, f.median / e.median);
}

// Add sorted and the look at an ordered list, the places that compare entries one pair at a
// time rather than by keys, at the size where their cost shows.
void addSorted() {
    vorlacue::MemoryList list;
    load(readFile("mixed-shuffled-1000000.asx"), list);
    const EntryStore more =
        vorlacue::readEntries(std::string_view(readFile("legacy-shuffled-100000.asx")));
    std::mt19937 random(7);
    std::vector<std::u16string> adds;
    for (int i = 0; i < 20000; ++i) {
        const EntryStore& from = i % 2 == 0 ? more : list.store();
        adds.emplace_back(from.at(random() % from.size()));
    }
    std::vector<double> bound;
    std::size_t sum = 0;  // so that no upper bound is left out as unused
    for (const std::u16string& text : adds) {
        const auto start = Clock::now();
        sum += list.store().upperBound(text);
        bound.push_back(msSince(start) * 1000);
    }
    std::vector<double> add;
    for (std::size_t i = 0; i < 1000; ++i) {
        const auto start = Clock::now();
        sum += static_cast<std::size_t>(list.addSorted(adds[i]));
        add.push_back(msSince(start) * 1000);
    }
    std::vector<double> inOrder;
    for (int run = 0; run < 5; ++run) {
        EntryStore copy = list.store();
        malloc_trim(0);
        const auto start = Clock::now();
        copy.sortStable();
        inOrder.push_back(msSince(start));
    }
    const Stats b = stats(bound);
    const Stats a = stats(add);
    const Stats o = stats(inOrder);
    std::printf(
        "add sorted into %zu entries: upper bound %.2f us (worst %.1f, 99.9%% within %.1f), add "
        "sorted %.1f us (worst %.1f); sort of the list in order %.1f ms (worst %.1f) [%zu]\n",
        list.store().size() - add.size(), b.median, b.worst, b.rare, a.median, a.worst, o.median,
        o.worst, sum % 10);
}

}  // namespace

int main(int argc, char** argv) {
    g_folder = bench::dataFolder(argc > 1 ? argv[1] : nullptr);
    const std::string only = argc > 2 ? argv[2] : "";
    if (only.empty() || only == "sort") {
        sortAndLoad();
    }
    if (only.empty() || only == "edits") {
        edits();
    }
    if (only.empty() || only == "append") {
        bulkAppend();
    }
    if (only.empty() || only == "addsorted") {
        addSorted();
    }
    return 0;
}
