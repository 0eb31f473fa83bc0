// One Load, as a user's first Load in a fresh process: a playlist file to the sorted list, the
// way the window's Load takes it (the file's bytes as readWholeFile gives them, handed back as
// they are read), nothing warmed up before. Timed from outside as a whole process, beside a
// yardstick such as `xmllint --noout` on the same file; bench/load_pairs does that pair by pair.
//   load_once FILE          one Load
//   load_once --split FILE  prints, on one line: how long reading the file, finding the
//                           entries and sorting them took in this one cold run, all three
//                           together, the peak resident size, and the entries' UTF-16 bytes
//   load_once FILE SAVED    also writes the list to SAVED, as Save would: the file this
//                           program saves, to be loaded in turn
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/text/text_codec.h"
#include "bench_support.h"
#include "playlist/formats/asx.h"
#include "playlist/formats/formats.h"
#include "playlist/memory_list.h"
#include "sys/file_io.h"

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
    const bool split = argc == 3 && std::strcmp(argv[1], "--split") == 0;
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: load_once [--split] FILE | load_once FILE SAVED\n");
        return 2;
    }
    const char* path = argv[split ? 2 : 1];
    const char* saved = argc == 3 && !split ? argv[2] : nullptr;
    const Clock::time_point start = Clock::now();
    vorlacue::ByteBuffer bytes;
    std::string reason;
    if (!vorlacue::readWholeFile(vorlacue::FilePath::fromBytes(path), bytes, reason)) {
        std::fprintf(stderr, "%s: %s\n", path, reason.c_str());
        return 1;
    }
    const Clock::time_point read = Clock::now();
    vorlacue::MemoryList list;
    vorlacue::ReadContext context;
    context.consumed = [&bytes](std::size_t offset) { bytes.release(offset); };
    vorlacue::EntryStore entries = vorlacue::ownFormat().read(bytes.view(), context);
    bytes = {};
    const Clock::time_point found = Clock::now();
    entries.sortStable();
    const Clock::time_point sorted = Clock::now();
    list.replaceAll(std::move(entries));
    if (split) {
        std::size_t units = 0;
        for (int i = 0; i < list.count(); ++i) {
            units += list.textAt(i).size();
        }
        std::printf(
            "read %.2f ms, entries %.2f ms, sort %.2f ms, load %.2f ms, peak %ld KiB, "
            "text %zu KiB\n",
            msBetween(start, read), msBetween(read, found), msBetween(found, sorted),
            msBetween(start, sorted), bench::peakKb(), units * 2 / 1024);
    }
    if (saved != nullptr) {
        std::FILE* s = std::fopen(saved, "wb");
        const bool wrote =
            s != nullptr &&
            vorlacue::writeEntriesInPieces(list.store(), 256 * 1024, [s](std::string_view piece) {
                return std::fwrite(piece.data(), 1, piece.size(), s) == piece.size();
            });
        if (s == nullptr || std::fclose(s) != 0 || !wrote) {
            std::perror(saved);
            return 1;
        }
    }
    return list.count() > 0 ? 0 : 1;
}
