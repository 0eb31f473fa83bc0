// Playlists shaped like a music library, made in the test itself: titles with track numbers
// and repeated words, names in several scripts, paths a few folders deep.
#pragma once

#include <cstddef>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "playlist/memory_list.h"
#include "tests/reference/asx_reference.h"

namespace vorlacue::testing {

// Word choices come from one generator seeded here, so a shorter list made with the same seed is
// the start of a longer one.
inline std::vector<std::u16string> musicEntries(std::size_t count, unsigned seed) {
    static const char16_t* const kWords[] = {
        u"Love",
        u"Night",
        u"Song",
        u"Blue",
        u"Caf\u00E9",
        u"Stra\u00DFe",
        u"\u041D\u043E\u0447\u044C",
        u"\u039F\u03B4\u03CC\u03C2",
        u"\u6771\u4EAC",
        u"\U0001F3B5",
        u"Road",
        u"Home",
    };
    std::mt19937 random(seed);
    // Takes the remainder of the raw output because the standard fixes the numbers mt19937 yields,
    // but not those of its distributions.
    const auto word = [&] { return std::u16string(kWords[random() % std::size(kWords)]); };
    const auto number = [](std::size_t value, int digits) {
        std::u16string text(static_cast<std::size_t>(digits), u'0');
        // Fills from the right, so short values keep leading zeros and digits beyond the width are
        // dropped: 7 in two digits gives "07", 123 gives "23".
        for (int i = digits - 1; i >= 0; --i, value /= 10) {
            text[static_cast<std::size_t>(i)] = static_cast<char16_t>(u'0' + value % 10);
        }
        return text;
    };
    std::vector<std::u16string> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string title = number(i % 20 + 1, 2) + u" - " + word() + u" " + word();
        // Entry 4321 is track 02 in folders numbered 00021 and 06. The words are drawn anew for
        // each entry, so tracks with the same folder numbers may still lie in different folders.
        entries.push_back(title + u"\t/home/user/Music/" + word() + u" " + number(i / 200, 5) +
                          u"/" + word() + u" " + number(i / 20 % 10, 2) + u"/" + title + u".mp3");
    }
    return entries;
}

inline std::string playlistBytes(const std::vector<std::u16string>& entries) {
    MemoryList list;
    for (const std::u16string& e : entries) {
        list.append(e);
    }
    FileBytes out;
    writePlaylist(list, out);
    // Copied by length, so zero bytes within the playlist survive.
    return std::string(out.data(), out.size());
}

inline bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed before the stream is tested, so that a failure to write out buffered bytes also
    // gives false, as a failed open does.
    return static_cast<bool>(out.flush());
}

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vorlacue::testing
