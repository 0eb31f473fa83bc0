// The recovery file: the list as the window held it when it closed unsaved, kept for the next
// start.
//
// Unlike an ASX file it gives back every entry exactly, whatever its text holds (markup, a
// TAB, lone surrogates), because it stores the UTF-16 units themselves:
//
//   "vorlacue recovery\n"   18 bytes
//   version                 u32, 2
//   size                    u64, the bytes of the list that follows, from count to checksum
//   header check            u64, over the version and the size
//   count                   u64, the number of entries
//   count times:            u64 length in units, then the units, u16 each
//   checksum                u64, over the counts, lengths and units in order
//
// Every number is little-endian whatever the machine. A file that differs from this in any
// way, down to one byte too many at its end, is refused with a reason; the size tells a file
// cut short from a damaged length. Version 1, without size and header check, is still read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "entry_store.h"

namespace vorlacue {

// Hands the file's bytes for entries to write a piece of about pieceBytes at a time, in
// order; false as soon as write is.
bool writeRecoveryInPieces(const EntryStore& entries, std::size_t pieceBytes,
                           const std::function<bool(std::string_view)>& write);

// The entries of a recovery file; false, with the reason in a sentence and entries left
// alone, when bytes are not a whole recovery file of this version.
bool readRecovery(std::string_view bytes, EntryStore& entries, std::string& reason);

}  // namespace vorlacue
