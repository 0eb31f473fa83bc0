// One Load, as a user's first Load in a fresh process: a playlist file's bytes to the sorted
// list, nothing warmed up before. Timed from outside as a whole process, beside a yardstick
// such as `xmllint --noout` on the same file.
//   load_once FILE
#include <cstdio>
#include <string>

#include "playlist/asx.h"
#include "playlist/memory_list.h"
#include "playlist/text_codec.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: load_once FILE\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::string bytes;
    char buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
        bytes.append(buffer, got);
    }
    std::fclose(f);
    vorlacue::MemoryList list;
    vorlacue::readPlaylist(vorlacue::decodeText(bytes), list);
    return list.count() > 0 ? 0 : 1;
}
