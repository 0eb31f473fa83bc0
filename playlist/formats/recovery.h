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
//   then, any number of:     journal records, the changes made to the list since
//
// A journal record is appended whole as each change is kept, and so may be cut short by a
// crash while it is written:
//
//   kind                    u32: 1 insert, 2 erase, 3 append, 4 cut, 5 taken in
//   size                    u64, the bytes of the fields that follow
//   fields                  insert: u64 index, u64 length, units; erase: u64 index;
//                           append: u64 count, then count times u64 length and units;
//                           cut: u64 the number of entries kept; taken in: as append,
//                           each "entry" the name of another recovery file whose list this
//                           one holds, and which goes once this one is on the disk
//   checksum                u64, over the kind, the size and the fields
//
// Every number is little-endian whatever the machine. A list that differs from this in any
// way is refused with a reason; the size tells a file cut short from a damaged length. The
// journal is read up to its first record that is not whole, which is where a crash cut it.
// Version 1, without size, header check or journal, is still read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/entry_store.h"

namespace vorlacue {

// Hands the file's bytes for entries to write a piece of about pieceBytes at a time, in
// order; false as soon as write is.
bool writeRecoveryInPieces(const EntryStore& entries, std::size_t pieceBytes,
                           const std::function<bool(std::string_view)>& write);

// The entries of a recovery file; false, with the reason in a sentence and entries left
// alone, when bytes are not a whole recovery file of this version.
// takenIn, if given, receives the names of the other recovery files this one took in.
bool readRecovery(std::string_view bytes, EntryStore& entries, std::string& reason,
                  std::vector<std::u16string>* takenIn = nullptr);

// One change of the list, as the journal keeps it.
struct JournalRecord {
    enum class Kind : std::uint32_t {
        Insert = 1,   // text became entry index
        Erase = 2,    // entry index went
        Append = 3,   // entries went after the last one
        Cut = 4,      // every entry from index on went
        TakenIn = 5,  // entries name recovery files whose lists this one holds; no change
    };
    Kind kind = Kind::Insert;
    std::uint64_t index = 0;
    std::u16string text;
    EntryStore entries;
};

// Appends the bytes of record, checksum and all, to out.
void appendJournalRecord(const JournalRecord& record, std::string& out);

// Makes the change on entries; false, with entries as they were, when it names an entry they
// do not have. An append gives its entries away.
bool applyJournalRecord(JournalRecord& record, EntryStore& entries);

}  // namespace vorlacue
