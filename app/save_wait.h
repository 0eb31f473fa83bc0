// Saving on a thread of its own, so that a file another program holds locked leaves the window
// drawn and answering, with a box that says what it waits for and lets the user decide.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <string>

#include "sys/file_io.h"

class QWidget;

namespace vorlacue {

// How long a locked file is waited for before the box shows (a save that only has to wait for
// another window's quick save never flashes one), and before it offers to save anyway.
inline constexpr std::chrono::milliseconds kShowLockBoxAfter{500};
inline constexpr std::chrono::milliseconds kOfferSaveAnywayAfter{10000};

enum class SaveEnd { Saved, Failed, Cancelled };

// Replaces the file at path with what content writes, as replaceFileSafely does, on a thread
// of its own. Meanwhile the window keeps painting and shows the wait cursor, and takes no
// input, so content may read what the window holds; a close asked for meanwhile is done once
// the save is over. A file that another program keeps locked for kShowLockBoxAfter gets a box
// over owner, captioned verb, that names the file (shownName) and offers Cancel, which ends
// the save with nothing written; after kOfferSaveAnywayAfter it offers "VERB anyway" as well,
// and says what that risks. Failed leaves the reason in reason.
SaveEnd replaceFileWhileWaiting(QWidget* owner, const FilePath& path, const QString& shownName,
                                const QString& verb,
                                const std::function<bool(const FileWriter&)>& content,
                                std::string& reason);

}  // namespace vorlacue
