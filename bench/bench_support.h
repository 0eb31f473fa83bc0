// What every benchmark needs around its measurements: where the data is, the data itself,
// the process's memory, and ratios taken pair by pair.
#pragma once

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_stats.h"

namespace bench {

// The folder scripts/bench_data.sh fills: the argument when one is given, else
// $VORLACUE_BENCH_DATA, else build-bench/data.
inline std::string dataFolder(const char* argument = nullptr) {
    if (argument != nullptr && *argument != '\0') {
        return argument;
    }
    const char* env = std::getenv("VORLACUE_BENCH_DATA");
    return env != nullptr && *env != '\0' ? env : "build-bench/data";
}

// The whole file; a missing one ends the benchmark with a word on how to make it.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s (make it with scripts/bench_data.sh)\n", path.c_str());
        std::exit(1);
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM), -1 when there is none.
inline long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::stol(line.substr(length + 1));
        }
    }
    return -1;
}

// The process's peak resident size so far.
inline long peakKb() {
    return statusKb("VmHWM");
}

// The peak resident size starts again from the present one.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Every byte the process's heap has handed out and not taken back.
inline std::size_t heapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// a[i] / b[i] for each pair measured side by side: the median and the worst of the ratios,
// never a ratio of medians.
inline Stats pairRatios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        ratios.push_back(a[i] / b[i]);
    }
    return stats(std::move(ratios));
}

}  // namespace bench
