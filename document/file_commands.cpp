#include "document/file_commands.h"

#include <climits>
#include <new>
#include <span>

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
    // The bytes behind what the reader has done with go back as it reads.
    context.consumed = [&bytes](std::size_t offset) { bytes.release(offset); };
    try {
        appended.entries = format->read(bytes.view(), context);
        if (bytes.cut()) {
            return failure(FailureKind::Cut, kCutReason);
        }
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
