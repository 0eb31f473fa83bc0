#include "formats.h"

#include <algorithm>
#include <array>
#include <vector>

#include "asx.h"
#include "format_tools.h"

namespace vorlacue {

// The rows, each defined beside its reader and writer.
extern const PlaylistFormat kPlayerAsxFormat;  // asx_players.cpp
extern const PlaylistFormat kM3uFormat;        // m3u.cpp
extern const PlaylistFormat kPlsFormat;        // pls.cpp
extern const PlaylistFormat kXspfFormat;       // xspf.cpp

namespace {

EntryStore readOwn(std::string_view bytes, const ReadContext& context) {
    return readEntries(bytes, context.consumed);
}

bool writeOwn(const EntryStore& entries, PathMapper&, std::size_t pieceBytes,
              const PieceSink& sink) {
    // The one layout, byte for byte: paths always as they stand.
    return writeEntriesInPieces(entries, pieceBytes, sink);
}

// Only the program's own files begin so: its header, then an entry or the trailer, as Save
// writes them, with nothing escaped.
bool looksOwn(std::string_view bytes) {
    constexpr std::string_view kHeader = "<ASX VERSION=\"3.0\">\n";
    if (bytes.substr(0, kHeader.size()) != kHeader) {
        return false;
    }
    const std::string_view rest = bytes.substr(kHeader.size());
    return rest.substr(0, 15) == "<entry>\n<title>" || rest == "</ASX>";
}

const PlaylistFormat kOwnAsxFormat = {
    "ASX", u"Playlist Files (*.ASX)", u"*.asx", readOwn, writeOwn, looksOwn, kOwnFormat,
};

}  // namespace

std::span<const PlaylistFormat> playlistFormats() {
    static const std::array<PlaylistFormat, 5> kFormats = {
        kOwnAsxFormat, kPlayerAsxFormat, kM3uFormat, kPlsFormat, kXspfFormat,
    };
    return kFormats;
}

const PlaylistFormat& ownFormat() {
    return playlistFormats().front();
}

namespace {

// The rows of the table that have use, in its order.
std::vector<const PlaylistFormat*> formatsFor(FormatUse use) {
    std::vector<const PlaylistFormat*> rows;
    for (const PlaylistFormat& format : playlistFormats()) {
        if ((format.uses & use) != 0) {
            rows.push_back(&format);
        }
    }
    return rows;
}

}  // namespace

std::span<const PlaylistFormat* const> exportFormats() {
    static const std::vector<const PlaylistFormat*> kExport = formatsFor(kExportFormat);
    return kExport;
}

std::span<const PlaylistFormat* const> appendFormats() {
    static const std::vector<const PlaylistFormat*> kAppend = formatsFor(kAppendFormat);
    return kAppend;
}

bool matchesName(const PlaylistFormat& format, std::u16string_view name) {
    const auto lower = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    std::u16string_view patterns = format.patterns;
    while (!patterns.empty()) {
        const std::size_t semi = patterns.find(u';');
        std::u16string_view pattern = patterns.substr(0, semi);
        patterns =
            semi == std::u16string_view::npos ? std::u16string_view() : patterns.substr(semi + 1);
        // Patterns are "*.ext": the name ends with ".ext" and has something before it.
        if (pattern.substr(0, 1) != u"*") {
            continue;
        }
        pattern.remove_prefix(1);
        if (name.size() <= pattern.size()) {
            continue;
        }
        const std::u16string_view tail = name.substr(name.size() - pattern.size());
        bool same = true;
        for (std::size_t i = 0; i < pattern.size() && same; ++i) {
            same = lower(tail[i]) == lower(pattern[i]);
        }
        if (same && name[name.size() - pattern.size() - 1] != u'/') {
            return true;
        }
    }
    return false;
}

const PlaylistFormat* formatForAppend(std::u16string_view name, std::string_view bytes) {
    // Each format shows itself in its first bytes; looking further would read all of a file
    // that is none of them (gigabytes, for a sparse one) only to learn that. The reader then
    // chosen may still refuse the rest, with its reason.
    const std::string_view head = bytes.substr(0, kRecognisedWithin);
    // The program's own files are read by its own rules, so they come back exactly as saved.
    if (ownFormat().looksLike(head)) {
        return &ownFormat();
    }
    for (const PlaylistFormat* format : appendFormats()) {
        if (format->looksLike(head)) {
            return format;
        }
    }
    for (const PlaylistFormat* format : appendFormats()) {
        if (matchesName(*format, name)) {
            return format;
        }
    }
    return nullptr;
}

PathMapper::PathMapper(const PathOptions& options) : m_options(options) {
    const auto folder = [](std::u16string_view text) {
        std::u16string f(text);
        if (f.empty() || f.back() != u'/') {
            f.push_back(u'/');
        }
        return f;
    };
    if (options.style == PathStyle::ReplaceFolder) {
        m_from = folder(options.fromFolder);
        m_to = options.toFolder.empty() ? std::u16string() : folder(options.toFolder);
    } else if (options.style == PathStyle::Relative) {
        m_from = folder(options.exportFolder);
    }
}

std::u16string_view PathMapper::map(std::u16string_view path, std::u16string& scratch) {
    if (m_options.style == PathStyle::AsTheyStand || path.empty() || path.front() != u'/') {
        return path;  // web addresses and relative paths stay as they are
    }
    if (m_options.style == PathStyle::ReplaceFolder) {
        if (path.substr(0, m_from.size()) != m_from) {
            return path;
        }
        scratch.assign(m_to);
        scratch.append(path.substr(m_from.size()));
        return scratch;
    }
    // Relative: the longest common leading folder of the path and the exported file's.
    const std::u16string_view folder = m_from;
    const std::size_t limit = std::min(folder.size(), path.size());
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(folder.begin(), folder.begin() + static_cast<std::ptrdiff_t>(limit),
                      path.begin())
            .first -
        folder.begin());
    // Just after the last '/' both share.
    const std::size_t common = same == 0 ? 0 : folder.rfind(u'/', same - 1) + 1;
    if (common <= 1 || !formats::isPlainReference(path) || formats::hasDotSegment(path)) {
        // Only the root in common: most likely another disk, which a copy of the playlist's
        // folder would not bring along. And players read a relative reference differently,
        // some as a URL with its escapes and some as a plain path, so one that needs an
        // escape ('%', '#', '?', a byte that is not UTF-8) would name another file in one of
        // them; a "." or ".." folder of its own would be taken as a step of the way. Each
        // stays absolute, which every player reads the same.
        ++m_keptAbsolute;
        return path;
    }
    scratch.clear();
    for (std::size_t i = common; i < folder.size(); ++i) {
        if (folder[i] == u'/') {
            scratch.append(u"../");
        }
    }
    scratch.append(path.substr(common));
    return scratch;
}

}  // namespace vorlacue
