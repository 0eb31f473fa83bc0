// Playlists written in another system's code page: their text told from its bytes and made
// UTF-8, for the readers, which read UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlacue::formats {

struct Transcoded {
    // The text as UTF-8.
    std::string bytes;
    // The code page it was read in, as a person knows it ("Windows-1252", "Shift-JIS").
    std::string encoding;
};

// Bytes without a byte order mark that are not valid UTF-8, read in the code page ICU's
// charset detector names for them, where that is one of those a playlist of another system
// is written in: Windows-1252, Latin-1, Shift-JIS, GBK, EUC-KR or Big5. Nothing for valid
// UTF-8, for a text with a mark, and where the detector names none of those or the bytes do
// not read in it.
std::optional<Transcoded> transcodeFromCodePage(std::string_view bytes);

}  // namespace vorlacue::formats
