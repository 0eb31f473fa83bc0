// The program's own ASX layout written and read the plain way, an entry at a time, by its
// rules as they stand: what the tests and benchmarks hold the program's writer and reader
// against, and a quick way to make a file of a list or a list of a file.
#pragma once

#include <string>
#include <string_view>

#include "playlist/entry_store.h"
#include "playlist/formats/asx.h"
#include "playlist/playlist_list.h"

namespace vorlacue {

// Whether a path goes in the href as it stands: a web address (a letter, then letters,
// digits, "+", "-" or ".", then "://") that holds no file:// and no double quote, where the
// reader would start or end its path. Every other path goes after file://.
bool writtenAsItStands(std::u16string_view path);

// Appends the whole file for the list to out: the header, a record for each entry from the
// top, the trailer.
void writePlaylist(const PlaylistList& list, FileBytes& out);

// The entries of a file's text in file order: each <entry> up to the next </entry> (its "<"
// included), or to the end where none follows; its title between the first <title> and the
// </title> after it; its path from just after the first file:// up to the last double
// quote, or without file:// what the first href= quotes.
EntryStore readEntries(std::u16string_view text);

// Empties the list and adds every entry of a file's text, or of its bytes as Load reads them,
// at its sorted place.
void readPlaylist(std::u16string_view text, PlaylistList& list);
void readPlaylist(std::string_view bytes, PlaylistList& list);

}  // namespace vorlacue
