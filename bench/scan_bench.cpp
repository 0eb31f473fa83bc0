// The folder scan behind Import against `find TREE -type f > /dev/null` on the same tree, pair
// by pair, the two sides alternating which goes first: warm, the tree's folders in the
// system's caches, and with "cold", the kernel's caches of names and inodes dropped before
// each side (as root; it slows everything else on the machine for a moment). The scan is
// the whole recursive scan on the threads it starts by default, in this process; find is a
// whole process. Goal: at most 0.25 times find's time, median and worst pair.
//   scan_bench [DATA_FOLDER [RUNS [cold]]]   the tree is DATA_FOLDER/library
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "import/scan/folder_scan.h"
#include "sys/file_path.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double timeFind(const std::string& tree) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string find = "find", type = "-type", f = "f", path = tree;
    char* argv[] = {find.data(), path.data(), type.data(), f.data(), nullptr};
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "find could not be started\n");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double took = msSince(start);
    posix_spawn_file_actions_destroy(&actions);
    return took;
}

// Forgets the names and inodes the kernel holds, so the next walk reads the folders again.
void dropCaches() {
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::write(fd, "2", 1) != 1) {
        std::fprintf(stderr, "cannot drop the caches (cold runs need root)\n");
        std::exit(1);
    }
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string tree = bench::dataFolder(argc > 1 ? argv[1] : nullptr) + "/library";
    const int runs = argc > 2 ? std::max(3, std::atoi(argv[2])) : 21;
    const bool cold = argc > 3 && std::strcmp(argv[3], "cold") == 0;
    const vorlacue::FilePath root = vorlacue::FilePath::fromBytes(tree + "/");
    std::size_t files = 0;
    const auto scan = [&] {
        const Clock::time_point start = Clock::now();
        files = vorlacue::scanFolder(root, true).size();
        return msSince(start);
    };
    scan();  // warms the tree, the heap and the threads
    timeFind(tree);
    std::vector<double> scans, finds;
    for (int run = 0; run < runs; ++run) {
        for (int side = 0; side < 2; ++side) {
            if (cold) {
                dropCaches();
            }
            if ((side == 0) == (run % 2 == 0)) {
                scans.push_back(scan());
            } else {
                finds.push_back(timeFind(tree));
            }
        }
    }
    const Stats s = stats(scans), f = stats(finds), ratio = bench::pairRatios(scans, finds);
    std::printf(
        "%s scan of %s (%zu files), %d pairs: scan %.2f ms (worst %.2f), find -type f %.2f ms "
        "(worst %.2f): %.3f x, worst pair %.3f x; goal <= 0.25 %s\n",
        cold ? "cold" : "warm", tree.c_str(), files, runs, s.median, s.worst, f.median, f.worst,
        ratio.median, ratio.worst, ratio.median <= 0.25 && ratio.worst <= 0.25 ? "met" : "MISSED");
    return 0;
}
