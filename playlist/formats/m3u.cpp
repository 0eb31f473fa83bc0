// M3U and M3U8: one location a line, each after an optional "#EXTINF:length,title".
#include <algorithm>
#include <cstring>
#include <optional>

#include "base/text/text_codec.h"
#include "format_tools.h"
#include "playlist/entry.h"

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

// Whether percent-decoding changes the bytes: a '%' and two hex digits somewhere. Without
// one, the decoded path is the raw one, and making it would only cost its memory.
bool holdsEscape(std::string_view line) {
    const auto hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    for (std::size_t i = 0; i + 2 < line.size(); ++i) {
        if (line[i] == '%' && hex(line[i + 1]) && hex(line[i + 2])) {
            return true;
        }
    }
    return false;
}

}  // namespace

namespace formats {

namespace {

std::optional<std::u16string> plainLocationAsWritten(std::string_view line,
                                                     const ReadContext& context) {
    std::optional<std::u16string> raw = plainPathToPath(line, context.folder, false);
    if (!raw || !holdsEscape(line) || !context.exists || isWebAddress(*raw) ||
        line.substr(0, 5) == "file:") {
        return raw;
    }
    std::optional<std::u16string> decoded = plainPathToPath(line, context.folder, true);
    if (decoded && *decoded != *raw && !context.exists(*raw) && context.exists(*decoded)) {
        return decoded;
    }
    return raw;
}

}  // namespace

std::optional<std::u16string> plainLocationToPath(std::string_view line, const ReadContext& context,
                                                  bool* windows) {
    const std::optional<std::string> slashes = windowsLocation(line);
    if (!slashes) {
        return plainLocationAsWritten(line, context);
    }
    // A backslash is a part of a name here, and a program of this system may have written
    // one: a file of that very name wins.
    const bool backslashes = *slashes != trimmed(line);
    if (backslashes && context.exists && !isDrivePath(trimmed(line))) {
        std::optional<std::u16string> raw = plainLocationAsWritten(line, context);
        if (raw && context.exists(*raw)) {
            return raw;
        }
    }
    if (windows != nullptr) {
        *windows = backslashes;
    }
    return plainLocationAsWritten(*slashes, context);
}

bool appendPlainEntry(EntryStore& entries, std::string_view titleBytes, std::string_view line,
                      const ReadContext& context, const std::function<void(const char*)>& done) {
    // An absolute path with nothing in it that the reading trims, resolves or decodes (no
    // blank at its end, no "." or ".." folder, no NUL, no escape to weigh) reads as its
    // bytes: it is decoded straight into its entry, a long one handing its bytes back as it
    // goes, with no copy of it on the way.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    if (!line.empty() && line.front() == '/' && !blank(line.back()) &&
        line.find("/.") == std::string_view::npos &&
        std::memchr(line.data(), '\0', line.size()) == nullptr &&
        !(context.exists && holdsEscape(line))) {
        entries.emplaceBack(titleBytes.size() + 1 + line.size(), [&](char16_t* d) {
            char16_t* const first = d;
            d = decodeUtf8(titleBytes, d);
            untabTitle(first, d);
            *d++ = kEntrySeparator;
            return decodeUtf8InPieces(line, d, done);
        });
        return true;
    }
    bool windows = false;
    const std::optional<std::u16string> path = plainLocationToPath(line, context, &windows);
    if (!path) {
        return false;
    }
    if (windows && context.changed) {
        context.changed(entries.size());
    }
    // The location's bytes are done with, the title's not yet where they come first.
    if (done) {
        const char* const lineEnd = line.data() + line.size();
        done(titleBytes.empty() ? lineEnd : std::min(titleBytes.data(), lineEnd));
    }
    appendEntry(entries, titleBytes, *path);
    return true;
}

}  // namespace formats

namespace {

EntryStore readM3u(std::string_view bytes, const ReadContext& context) {
    const std::string_view text = withoutBom(bytes);
    if (text.find('\0') != std::string_view::npos) {
        throw FormatError{"It is not a text playlist"};
    }
    // The bytes behind the last entry go back as the reading goes, a long location's as it
    // is decoded: a line costs its entry, not its bytes as well. A title waits as its bytes
    // until its entry is made.
    constexpr std::size_t kConsumedStep = std::size_t{1} << 20;
    std::size_t handedBack = 0;
    const auto handBack = [&](const char* upTo) {
        const auto offset = static_cast<std::size_t>(upTo - bytes.data());
        if (context.consumed && offset - handedBack >= kConsumedStep) {
            context.consumed(offset);
            handedBack = offset;
        }
    };
    const std::function<void(const char*)> decoded =
        context.consumed ? std::function<void(const char*)>(handBack) : nullptr;
    EntryStore entries;
    std::string_view title;
    forEachLine(text, [&](std::string_view rawLine) {
        const std::string_view line = trimmed(rawLine);
        if (line.empty()) {
            return;
        }
        if (line.front() == '#') {
            if (line.substr(0, 8) == "#EXTINF:") {
                // The title is the rest of the line after the length, as it stands: only the
                // line's end goes, so a title that ends in blanks keeps them.
                const std::string_view info = rawLine.substr(rawLine.find('#'));
                const std::size_t comma = info.find(',');
                title =
                    comma == std::string_view::npos ? std::string_view() : info.substr(comma + 1);
            }
            return;
        }
        if (!appendPlainEntry(entries, title, line, context, decoded) && context.refused) {
            context.refused();
        }
        title = {};
        handBack(line.data() + line.size());
    });
    return entries;
}

constexpr std::string_view kInfo = "#EXTINF:-1,";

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
    } else if (!path.empty() && path.front() == u'/') {
        if (isPlainReference(path) && path.back() != u' ' && !hasDotSegment(path)) {
            // An absolute path with nothing in it a player could read two ways.
            d = writeLineText(path, d);
        } else {
            // Players read even an absolute line as a URL, cutting it at '#' or '?' and
            // decoding '%'; bytes that are not UTF-8, or a line break, would not survive a
            // line of UTF-8 text; a reader trims blanks at the end and resolves "." and "..".
            // A file:// URL carries all of them escaped.
            d = put(d, kFile);
            d = writeFileUrlPath(path, UrlEscapes::Players, false, d);
        }
    } else if (isPlainLine(path) && !path.empty() && path.back() != u' ') {
        // A relative reference holds nothing a player could read two ways (the path mapper
        // sees to that), so it goes as it is; after "./" where it would read as a comment,
        // a URL or a padded line.
        if (path.front() == u' ' || path.front() == u'#' ||
            (path.size() >= 5 && (path[0] | 0x20) == u'f' && (path[1] | 0x20) == u'i' &&
             (path[2] | 0x20) == u'l' && (path[3] | 0x20) == u'e' && path[4] == u':')) {
            d = put(d, "./");
        }
        d = writeLineText(path, d);
    } else {
        // What a plain line cannot carry: as a file: URL relative to the playlist.
        d = put(d, "file:");
        d = writeRelativeReference(path, UrlEscapes::Players, false, d);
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
    "M3U8",
    u"M3U Playlists (*.m3u8 *.m3u)",
    u"*.m3u8;*.m3u",
    readM3u,
    writeM3u,
    looksM3u,
    kExportFormat | kAppendFormat | kCodePageText,
};

}  // namespace vorlacue
