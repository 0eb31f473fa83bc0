// Running the folder scan on the user-interface thread, with a progress window for a scan
// that takes long.
#pragma once

#include <QString>
#include <optional>

#include "playlist/entry_store.h"

class QWidget;

// Scans folder (an absolute path ending with '/') and returns the entries found, in order.
// Past about a second a progress window over owner shows the folder being read, the files
// found so far and the folders that could not be read; its Cancel ends the scan, and then
// nothing is returned.
std::optional<vorlacue::EntryStore> ScanFolderWithProgress(QWidget* owner, const QString& folder,
                                                           bool recurse);
