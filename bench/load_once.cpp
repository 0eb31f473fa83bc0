// One Load, as a user's first Load in a fresh process: a playlist file's bytes to the sorted
// list, nothing warmed up before. Timed from outside as a whole process, beside a yardstick
// such as `xmllint --noout` on the same file.
//   load_once FILE          the bytes read straight into entries, then sorted
//   load_once --text FILE   the bytes decoded to text first, then read
//   load_once --split FILE  prints how long reading the file, finding the entries and
//                           sorting them took, in this one cold run
//   load_once FILE SAVED    also writes the list to SAVED, as Save would: the file this
//                           program saves, to be loaded in turn
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "playlist/asx.h"
#include "playlist/memory_list.h"
#include "playlist/text_codec.h"

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
    const bool viaText = argc == 3 && std::strcmp(argv[1], "--text") == 0;
    const bool split = argc == 3 && std::strcmp(argv[1], "--split") == 0;
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: load_once [--text|--split] FILE | load_once FILE SAVED\n");
        return 2;
    }
    const char* path = argv[viaText || split ? 2 : 1];
    const char* saved = argc == 3 && !viaText && !split ? argv[2] : nullptr;
    const Clock::time_point start = Clock::now();
    std::FILE* f = std::fopen(path, "rb");
    if (!f || std::fseek(f, 0, SEEK_END) != 0) {
        std::perror(path);
        return 1;
    }
    // One buffer of the file's size, not zeroed first, read once, as Load reads it.
    vorlacue::FileBytes bytes(static_cast<std::size_t>(std::ftell(f)));
    std::rewind(f);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    bytes.resize(got);
    const Clock::time_point read = Clock::now();
    vorlacue::MemoryList list;
    if (viaText) {
        vorlacue::readPlaylist(vorlacue::decodeText({bytes.data(), bytes.size()}), list);
    } else if (split) {
        // What readPlaylist does, a step at a time.
        vorlacue::EntryStore entries =
            vorlacue::readEntries(std::string_view(bytes.data(), bytes.size()));
        const Clock::time_point found = Clock::now();
        entries.sortStable();
        const Clock::time_point sorted = Clock::now();
        list.replaceAll(std::move(entries));
        std::fprintf(stderr, "read %.1f ms, entries %.1f ms, sort %.1f ms, list %.1f ms\n",
                     msBetween(start, read), msBetween(read, found), msBetween(found, sorted),
                     msBetween(sorted, Clock::now()));
    } else {
        vorlacue::readPlaylist(std::string_view(bytes.data(), bytes.size()), list);
    }
    if (saved != nullptr) {
        vorlacue::FileBytes out;
        vorlacue::writePlaylist(list, out);
        std::FILE* s = std::fopen(saved, "wb");
        if (!s || std::fwrite(out.data(), 1, out.size(), s) != out.size() || std::fclose(s) != 0) {
            std::perror(saved);
            return 1;
        }
    }
    return list.count() > 0 ? 0 : 1;
}
