// Small real audio files for the tests, made by Debian's encoders from a tone the test writes,
// with tags written by TagLib.
#pragma once

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace vorlacue::testing {

inline constexpr int kToneRate = 44100;
inline constexpr int kToneSeconds = 2;

// Two seconds of a quiet tone, mono, 16 bits: something every encoder takes.
inline bool writeWave(const std::string& path) {
    const std::uint32_t samples = kToneRate * kToneSeconds;
    const std::uint32_t data = samples * 2;
    std::string bytes;
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
        }
    };
    bytes += "RIFF";
    put(36 + data, 4);
    bytes += "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(kToneRate, 4), put(kToneRate * 2, 4), put(2, 2),
        put(16, 2);
    bytes += "data";
    put(data, 4);
    for (std::uint32_t i = 0; i < samples; ++i) {
        put(static_cast<std::uint16_t>((i / 50) % 2 != 0 ? 600 : -600), 2);
    }
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out.flush());
}

struct AudioKind {
    const char* extension;
    const char* encoder;  // the command, with IN and OUT
};

inline constexpr AudioKind kAudioKinds[] = {
    {"mp3", "lame --quiet --noreplaygain IN OUT"},
    {"flac", "flac --silent -o OUT IN"},
    {"ogg", "oggenc --quiet -o OUT IN"},
    {"opus", "opusenc --quiet IN OUT"},
};

// Encodes the wave file into out; false when the encoder failed or is missing.
inline bool encode(const AudioKind& kind, const std::string& wave, const std::string& out) {
    std::string command = kind.encoder;
    command.replace(command.find("IN"), 2, "'" + wave + "'");
    command.replace(command.find("OUT"), 3, "'" + out + "'");
    return std::system((command + " </dev/null").c_str()) == 0;
}

inline bool writeTags(const std::string& path, const char* artist, const char* title,
                      const char* album) {
    TagLib::FileRef file(path.c_str(), false);
    if (file.isNull()) {
        return false;
    }
    file.tag()->setArtist(TagLib::String(artist, TagLib::String::UTF8));
    file.tag()->setTitle(TagLib::String(title, TagLib::String::UTF8));
    file.tag()->setAlbum(TagLib::String(album, TagLib::String::UTF8));
    return file.save();
}

}  // namespace vorlacue::testing
