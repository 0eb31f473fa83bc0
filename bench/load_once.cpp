// One Load, as a user's first Load in a fresh process: a playlist file's bytes to the sorted
// list, nothing warmed up before. Timed from outside as a whole process, beside a yardstick
// such as `xmllint --noout` on the same file.
//   load_once FILE          the bytes read straight into entries
//   load_once --text FILE   the bytes decoded to text first, then read
#include <cstdio>
#include <cstring>
#include <string>

#include "playlist/asx.h"
#include "playlist/memory_list.h"
#include "playlist/text_codec.h"

int main(int argc, char** argv) {
    const bool viaText = argc == 3 && std::strcmp(argv[1], "--text") == 0;
    if (argc != 2 && !viaText) {
        std::fprintf(stderr, "usage: load_once [--text] FILE\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    std::FILE* f = std::fopen(path, "rb");
    if (!f || std::fseek(f, 0, SEEK_END) != 0) {
        std::perror(path);
        return 1;
    }
    // One buffer of the file's size, read once, as a file class's read-all does.
    std::string bytes(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    bytes.resize(got);
    vorlacue::MemoryList list;
    if (viaText) {
        vorlacue::readPlaylist(vorlacue::decodeText(bytes), list);
    } else {
        vorlacue::readPlaylist(std::string_view(bytes), list);
    }
    return list.count() > 0 ? 0 : 1;
}
