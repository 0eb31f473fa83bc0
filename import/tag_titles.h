// Titles from the tags of the files entries name, read on threads behind a progress window
// while the window keeps answering.
#pragma once

#include <QString>
#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "import/scan/tag_reader.h"
#include "import/scan_progress.h"
#include "playlist/entry_store.h"

class QWidget;

namespace vorlacue {

// Whether Import takes titles from tags (off: the file's name, as ever), and the template the
// titles are made from; both kept in the settings.
bool titlesFromTagsOnImport();
void setTitlesFromTagsOnImport(bool on);
QString titleTemplate();
void setTitleTemplate(const QString& templ);

struct TaggedEntries {
    EntryStore entries;
    // How many titles changed.
    std::size_t retitled = 0;
    // Rows whose file could not be read as audio; their titles stay as they were.
    std::size_t unread = 0;
};

// entries with the rows given retitled from their files' tags by the template of the
// settings. The tags are read through the user's tag cache on threads of their own; once that
// has run for showAfter, a progress window over owner counts the files read, and its Cancel
// ends the reading: then nothing is returned. caption names the command in that window.
std::optional<TaggedEntries> titlesFromTags(
    QWidget* owner, const QString& caption, const EntryStore& entries,
    std::span<const std::size_t> rows, std::chrono::milliseconds showAfter = kShowProgressAfter);

}  // namespace vorlacue
