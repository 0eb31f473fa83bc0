// The playlist formats the program knows, in one table: each with its name, the file names
// it goes by, a reader and a writer that hands its bytes out a piece at a time.
//
// The first row is the program's own ASX, the one layout Save writes and Load reads. The
// others are how other players' playlists come in (Append Playlist) and go out (Export). A
// new format is a file of its own with its reader and writer, and one row in formats.cpp.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "playlist/entry_store.h"

namespace vorlacue {

// Takes each piece of a file's bytes in order; false stops the writing.
using PieceSink = std::function<bool(std::string_view)>;

// What a reader needs to know beyond the bytes.
struct ReadContext {
    // The folder the playlist file lies in, ending with '/', for paths given relative to it.
    // Empty: relative paths stay as they are.
    std::u16string_view folder;
    // Whether a path names an existing file; for formats whose paths may or may not be
    // percent-encoded. Unset: every raw path is taken as it stands.
    std::function<bool(std::u16string_view path)> exists;
    // Told that the bytes before an offset are done with, so their memory may go back while
    // the rest is read. Unset: nobody needs to know.
    std::function<void(std::size_t offset)> consumed;
    // Told of each entry left out because its location names no file: an empty path, a path
    // that holds a NUL, or the playlist itself. Unset: nobody counts them.
    std::function<void()> refused;
    // Told of each entry whose path is not what the file wrote, by its index among the
    // entries read: a Windows path given '/' between its names. Unset: nobody needs to know.
    std::function<void(std::size_t entry)> changed;
};

// How an exported playlist writes the paths of local files.
enum class PathStyle {
    AsTheyStand,
    // Relative to the exported file's folder, where the file shares a folder with it below
    // the root; otherwise absolute.
    Relative,
    // A leading folder replaced by another.
    ReplaceFolder,
};

struct PathOptions {
    PathStyle style = PathStyle::AsTheyStand;
    // Relative: the folder of the exported file, absolute, ending with '/'.
    std::u16string_view exportFolder;
    // ReplaceFolder: the leading folder to replace and what takes its place, each ending
    // with '/' (as the user typed them, with the '/' added where missing).
    std::u16string_view fromFolder;
    std::u16string_view toFolder;
};

// Rewrites each path as the options say, and counts those that could not be written
// relative.
class PathMapper {
public:
    explicit PathMapper(const PathOptions& options);
    // The path to write: the path itself, or a text kept in scratch.
    std::u16string_view map(std::u16string_view path, std::u16string& scratch);
    // Paths the relative style had to leave absolute.
    std::size_t keptAbsolute() const { return m_keptAbsolute; }
    // Counts what another mapper of the same options (one thread's share) kept absolute.
    void absorb(const PathMapper& share) { m_keptAbsolute += share.m_keptAbsolute; }
    // A mapper of the same options that has counted nothing yet.
    PathMapper share() const {
        PathMapper copy(*this);
        copy.m_keptAbsolute = 0;
        return copy;
    }
    bool identity() const { return m_options.style == PathStyle::AsTheyStand; }

private:
    PathOptions m_options;
    std::u16string m_from;
    std::u16string m_to;
    std::size_t m_keptAbsolute = 0;
};

// What a format is used for, as flags of a row of the table.
enum FormatUse : unsigned {
    kOwnFormat = 1,     // what Save writes and Load reads
    kExportFormat = 2,  // Export writes it, in the order of the table
    kAppendFormat = 4,  // Append Playlist reads it, in the order of the table
    // Its files may be written in another system's code page, which Append then reads them
    // in (playlist/formats/encodings.h).
    kCodePageText = 8,
};

struct PlaylistFormat {
    // Short name, as messages and tests call it.
    std::string_view name;
    // The file dialog's filter for it: description, then patterns separated by ';'.
    std::u16string_view description;
    std::u16string_view patterns;
    // The entries of a file's bytes, in the file's order. Throws FormatError when the bytes
    // are not a playlist of this format at all, std::bad_alloc when memory runs out.
    EntryStore (*read)(std::string_view bytes, const ReadContext& context);
    // Writes the entries, top first, each path as paths says, to sink a piece at a time.
    // Returns false as soon as sink does. The program's own format hands out pieces of about
    // pieceBytes (larger while one entry needs it, and at least 64 KiB where a long list is
    // written on several threads); the other formats make their records on several threads
    // and hand out a batch of entries at a time, whatever pieceBytes says.
    bool (*write)(const EntryStore& entries, PathMapper& paths, std::size_t pieceBytes,
                  const PieceSink& sink);
    // Whether bytes look like this format's (a header or root element), to tell formats apart
    // where a name does not.
    bool (*looksLike)(std::string_view bytes);
    // FormatUse flags.
    unsigned uses;
};

// A reader's reason to refuse a file, in a sentence without a full stop.
struct FormatError {
    std::string reason;
};

// Every format, the program's own ASX first.
std::span<const PlaylistFormat> playlistFormats();
// The program's own ASX: what Save writes and Load reads.
const PlaylistFormat& ownFormat();

// The formats Export writes, in the order its file dialog lists them: the rows of the table
// that say so.
std::span<const PlaylistFormat* const> exportFormats();
// The formats Append Playlist reads, in the order its file dialog lists them.
std::span<const PlaylistFormat* const> appendFormats();

// Whether the file name (a path or a bare name) matches one of the format's patterns,
// whatever its case.
bool matchesName(const PlaylistFormat& format, std::u16string_view name);

// How far into a file its content is looked at to tell its format.
inline constexpr std::size_t kRecognisedWithin = 64 * 1024;

// The format Append Playlist reads a file with: the one its first kRecognisedWithin bytes
// show, else the one its name matches. nullptr: none.
const PlaylistFormat* formatForAppend(std::u16string_view name, std::string_view bytes);

}  // namespace vorlacue
