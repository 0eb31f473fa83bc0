// Copy to Folder: the list's files and a playlist that names them, copied into a folder (a
// stick, a card, a phone's storage, any folder) so that the playlist plays there.
//
// Names are made safe for FAT and exFAT, whatever the folder's own file system takes, since
// a folder is often a card that goes into a device next. The files are copied first, each
// into a new file that replaces its place only when whole; the playlist is written last and
// replaced safely, so a copy that fails or is cancelled never leaves a playlist naming files
// that are not there. A file whose size and modification time already match is not copied
// again, so a copy that stopped half-way is finished by running it again.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "playlist/entry_store.h"

namespace vorlacue::document {

enum class CopyLayout {
    KeepFolders,  // each file's folders below the files' common folder
    Flat,         // all in one folder, as "001 - Title.ext" in list order
};

enum class LineEnd { Lf, CrLf };
enum class TextEncoding { Utf8, Utf8WithBom, Windows1252 };

// How a device wants its playlist written.
struct CopyProfile {
    std::string name;
    // The playlist's format by its extension: "m3u8", "m3u" or "xspf".
    std::string format = "m3u8";
    // Empty: the playlist lies beside the music, in the destination folder. Else the folder
    // of its own, below the destination, that the device reads playlists from.
    std::u16string playlistFolder;
    char16_t separator = u'/';
    LineEnd lineEnd = LineEnd::Lf;
    TextEncoding encoding = TextEncoding::Utf8;
    // Empty: paths are relative to the playlist. Else what comes before each path from the
    // destination folder (a drive, "E:\", or a root, "/"), for devices that read no
    // relative paths.
    std::u16string prefix;

    bool operator==(const CopyProfile&) const = default;
};

// The profiles every user has: "Generic (M3U8)", "Car stereo (M3U, \, CRLF)" and "Player
// with a playlist folder".
std::span<const CopyProfile> givenProfiles();

// Profiles the user kept, by name, in a text file of their own (profilesPath), read and
// written by these two. A file that is not there holds none.
struct ProfilesRead {
    std::vector<CopyProfile> profiles;
    bool ok = true;
    std::string reason;
};
ProfilesRead readProfiles(const std::string& path);
// Writes the kept profiles, replacing the file safely; false with reason on failure.
bool writeProfiles(const std::string& path, const std::vector<CopyProfile>& profiles,
                   std::string& reason);
// The file the user's profiles are kept in: $XDG_CONFIG_HOME/vorlacue/copy-profiles, or
// under ~/.config.
std::string profilesPath();
// The profile called name: a kept one first, then a given one. nullptr: none.
const CopyProfile* findProfile(std::string_view name, const std::vector<CopyProfile>& kept);

struct CopyRequest {
    // The folder copied into; it must exist.
    std::u16string destination;
    // The playlist's name without its extension; made safe as the files' names are.
    std::u16string playlistName;
    CopyLayout layout = CopyLayout::KeepFolders;
    CopyProfile profile;
};

// Told of the copy's progress on the copying thread; cancel may be set from any thread.
struct CopyProgress {
    std::function<void(std::uint64_t doneBytes, std::uint64_t totalBytes, std::size_t doneFiles,
                       std::size_t totalFiles, std::u16string_view file)>
        onProgress;
    std::atomic<bool> cancel{false};
};

struct CopyReport {
    enum class End {
        Done,       // every file there and the playlist written
        Cancelled,  // stopped by the user: the files copied so far stay, no playlist
        Failed,     // stopped by a failure (reason), before or half-way
    };
    End end = End::Done;
    std::string reason;

    // Files copied, and files that were there already as they are in the list.
    std::size_t copied = 0;
    std::size_t skipped = 0;
    std::uint64_t copiedBytes = 0;
    // Of the files to copy, how many there are in all.
    std::size_t files = 0;
    // The playlist written (the destination's path), on Done.
    std::u16string playlist;

    // Entries left out: the path, and why, in a sentence without a full stop.
    std::vector<std::pair<std::u16string, std::string>> leftOut;
    // Files whose name had to change: the source's path and the name written, from the
    // destination folder.
    std::vector<std::pair<std::u16string, std::u16string>> renamed;
    // Paths the playlist's encoding cannot write: the files are copied, the playlist leaves
    // them out.
    std::vector<std::u16string> unwritable;
};

// Copies the entries' files into the request's folder and writes the playlist there.
CopyReport copyToFolder(const EntryStore& entries, const CopyRequest& request,
                        CopyProgress& progress);

// A name that FAT and exFAT take: the characters they reserve (<>:"/\|?* and control
// characters), bytes that are not UTF-8, and '%' and '#' (which players read two ways in a
// playlist's line) become '_', trailing dots and spaces go, a
// device name (CON, NUL, COM1, ...) gets a '_' after it, and the name is cut, its extension
// kept, to 255 UTF-16 units and to maxBytes bytes of UTF-8.
std::u16string safeFileName(std::u16string_view name, std::size_t maxBytes = 255);

// The local paths of the entries whose file is not there (a web address is never missing),
// once each, in list order.
std::vector<std::u16string> missingFiles(const EntryStore& entries);

// What a report says, in lines for a person: what was copied, left out, renamed.
std::string reportText(const CopyReport& report);

}  // namespace vorlacue::document
