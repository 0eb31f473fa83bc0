// The writer against memcpy of the same bytes, on the generated playlists of every script
// (mixed, ascii, legacy; 100,000 entries, shuffled, loaded and so in list order), with warm
// buffers, each pair of runs side by side:
// Save's writer, the bytes handed over in 256 KiB pieces, against memcpy of the file in 256 KiB
// pieces into one buffer of that size.
// Goal: at most 3 times memcpy, median and worst pair, on every script.
//   write_bench [DATA_FOLDER [RUNS]]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "playlist/memory_list.h"
#include "tests/reference/asx_reference.h"

namespace {

using Clock = std::chrono::steady_clock;

// What Save hands the file at a time.
constexpr std::size_t kPieceBytes = 256 * 1024;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Pairs {
    std::vector<double> writer, memcpy;
};

void report(const char* what, const Pairs& p, bool& met) {
    const Stats ratio = bench::pairRatios(p.writer, p.memcpy);
    const Stats writer = stats(p.writer);
    const Stats copy = stats(p.memcpy);
    const bool ok = ratio.worst <= 3.0;
    met &= ok;
    std::printf(
        "  %-8s writer %6.2f ms (worst %6.2f), memcpy %6.2f ms (worst %6.2f): "
        "%.2f x, worst pair %.2f x %s\n",
        what, writer.median, writer.worst, copy.median, copy.worst, ratio.median, ratio.worst,
        ok ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = bench::dataFolder(argc > 1 ? argv[1] : nullptr);
    const int runs = argc > 2 ? std::max(3, std::atoi(argv[2])) : 41;
    bool met = true;
    std::printf("writing 100,000 entries against memcpy of the same bytes, %d pairs:\n", runs);
    for (const char* script : {"mixed", "ascii", "legacy"}) {
        const std::string name = std::string(script) + "-shuffled-100000.asx";
        vorlacue::MemoryList list;
        vorlacue::readPlaylist(std::string_view(bench::readFile(folder + "/" + name)), list);
        vorlacue::FileBytes whole;
        vorlacue::writePlaylist(list, whole);
        const std::string file(whole.data(), whole.size());
        std::vector<char> piece(kPieceBytes);
        std::size_t sink = 0;
        Pairs pieces;
        for (int run = -1; run < runs; ++run) {  // the first pair warms the buffers
            Clock::time_point start = Clock::now();
            std::size_t written = 0;
            vorlacue::writeEntriesInPieces(list.store(), kPieceBytes, [&](std::string_view bytes) {
                written += bytes.size();
                sink += static_cast<unsigned char>(bytes.back());
                return true;
            });
            const double writer = msSince(start);
            start = Clock::now();
            for (std::size_t at = 0; at < file.size(); at += kPieceBytes) {
                const std::size_t n = std::min(kPieceBytes, file.size() - at);
                std::memcpy(piece.data(), file.data() + at, n);
                sink += static_cast<unsigned char>(piece[n - 1]);
            }
            const double copied = msSince(start);

            if (written != file.size()) {
                std::fprintf(stderr, "%s: the writers disagree\n", name.c_str());
                return 1;
            }
            if (run >= 0) {
                pieces.writer.push_back(writer);
                pieces.memcpy.push_back(copied);
            }
        }
        std::printf(" %s (%.1f MB):\n", name.c_str(), static_cast<double>(file.size()) / 1e6);
        report("pieces", pieces, met);
        if (sink == 1) {
            std::printf(" ");  // keeps the copies from being optimised away
        }
    }
    std::printf("goal: every pair at most 3 x memcpy %s\n", met ? "met" : "MISSED");
    return 0;
}
