// Titles from Tags on 10,000 files: the tags read with the cache empty (files a second a
// core) and again with the cache warm (the whole call: the cache read, every file's size and
// time asked, the cache written when it changed), in interleaved rounds.
//
//   tag_bench [FILES] [ROUNDS]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "audio_files.h"
#include "base/threads/work_split.h"
#include "bench_stats.h"
#include "import/scan/tag_reader.h"
#include "temp_tree.h"

namespace {

using vorlacue::TagCache;
using namespace vorlacue::testing;

// Words of the scripts a collection gathers, most of them English.
const char* const kWords[] = {"Love",
                              "Night",
                              "Blue",
                              "River",
                              "Song",
                              "Dream",
                              "Fire",
                              "Rain",
                              "Heart",
                              "Road",
                              "Moon",
                              "Summer",
                              "City",
                              "the",
                              "of",
                              "Wild",
                              "Caf\xC3\xA9",
                              "Stra\xC3\x9F"
                              "e",
                              "D\xC3\xA9j\xC3\xA0",
                              "\xC3\x9C"
                              "ber",
                              "Se\xC3\xB1or",
                              "\xD0\x9D\xD0\xBE\xD1\x87\xD1\x8C",
                              "\xD1\x80\xD0\xB5\xD0\xBA\xD0\xB0",
                              "\xCE\x98\xCE\xAC\xCE\xBB\xCE\xB1\xCF\x83\xCF\x83\xCE\xB1",
                              "\xE6\x9D\xB1\xE4\xBA\xAC",
                              "\xE5\xA4\x9C",
                              "\xEC\x82\xAC\xEB\x9E\x91"};

// Joins between one and most words, both ends included, picked independently, so a word can come
// twice. The length is drawn once, as the loop starts. The upper bound of pick is the last index
// because uniform_int_distribution includes its ends.
std::string words(std::mt19937& rng, int most) {
    std::uniform_int_distribution<int> count(1, most);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
    std::string text;
    for (int n = count(rng); n > 0; --n) {
        text += (text.empty() ? "" : " ") + std::string(kWords[pick(rng)]);
    }
    return text;
}

double seconds(const std::chrono::steady_clock::duration& d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    TempTree tree;
    if (!tree.ok() || !writeWave(tree.path("tone.wav"))) {
        std::fprintf(stderr, "tag_bench: no temporary folder\n");
        return 2;
    }
    // One file of each kind from the encoders; the library is copies of them, each tagged
    // with names of its own, in the shares a collection has them.
    std::vector<std::string> bytes;
    // Encodes the tone once for each kind and keeps the result in memory, so that thousands of
    // files need no further encoder runs. The entries of bytes are in the order of kAudioKinds,
    // and one index serves both.
    for (const AudioKind& kind : kAudioKinds) {
        const std::string out = tree.path(std::string("seed.") + kind.extension);
        if (!encode(kind, tree.path("tone.wav"), out)) {
            std::fprintf(stderr, "tag_bench: %s failed\n", kind.encoder);
            return 2;
        }
        std::ifstream in(out, std::ios::binary);
        bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Indexes into kAudioKinds, one for each slot of a repeating run of nine files: five of kind
    // 0, two of kind 1, one each of kinds 2 and 3. For 10,000 files that makes 5,556, 2,222, 1,111
    // and 1,111. The table must have at least four kinds.
    const int share[] = {0, 0, 0, 0, 0, 1, 1, 2, 3};
    // The fixed seed makes the generator give the same numbers at every start of the program.
    std::mt19937 rng(27);
    std::vector<std::string> paths;
    tree.folder("library");
    for (std::size_t i = 0; i < files; ++i) {
        const int kind = share[i % std::size(share)];
        const std::string path =
            tree.path("library/" + std::to_string(i) + "." + kAudioKinds[kind].extension);
        // The stream is a temporary that closes at the end of this statement, so the whole file is
        // written out before writeTags opens it.
        std::ofstream(path, std::ios::binary) << bytes[static_cast<std::size_t>(kind)];
        // The strings made by words last until the full expression ends, so the pointers stay
        // valid throughout the call.
        if (!writeTags(path, words(rng, 2).c_str(), words(rng, 4).c_str(), words(rng, 3).c_str())) {
            std::fprintf(stderr, "tag_bench: cannot tag %s\n", path.c_str());
            return 2;
        }
        paths.push_back(path);
    }
    // Asked once, so that every round uses the same number of threads and the rate per core below
    // can divide by it.
    const unsigned threads = vorlacue::threadsWorthUsing();
    std::vector<double> cold;
    std::vector<double> warm;
    std::string reason;
    for (int round = 0; round < rounds; ++round) {
        // A folder of its own for each round: the first half must find no cache left by an earlier
        // round, and the second half must find the one just saved.
        const std::string folder = tree.path("cache" + std::to_string(round));
        {
            // The clock covers making the cache, loading, reading the tags and saving. Cold refers
            // to the tag cache alone; nothing here empties the system's own file caches.
            const auto start = std::chrono::steady_clock::now();
            TagCache cache(folder);
            if (!cache.load(reason)) {
                std::fprintf(stderr, "tag_bench: %s\n", reason.c_str());
                return 2;
            }
            cache.tagsOf(paths, threads);
            cache.save(reason);
            cold.push_back(seconds(std::chrono::steady_clock::now() - start));
        }
        {
            const auto start = std::chrono::steady_clock::now();
            // A new object on the same folder, so the answers have to come from what the first
            // half saved to disk and not from its memory.
            TagCache cache(folder);
            cache.load(reason);
            std::size_t hits = 0;
            cache.tagsOf(paths, threads, &hits);
            cache.save(reason);
            warm.push_back(seconds(std::chrono::steady_clock::now() - start));
            // Unless every file was answered from the cache, the time would include reading tags
            // and would not be a warm figure. The program then ends with 1, where failures of the
            // setup end with 2.
            if (hits != files) {
                std::fprintf(stderr, "tag_bench: the warm cache answered %zu of %zu\n", hits,
                             files);
                return 1;
            }
        }
    }
    const Stats c = stats(cold);
    const Stats w = stats(warm);
    std::printf("%zu files, %u threads, %d rounds\n", files, threads, rounds);
    // The rate is files over seconds over threads: 10,000 files in 0.5 s on 8 threads is 2,500.
    // The worst time therefore gives the lowest rate.
    std::printf("cold: median %.3f s (%.0f files/s/core), worst %.3f s (%.0f files/s/core)\n",
                c.median, files / c.median / threads, c.worst, files / c.worst / threads);
    std::printf("warm: median %.3f s, worst %.3f s\n", w.median, w.worst);
    return 0;
}
