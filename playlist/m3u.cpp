// M3U and M3U8: one location a line, each after an optional "#EXTINF:length,title".
#include <cstring>

#include "entry.h"
#include "format_tools.h"

namespace vorlacue {
namespace {

using namespace formats;

bool looksM3u(std::string_view bytes) {
    return startsWithNoCase(bytes, "#extm3u");
}

// Splits the bytes into lines ended by LF, CR LF or CR.
template <class Line>
void forEachLine(std::string_view text, Line line) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t e = i;
        while (e < text.size() && text[e] != '\n' && text[e] != '\r') {
            ++e;
        }
        line(text.substr(i, e - i));
        if (e < text.size() && text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') {
            ++e;
        }
        i = e + 1;
    }
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

namespace formats {

std::u16string plainLocationToPath(std::string_view line, const ReadContext& context) {
    std::u16string raw = formats::locationToPath(line, context.folder, false);
    if (line.find('%') == std::string_view::npos || !context.exists || formats::isWebAddress(raw) ||
        line.substr(0, 5) == "file:") {
        return raw;
    }
    std::u16string decoded = formats::locationToPath(line, context.folder, true);
    if (decoded != raw && !context.exists(raw) && context.exists(decoded)) {
        return decoded;
    }
    return raw;
}

}  // namespace formats

namespace {

EntryStore readM3u(std::string_view bytes, const ReadContext& context) {
    const std::string_view text = withoutBom(bytes);
    if (text.find('\0') != std::string_view::npos) {
        throw FormatError{"It is not a text playlist"};
    }
    EntryStore entries;
    std::u16string title;
    forEachLine(text, [&](std::string_view rawLine) {
        const std::string_view line = trimmed(rawLine);
        if (line.empty()) {
            return;
        }
        if (line.front() == '#') {
            if (line.substr(0, 8) == "#EXTINF:") {
                // The title is the rest of the line after the length, as it stands.
                const std::size_t comma = line.find(',');
                title = comma == std::string_view::npos ? std::u16string()
                                                        : decodePlain(line.substr(comma + 1));
                untabTitle(title.data(), title.data() + title.size());
            }
            return;
        }
        entries.push_back(makeEntry(title, plainLocationToPath(line, context)));
        title.clear();
    });
    return entries;
}

constexpr std::string_view kInfo = "#EXTINF:-1,";
constexpr std::string_view kFile = "file://";

inline char* put(char* d, std::string_view s) {
    std::memcpy(d, s.data(), s.size());
    return d + s.size();
}

std::size_t m3uRoom(const EntryParts& parts, std::u16string_view path) {
    return kInfo.size() + kFile.size() + 2 +
           kWorstBytesPerUnit * (parts.title.size() + path.size());
}

char* m3uRecord(const EntryParts& parts, std::u16string_view path, char* d) {
    // One player reads "#EXTINF:-1," as the title "-1,": an entry without a title has no
    // info line at all.
    if (!parts.title.empty()) {
        d = put(d, kInfo);
        d = writeLineText(parts.title, d);
        *d++ = '\n';
    }
    if (isWebAddress(path)) {
        d = writeLineText(path, d);
    } else if (!path.empty() && path.front() == u'/' && isPlainReference(path)) {
        // An absolute path with nothing in it a player could read two ways.
        d = writeLineText(path, d);
    } else if (!path.empty() && path.front() == u'/') {
        // Players read even an absolute line as a URL, cutting it at '#' or '?' and decoding
        // '%'; and bytes that are not UTF-8, or a line break, would not survive a line of
        // UTF-8 text. A file:// URL carries all of them escaped.
        d = put(d, kFile);
        d = writeUrlPath(path, UrlEscapes::Players, false, d);
    } else {
        // A relative reference holds nothing a player could read two ways (the path mapper
        // sees to that), so it goes as it is.
        d = writeLineText(path, d);
    }
    *d++ = '\n';
    return d;
}

bool writeM3u(const EntryStore& entries, PathMapper& paths, std::size_t, const PieceSink& sink) {
    return writeRecords(entries, paths, sink, "#EXTM3U\n", {}, m3uRoom, m3uRecord);
}

}  // namespace

extern const PlaylistFormat kM3uFormat;
const PlaylistFormat kM3uFormat = {
    "M3U8", u"M3U Playlists (*.m3u8 *.m3u)", u"*.m3u8;*.m3u", readM3u, writeM3u, looksM3u,
};

}  // namespace vorlacue
