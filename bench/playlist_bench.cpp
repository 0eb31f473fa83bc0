// Speed and memory of the playlist core on generated playlists of 25,000 to 200,000 entries.
//
//   ReadSort   the file's bytes in memory to the sorted list, decoding included
//   Sort       the sorting part of ReadSort alone
//   Xmllint    `xmllint --noout` parsing the same file, as a yardstick for ReadSort
//   Write      the list to the file's bytes in memory
//   Memcpy     one memcpy of as many bytes as Write produces, its yardstick
// ReadSort also reports the peak heap it used beyond the file's bytes, against the UTF-16
// bytes of the entries' texts.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "playlist/asx.h"
#include "playlist/memory_list.h"
#include "playlist/text_codec.h"

extern char** environ;

namespace {

// Heap use of the whole program, counted at the allocator.
std::size_t g_current = 0;
std::size_t g_peak = 0;

void* countedAlloc(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) {
        throw std::bad_alloc();
    }
    g_current += malloc_usable_size(p);
    if (g_current > g_peak) {
        g_peak = g_current;
    }
    return p;
}

void countedFree(void* p) {
    if (p) {
        g_current -= malloc_usable_size(p);
        std::free(p);
    }
}

}  // namespace

void* operator new(std::size_t n) {
    return countedAlloc(n);
}
void* operator new[](std::size_t n) {
    return countedAlloc(n);
}
void operator delete(void* p) noexcept {
    countedFree(p);
}
void operator delete[](void* p) noexcept {
    countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    countedFree(p);
}

namespace {

using namespace vorlacue;

std::u16string ascii(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Entries like a real music folder: "NN - Track Name 123" in /home/user/Music/Artist/Album.
MemoryList makeList(int n) {
    MemoryList list;
    unsigned state = 12345;
    auto next = [&state](unsigned mod) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % mod;
    };
    char title[64];
    char path[160];
    for (int i = 0; i < n; ++i) {
        std::snprintf(title, sizeof title, "%02u - Track Name %u", next(20) + 1, next(100000));
        std::snprintf(path, sizeof path, "/home/user/Music/Artist %04u/Album %02u/%s.mp3",
                      next(2000), next(20), title);
        list.append(ascii(std::string(title) + "\t" + path));
    }
    return list;
}

std::string fileBytes(int n) {
    FileBytes out;
    writePlaylist(makeList(n), out);
    return std::string(out.begin(), out.end());
}

std::size_t textBytes(const PlaylistList& list) {
    std::size_t bytes = 0;
    for (int i = 0; i < list.count(); ++i) {
        bytes += list.textAt(i).size() * sizeof(char16_t);
    }
    return bytes;
}

void ReadSort(benchmark::State& state) {
    const std::string bytes = fileBytes(static_cast<int>(state.range(0)));
    std::size_t peak = 0;
    std::size_t texts = 0;
    for (auto _ : state) {
        const std::size_t before = g_current;
        g_peak = g_current;
        MemoryList list;
        readPlaylist(decodeText(bytes), list);
        benchmark::DoNotOptimize(list.textAt(0).data());
        peak = g_peak - before;
        texts = textBytes(list);
    }
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["texts_utf16_MB"] = static_cast<double>(texts) / 1e6;
    state.counters["peak_per_text"] = static_cast<double>(peak) / static_cast<double>(texts);
}

// The sort alone, on the entries of the same file in file order.
void Sort(benchmark::State& state) {
    const EntryStore entries = readEntries(decodeText(fileBytes(static_cast<int>(state.range(0)))));
    for (auto _ : state) {
        state.PauseTiming();
        EntryStore copy = entries;
        state.ResumeTiming();
        copy.sortStable();
        benchmark::DoNotOptimize(copy.at(0).data());
    }
}

void Xmllint(benchmark::State& state) {
    const std::string path = "/tmp/vorlacue-bench-" + std::to_string(getpid()) + ".asx";
    { std::ofstream(path, std::ios::binary) << fileBytes(static_cast<int>(state.range(0))); }
    char* argv[] = {const_cast<char*>("xmllint"), const_cast<char*>("--noout"),
                    const_cast<char*>(path.c_str()), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("xmllint is not installed (Debian package libxml2-utils)");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("xmllint failed on the file");
            break;
        }
    }
    std::remove(path.c_str());
}

void Write(benchmark::State& state) {
    const MemoryList list = makeList(static_cast<int>(state.range(0)));
    FileBytes out;
    for (auto _ : state) {
        out.clear();  // keeps its capacity, as Memcpy keeps its buffer
        writePlaylist(list, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

void Memcpy(benchmark::State& state) {
    const std::string source = fileBytes(static_cast<int>(state.range(0)));
    std::string target(source.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int n : {25000, 50000, 100000, 200000}) {
        b->Arg(n);
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(ReadSort)->Apply(sizes);
BENCHMARK(Sort)->Apply(sizes);
BENCHMARK(Xmllint)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Write)->Apply(sizes);
BENCHMARK(Memcpy)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
    // A fixed threshold: every large buffer comes fresh from the kernel, as on a real Load,
    // instead of glibc reusing buffers below 32 MB and not above, which would make the
    // larger sizes look slower per entry than they are.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
