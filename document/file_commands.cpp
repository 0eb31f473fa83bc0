#include "document/file_commands.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <new>
#include <optional>
#include <span>

#include "document/loose_match.h"
#include "playlist/entry.h"
#include "playlist/formats/encodings.h"
#include "playlist/formats/references.h"
#include "sys/file_status.h"

namespace vorlacue::document {

namespace {

// Written a piece at a time straight into the file, so a save needs no buffer the size of the
// playlist.
constexpr std::size_t kPieceBytes = 256 * 1024;

constexpr std::string_view kCutReason = "It was made shorter while it was read";

Failure failure(FailureKind kind, std::string_view reason) {
    return {kind, std::string(reason)};
}

// Whether a path names something on the disk, for readers of paths that may or may not be
// percent-encoded.
bool exists(std::u16string_view file) {
    // A unit is a byte at least: a name this long names nothing, and its bytes would cost
    // three times its units to make.
    if (file.size() > PATH_MAX) {
        return false;
    }
    return pathExists(FilePath::fromText(file));
}

// The paths of a read playlist that name no file, each taken as the file it most likely
// means where that is sure: the path of the same entry read from the bytes as they are, when
// the file was read in a code page (a name on this disk may be in that code page too), else
// the one file that matches it without regard to case and normalisation.
void findWhatPathsMean(Appended& appended, const EntryStore* asBytes) {
    const EntryStore& entries = appended.entries;
    if (asBytes != nullptr && asBytes->size() != entries.size()) {
        asBytes = nullptr;
    }
    LooseMatcher matcher;
    std::vector<std::pair<std::size_t, std::u16string>> taken;
    std::vector<std::size_t> loose;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::u16string_view path = splitEntry(entries.at(i)).path;
        if (path.empty() || path.front() != u'/' || exists(path)) {
            continue;
        }
        if (asBytes != nullptr) {
            const std::u16string_view raw = splitEntry(asBytes->at(i)).path;
            if (raw != path && exists(raw)) {
                taken.emplace_back(i, asBytes->at(i));
                continue;
            }
        }
        if (std::optional<std::u16string> found = matcher.find(path);
            found && *found != path && exists(*found)) {
            taken.emplace_back(i, makeEntry(splitEntry(entries.at(i)).title, *found));
            loose.push_back(i);
        }
    }
    if (!taken.empty()) {
        EntryStore mended;
        std::size_t next = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (next < taken.size() && taken[next].first == i) {
                mended.push_back(taken[next++].second);
            } else {
                mended.push_back(entries.at(i));
            }
        }
        appended.entries = std::move(mended);
        std::vector<std::size_t> changed;
        std::merge(appended.changed.begin(), appended.changed.end(), loose.begin(), loose.end(),
                   std::back_inserter(changed));
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        appended.changed = std::move(changed);
    }
    for (std::size_t i = 0; i < appended.entries.size(); ++i) {
        const std::u16string_view path = splitEntry(appended.entries.at(i)).path;
        if (formats::isDrivePath(path)) {
            const std::u16string folder(path.substr(0, path.rfind(u'/') + 1));
            if (std::find(appended.driveFolders.begin(), appended.driveFolders.end(), folder) ==
                appended.driveFolders.end()) {
                appended.driveFolders.push_back(folder);
            }
        }
    }
}

// Whether the name says what its text is in: ".m3u8" is UTF-8 by its definition.
bool namedUtf8(std::u16string_view path) {
    constexpr std::u16string_view kUtf8 = u".m3u8";
    if (path.size() < kUtf8.size()) {
        return false;
    }
    const std::u16string_view tail = path.substr(path.size() - kUtf8.size());
    for (std::size_t i = 0; i < kUtf8.size(); ++i) {
        const char16_t c = tail[i] >= u'A' && tail[i] <= u'Z' ? tail[i] - u'A' + u'a' : tail[i];
        if (c != kUtf8[i]) {
            return false;
        }
    }
    return true;
}

Result<Saved> written(WriteEnd end, std::string reason) {
    switch (end) {
        case WriteEnd::Written:
            return Saved{};
        case WriteEnd::Cancelled:
            return Failure{FailureKind::Cancelled, {}};
        case WriteEnd::Failed:
            break;
    }
    return Failure{FailureKind::Unwritable, std::move(reason)};
}

std::u16string filterOf(std::span<const PlaylistFormat* const> formats, bool withAll) {
    std::u16string filter;
    if (withAll) {
        std::u16string all;
        for (const PlaylistFormat* format : formats) {
            all += (all.empty() ? u"" : u";") + std::u16string(format->patterns);
        }
        filter += u"All Playlists|" + all + u"|";
    }
    for (const PlaylistFormat* format : formats) {
        filter +=
            std::u16string(format->description) + u"|" + std::u16string(format->patterns) + u"|";
    }
    if (withAll) {
        filter += u"All Files (*.*)|*.*|";
    }
    return filter + u"|";
}

}  // namespace

Result<EntryStore> openPlaylist(const FilePath& path) {
    ByteBuffer bytes;
    std::string reason;
    if (!readWholeFile(path, bytes, reason)) {
        return Failure{FailureKind::Unreadable, std::move(reason)};
    }
    // Its bytes go back as they are read, and the rest before the entries are sorted into the
    // list: the file and the entries are never held whole at once.
    try {
        ReadContext context;
        context.consumed = [&bytes](std::size_t offset) { bytes.release(offset); };
        EntryStore entries = ownFormat().read(bytes.view(), context);
        if (bytes.cut()) {
            return failure(FailureKind::Cut, kCutReason);
        }
        return entries;
    } catch (const std::bad_alloc&) {
        return failure(FailureKind::NoMemory, kNoMemoryReason);
    }
}

std::string leftOutSentence(std::size_t refused) {
    if (refused == 1) {
        return "1 entry was left out: its address names no local file";
    }
    return std::to_string(refused) + " entries were left out: their addresses name no local file";
}

Result<Appended> readPlaylistToAppend(const FilePath& path) {
    ByteBuffer bytes;
    std::string reason;
    if (!readWholeFile(path, bytes, reason)) {
        return Failure{FailureKind::Unreadable, std::move(reason)};
    }
    // Cut shorter after it was opened, the file reads as zeros where its bytes went, which no
    // format takes: that is the reason to give, not what the zeros look like.
    const auto cutOr = [&bytes](FailureKind kind, std::string_view why) {
        return bytes.cut() ? failure(FailureKind::Cut, kCutReason) : failure(kind, why);
    };
    const PlaylistFormat* format = formatForAppend(path.text(), bytes.view());
    if (format == nullptr) {
        return cutOr(FailureKind::NotAPlaylist,
                     "It is not a playlist of a kind this program reads (ASX, M3U, M3U8, PLS or "
                     "XSPF)");
    }
    // The folder the file lies in, which relative paths start from.
    const FilePath folder = path.folder();
    ReadContext context;
    context.folder = folder.text();
    context.exists = exists;
    Appended appended;
    // Entries whose location names no file: an empty path, a NUL, the playlist itself.
    context.refused = [&appended] { ++appended.refused; };
    context.changed = [&appended](std::size_t entry) { appended.changed.push_back(entry); };
    try {
        std::optional<formats::Transcoded> transcoded;
        if ((format->uses & kCodePageText) != 0 && !namedUtf8(path.text())) {
            transcoded = formats::transcodeFromCodePage(bytes.view());
        }
        std::optional<EntryStore> asBytes;
        if (transcoded) {
            appended.encoding = transcoded->encoding;
            appended.entries = format->read(transcoded->bytes, context);
            ReadContext plain = context;
            plain.refused = nullptr;
            plain.changed = nullptr;
            asBytes = format->read(bytes.view(), plain);
        } else {
            // The bytes behind what the reader has done with go back as it reads.
            context.consumed = [&bytes](std::size_t offset) { bytes.release(offset); };
            appended.entries = format->read(bytes.view(), context);
        }
        if (bytes.cut()) {
            return failure(FailureKind::Cut, kCutReason);
        }
        findWhatPathsMean(appended, asBytes ? &*asBytes : nullptr);
        if (appended.entries.empty()) {
            return appended.refused > 0 ? failure(FailureKind::NotAPlaylist,
                                                  "It holds no entries that can be added. " +
                                                      leftOutSentence(appended.refused))
                                        : failure(FailureKind::NotAPlaylist, "It holds no entries");
        }
        return appended;
    } catch (const FormatError& error) {
        return cutOr(FailureKind::NotAPlaylist, error.reason);
    } catch (const std::bad_alloc&) {
        return cutOr(FailureKind::NoMemory, kNoMemoryReason);
    }
}

std::string readingSentence(const Appended& appended) {
    std::string said;
    if (!appended.encoding.empty()) {
        said = "Read as " + appended.encoding + ", not UTF-8";
    }
    if (const std::size_t n = appended.changed.size(); n > 0) {
        said += (said.empty() ? "" : ". ") +
                (n == 1 ? std::string("1 path changed from what the file says")
                        : std::to_string(n) + " paths changed from what the file says") +
                " (Select Changed)";
    }
    return said;
}

Result<Saved> savePlaylist(const FilePath& path, const EntryStore& entries,
                           const FileReplacer& replace) {
    const auto content = [&entries](const FileWriter& write) {
        // The program's own format writes every path as it stands.
        PathMapper paths({});
        return ownFormat().write(entries, paths, kPieceBytes, write);
    };
    std::string reason;
    const WriteEnd end = replace(path, content, reason);
    return written(end, std::move(reason));
}

Result<Exported> exportPlaylist(const FilePath& path, const EntryStore& entries,
                                const PlaylistFormat& format, const PathOptions& options,
                                const FileReplacer& replace) {
    const FilePath folder = path.folder();
    PathOptions withFolder = options;
    withFolder.exportFolder = folder.text();
    PathMapper paths(withFolder);
    const auto content = [&](const FileWriter& write) {
        return format.write(entries, paths, kPieceBytes, write);
    };
    std::string reason;
    const WriteEnd end = replace(path, content, reason);
    Result<Saved> result = written(end, std::move(reason));
    if (!result.ok()) {
        return result.failure();
    }
    return Exported{paths.keptAbsolute()};
}

const PlaylistFormat& exportFormatFor(FilePath& path, std::uint32_t filter) {
    const std::span<const PlaylistFormat* const> formats = exportFormats();
    for (const PlaylistFormat* format : formats) {
        if (matchesName(*format, path.text())) {
            return *format;
        }
    }
    const PlaylistFormat& chosen =
        *formats[filter >= 1 && filter <= formats.size() ? filter - 1 : 0];
    // "*.m3u8;*.m3u": the first pattern's extension.
    const std::u16string_view patterns = chosen.patterns;
    path = path + patterns.substr(1, patterns.find(u';') - 1);
    return chosen;
}

const std::u16string& ownFilter() {
    static const PlaylistFormat* const own[] = {&ownFormat()};
    static const std::u16string filter = filterOf(own, false);
    return filter;
}

const std::u16string& exportFilter() {
    static const std::u16string filter = filterOf(exportFormats(), false);
    return filter;
}

const std::u16string& appendFilter() {
    static const std::u16string filter = filterOf(appendFormats(), true);
    return filter;
}

NameKind kindOfName(const FilePath& path) {
    if (matchesName(ownFormat(), path.text())) {
        return NameKind::Playlist;
    }
    for (const PlaylistFormat* format : appendFormats()) {
        if (format->patterns != ownFormat().patterns && matchesName(*format, path.text())) {
            return NameKind::OtherPlayersPlaylist;
        }
    }
    return NameKind::Other;
}

DropKind kindOfDrop(const FilePath& path) {
    // A link to a folder is a folder.
    if (isFolder(path)) {
        return DropKind::Folder;
    }
    switch (kindOfName(path)) {
        case NameKind::Playlist:
            return DropKind::Playlist;
        case NameKind::OtherPlayersPlaylist:
            return DropKind::OtherPlayersPlaylist;
        case NameKind::Other:
            break;
    }
    return DropKind::MediaFile;
}

}  // namespace vorlacue::document
