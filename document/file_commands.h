// What a user does with playlist files, below the window: open (Load), append, save and
// export a playlist, and tell what a dropped or named file is. Paths come as FilePaths, whose
// bytes the file system is handed and whose text decides the format by the name.
//
// Each operation gives back its result, or a failure: a kind the window may act on, and the
// reason in a sentence without a full stop that the user reads after "Could not load FILE.".
// None of them shows anything, and none changes the list: the window does that with what
// came back, as one step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "playlist/entry_store.h"
#include "playlist/formats/formats.h"
#include "sys/file_io.h"
#include "sys/file_path.h"

namespace vorlacue::document {

enum class FailureKind {
    Cancelled,     // the user ended it while it waited; there is nothing to say
    Unreadable,    // the file could not be opened or read
    NotAPlaylist,  // it is no playlist this program reads, or holds nothing to add
    Cut,           // it was made shorter while it was read
    NoMemory,      // its entries do not fit in memory
    Unwritable,    // it could not be written; the file on the disk is as it was
};

struct Failure {
    FailureKind kind;
    std::string reason;
};

// The reason of a NoMemory failure, for a window whose own step on the entries runs out.
inline constexpr std::string_view kNoMemoryReason = "There is not enough memory for its entries";

// A value, or the failure that stands in its place.
template <class T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}            // NOLINT: a result is its value
    Result(Failure failure) : m_value(std::move(failure)) {}  // NOLINT: or its failure
    bool ok() const { return m_value.index() == 0; }
    T& value() { return std::get<0>(m_value); }
    const Failure& failure() const { return std::get<1>(m_value); }

private:
    std::variant<T, Failure> m_value;
};

// Load: the entries of the program's own playlist file at path, in the file's order (the
// list sorts them in). The file is read whole before anything is made of it.
Result<EntryStore> openPlaylist(const FilePath& path);

struct Appended {
    EntryStore entries;
    // Entries left out because their address names no local file.
    std::size_t refused = 0;
    // The code page the file was read in, as a person knows it, where it was not UTF-8.
    std::string encoding;
    // The entries, by their index among these, whose path is not what the file wrote: a
    // Windows path given '/' between its names, or a path that named no file taken as the one
    // file that matches it when case and normalisation are not regarded. In order.
    std::vector<std::size_t> changed;
    // The folders (ending with '/') of the drive paths ("C:/Music/") that name no file here,
    // each once, in the order they came: where moved files are to be looked for, the first
    // folder a search learns the new place of.
    std::vector<std::u16string> driveFolders;
};
// Append Playlist: the entries of a playlist file of any format Append reads, in the file's
// order. A file of another system is read as it meant its paths: in its code page, where it
// is not UTF-8 and its name does not say it is (".m3u8"); a Windows path with '/' between its
// names; a path that names no file as the one file that matches it when case and Unicode
// normalisation are not regarded (LooseMatcher). A path that still names none stays as the
// file wrote it.
Result<Appended> readPlaylistToAppend(const FilePath& path);
// What Append says of the code page it read a file in and of the paths it changed, in
// sentences without the last full stop; empty where it has nothing to say.
std::string readingSentence(const Appended& appended);
// What Append says of the entries it left out, without a full stop.
std::string leftOutSentence(std::size_t refused);

// How the window replaces a file: replaceFileSafely, waiting for a lock as it sees fit.
enum class WriteEnd { Written, Failed, Cancelled };
using FileContent = std::function<bool(const FileWriter&)>;
using FileReplacer =
    std::function<WriteEnd(const FilePath& path, const FileContent& content, std::string& reason)>;

// Save: writes entries, top first, to path in the program's own format, through replace.
struct Saved {};
Result<Saved> savePlaylist(const FilePath& path, const EntryStore& entries,
                           const FileReplacer& replace);

// Export: writes entries, in list order, to path in format, each path as options say (the
// export folder is path's own), through replace.
struct Exported {
    // Paths the relative style had to leave absolute.
    std::size_t keptAbsolute = 0;
};
Result<Exported> exportPlaylist(const FilePath& path, const EntryStore& entries,
                                const PlaylistFormat& format, const PathOptions& options,
                                const FileReplacer& replace);

// The export format a chosen name and file dialog filter (from 1) stand for: the name's own
// extension where it has one Export writes, else the filter's, whose extension is then added
// to the name.
const PlaylistFormat& exportFormatFor(FilePath& path, std::uint32_t filter);

// What the file dialogs offer: each format's description and patterns, "|" after each, the
// whole ended by "||". Append's list starts with all its formats at once and ends with all
// files. Save and Load offer the program's own format alone.
const std::u16string& ownFilter();
const std::u16string& exportFilter();
const std::u16string& appendFilter();

// What a dropped file, or one named on the command line, is by its name alone.
enum class NameKind {
    Playlist,              // the program's own: it replaces the list, as Load does
    OtherPlayersPlaylist,  // M3U, M3U8, PLS or XSPF: it joins the list, as Append does
    Other,
};
NameKind kindOfName(const FilePath& path);

// What a drop brings: a folder (a link to a folder is one) is imported with every folder
// below it; a playlist by its name as above; anything else is a media file, added as Add
// adds a path.
enum class DropKind { Folder, Playlist, OtherPlayersPlaylist, MediaFile };
DropKind kindOfDrop(const FilePath& path);

}  // namespace vorlacue::document
