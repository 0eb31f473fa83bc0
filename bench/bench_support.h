// What every benchmark needs around its measurements: where the data is, the data itself,
// the process's memory, and ratios taken pair by pair.
#pragma once

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

// Runs a command to its end and gives its wall time in milliseconds; its first line of output
// goes to out, or the output nowhere. The output comes back through a pipe, so benchmarks run
// at the same time by several people never share a file.
inline double runTimed(const std::vector<std::string>& command, std::string* out = nullptr) {
    std::vector<char*> args;
    for (const std::string& a : command) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    if (out != nullptr && ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", args[0]);
        std::exit(1);
    }
    std::string output;
    if (out != nullptr) {
        ::close(pipeEnds[1]);
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
            if (n > 0) {
                output.append(buffer, static_cast<std::size_t>(n));
            } else if (errno != EINTR) {
                break;
            }
        }
        ::close(pipeEnds[0]);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0]);
        std::exit(1);
    }
    if (out != nullptr) {
        *out = output.substr(0, output.find('\n'));
    }
    return ms;
}

}  // namespace bench
