// Where the window keeps a list that was not saved when it closed: one recovery file in the
// user's state folder, $XDG_STATE_HOME/vorlacue/ (~/.local/state/vorlacue/ without it), which
// only the user may enter.
#pragma once

#include <string>

#include "playlist/entry_store.h"

namespace vorlacue {

// The recovery file's path, as bytes; empty when there is no home folder to find it in.
std::string recoveryFilePath();

// Whether there is a recovery file (damaged or not).
bool recoveryFileExists();

// Replaces the recovery file with entries, as safely as Save replaces a playlist: the next
// start finds the earlier one or this one, whole. Makes the folder, private, when it is
// missing. False, with the reason in a sentence, when it could not.
bool writeRecoveryFile(const EntryStore& entries, std::string& reason);

enum class RecoveryRead {
    None,      // there is no recovery file
    Read,      // entries hold what it kept
    Unusable,  // it could not be read, or is damaged; reason says why
};
RecoveryRead readRecoveryFile(EntryStore& entries, std::string& reason);

// Moves an unusable recovery file aside, beside it as "recovery.damaged", so that it is not
// read again and is not lost either. Gives the name it now has, or empty when it could not.
std::string setRecoveryFileAside();

// Removes the recovery file; nothing happens when there is none.
void removeRecoveryFile();

}  // namespace vorlacue
