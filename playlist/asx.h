// The ASX playlist file: one fixed layout written, and a plain substring search that reads
// back what was written (and what other programs write, as far as it can).
#pragma once

#include <string>

#include "playlist_list.h"

namespace vorlacue {

// Appends the whole file for the list, top item first, to out.
void writePlaylist(const PlaylistList& list, std::string& out);

// Finds the entries of a file's text, in file order. Takes the text over and builds the
// entries inside its buffer, so reading a large file needs little memory beyond the text.
EntryStore readEntries(std::u16string text);

// Empties the list and adds every entry of the text at its sorted place.
void readPlaylist(std::u16string text, PlaylistList& list);

}  // namespace vorlacue
