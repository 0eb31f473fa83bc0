// Running the folder scan on the user-interface thread, with a progress window for a scan
// that takes long.
#pragma once

#include <QString>
#include <chrono>
#include <optional>
#include <string_view>

#include "playlist/entry_store.h"
#include "sys/file_path.h"

class QWidget;

namespace vorlacue {

// How long a scan runs before its progress window shows: long enough that a quick import
// never flashes a window.
inline constexpr std::chrono::milliseconds kShowProgressAfter{1000};

struct ScannedFolder {
    EntryStore entries;
    // Empty when every folder was read; otherwise a message for the user saying how many
    // were not, naming the first few and why.
    QString unread;
};

// Scans folder (an absolute path ending with '/') and returns the entries found, in order.
// Once the scan has run for showAfter, a progress window over owner shows the folder being
// read, the files found so far and the folders that could not be read; its Cancel ends the
// scan, and then nothing is returned.
std::optional<ScannedFolder> scanFolderWithProgress(
    QWidget* owner, const FilePath& folder, bool recurse,
    std::chrono::milliseconds showAfter = kShowProgressAfter);

}  // namespace vorlacue
