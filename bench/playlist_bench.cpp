// Speed of the playlist core on playlists made by the benchmark data script, and of the codec
// on every script the playlists hold.
//
// The files come from $VORLACUE_BENCH_DATA (default build-bench/data, where
// scripts/bench_data.sh puts them): mixed and ascii scripts, shuffled and album order,
// 25,000 to 200,000 entries, and each one as this program saves it after loading it ("saved").
//
//   Decode/FILE          the file's bytes to text
//   Read/FILE            the text to entries in file order
//   ReadBytes/FILE       the bytes to entries in file order, decoding only titles and paths
//   ReadSort/FILE        bytes to the sorted list, the work of a Load
//   Encode|Decode|Write + Plain|Fastest / SCRIPT
//                        100,000 entries in one script, through the plain loops and through
//                        the vector ones; the writer's plain twin is written here from the same
//                        loops, so that the two differ only in the path
//   Writer/SCRIPT        the same entries through the program's own writer
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true: every figure
// then comes as median and max. The writer against memcpy, pair by pair, is write_bench.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/text/text_codec.h"
#include "base/text/utf8_blocks.h"
#include "bench_support.h"
#include "playlist/entry.h"
#include "playlist/memory_list.h"
#include "tests/reference/asx_reference.h"

namespace {

using namespace vorlacue;

using bench::readFile;

std::string written(const PlaylistList& list) {
    FileBytes out;
    writePlaylist(list, out);
    return std::string(out.begin(), out.end());
}

double maxOf(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

template <class F>
void add(const std::string& name, F f) {
    benchmark::RegisterBenchmark(name.c_str(), f)
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("max", maxOf);
}

void addFileBenchmarks(const std::string& name, const std::string& bytes) {
    add("Decode/" + name, [bytes](benchmark::State& state) {
        for (auto _ : state) {
            std::u16string text = decodeText(bytes);
            benchmark::DoNotOptimize(text.data());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    });
    add("ReadBytes/" + name, [bytes](benchmark::State& state) {
        for (auto _ : state) {
            EntryStore entries = readEntries(std::string_view(bytes));
            benchmark::DoNotOptimize(entries.at(0).data());
        }
    });
    add("ReadSort/" + name, [bytes](benchmark::State& state) {
        for (auto _ : state) {
            MemoryList list;
            readPlaylist(std::string_view(bytes), list);
            benchmark::DoNotOptimize(list.textAt(0).data());
        }
    });
}

// Entries like the data script's, every word from one script.
struct Script {
    const char* name;
    std::vector<std::string> words;  // UTF-8, or bytes of another code page
};

const Script kScripts[] = {
    {"latin", {"Love", "Night", "blue", "River", "song", "Dream", "Fire", "rain", "Heart"}},
    {"accented", {"Café", "Straße", "Déjà Vu", "Été", "Über", "Señor", "Ångström", "Naïve"}},
    {"cyrillic", {"Ночь", "река", "Любовь", "Москва", "звезда", "Дорога", "небо", "Весна"}},
    {"greek", {"Θάλασσα", "νύχτα", "Αγάπη", "ήλιος", "Ωραία"}},
    {"cjk", {"東京", "夜", "愛してる", "さくら", "사랑", "바다", "月光", "雨の日"}},
    {"emoji", {"\U0001F3B5", "\U0001F525", "\u2764\ufe0f", "\U0001F30A", "\U0001F600"}},
    {"invalid",
     {"Caf\xE9", "\x93quoted\x94", "Ni\xF1o",
      "\xC7"
      "a va",
      "Gr\xFC\xDF"}},
};

MemoryList scriptList(const Script& script, int n) {
    unsigned state = 12345;
    auto next = [&state](unsigned mod) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % mod;
    };
    auto words = [&](int count) {
        std::string s = script.words[next(static_cast<unsigned>(script.words.size()))];
        for (int k = 1; k < count; ++k) {
            s += " " + script.words[next(static_cast<unsigned>(script.words.size()))];
        }
        return s;
    };
    MemoryList list;
    char number[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(number, sizeof number, "%02u - ", next(20) + 1);
        const std::string title = number + words(1 + static_cast<int>(next(3)));
        std::snprintf(number, sizeof number, " %04u/%u - ", next(1000), 1965 + next(60));
        const std::string path =
            "/home/user/Music/" + words(2) + number + words(2) + "/" + title + ".mp3";
        list.append(decodeText(title + "\t" + path));
    }
    return list;
}

template <class Path>
char* writePlainTwin(const PlaylistList& list, char* d) {
    // The layout of the writer, without its handling of web addresses, which only a path
    // with a scheme would reach.
    constexpr std::string_view open = "<entry>\n<title>";
    constexpr std::string_view middle = "</title>\n<ref href=\"file://";
    constexpr std::string_view close = "\" />\n</entry>\n";
    for (int i = 0; i < list.count(); ++i) {
        const std::u16string_view entry = list.textAt(i);
        const EntryParts parts = splitEntry(entry);
        std::memcpy(d, open.data(), open.size());
        d += open.size();
        detail::encodeRun<Path, false>(parts.title.data(), parts.title.data() + parts.title.size(),
                                       d);
        std::memcpy(d, middle.data(), middle.size());
        d += middle.size();
        detail::encodeRun<Path, false>(parts.path.data(), parts.path.data() + parts.path.size(), d);
        std::memcpy(d, close.data(), close.size());
        d += close.size();
    }
    return d;
}

template <class Path>
void addScriptBenchmarks(const std::string& pathName, const Script& script) {
    const std::string suffix = pathName + "/" + script.name;
    add("Encode" + suffix, [&script](benchmark::State& state) {
        const MemoryList list = scriptList(script, 100000);
        std::size_t units = 0;
        for (int i = 0; i < list.count(); ++i) {
            units += list.textAt(i).size();
        }
        std::vector<char> out(3 * units);
        for (auto _ : state) {
            char* d = out.data();
            for (int i = 0; i < list.count(); ++i) {
                const std::u16string_view t = list.textAt(i);
                detail::encodeRun<Path, false>(t.data(), t.data() + t.size(), d);
            }
            benchmark::DoNotOptimize(d);
        }
    });
    add("Decode" + suffix, [&script](benchmark::State& state) {
        const std::string bytes = written(scriptList(script, 100000));
        std::u16string text(bytes.size(), u'\0');
        for (auto _ : state) {
            char16_t* d = text.data();
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
            detail::decodeRun<Path>(p, p + bytes.size(), d);
            benchmark::DoNotOptimize(d);
        }
    });
    add("Write" + suffix, [&script](benchmark::State& state) {
        const MemoryList list = scriptList(script, 100000);
        std::vector<char> out(written(list).size() * 3);
        for (auto _ : state) {
            benchmark::DoNotOptimize(writePlainTwin<Path>(list, out.data()));
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    // A fixed threshold: every large buffer comes fresh from the kernel, as on a real Load,
    // instead of glibc reusing buffers below 32 MB and not above, which would make the
    // larger sizes look slower per entry than they are.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    benchmark::Initialize(&argc, argv);

    const std::string dir = bench::dataFolder();
    for (const char* script : {"mixed", "ascii"}) {
        for (const char* order : {"shuffled", "album"}) {
            for (int n : {25000, 50000, 100000, 200000}) {
                const std::string name =
                    std::string(script) + "-" + order + "-" + std::to_string(n);
                const std::string bytes = readFile(dir + "/" + name + ".asx");
                addFileBenchmarks(name, bytes);
                if (n == 100000) {
                    MemoryList list;
                    readPlaylist(decodeText(bytes), list);
                    addFileBenchmarks(name + "-saved", written(list));
                }
            }
        }
    }
    for (const Script& script : kScripts) {
        addScriptBenchmarks<detail::Plain>("Plain", script);
        addScriptBenchmarks<detail::Fastest>("Fastest", script);
        add(std::string("Writer/") + script.name, [&script](benchmark::State& state) {
            const MemoryList list = scriptList(script, 100000);
            // Save's writer, its pieces taken as the file would take them.
            std::size_t sink = 0;
            for (auto _ : state) {
                writeEntriesInPieces(list.store(), 256 * 1024, [&](std::string_view piece) {
                    sink += static_cast<unsigned char>(piece.back());
                    return true;
                });
                benchmark::DoNotOptimize(sink);
            }
        });
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
