// Where the window keeps a list that was not saved when it closed: one recovery file in the
// user's state folder, $XDG_STATE_HOME/vorlacue/ (~/.local/state/vorlacue/ without it).
//
// The folder is trusted only when it is the user's own, open to nobody else (mode 0700), and
// reached without a link that another user could have planted: in a sticky folder everyone
// may write to (like /tmp), a link is followed only when it is the user's own or the folder
// owner's, as the kernel's protected_symlinks rule has it (which may be switched off). A
// folder that fails any of this is neither read, nor written, nor changed in any way. Every
// file in it is then opened relative to the folder that was checked, never by its path again.
#pragma once

#include <string>

#include "playlist/entry_store.h"
#include "sys/safe_path.h"

namespace vorlacue {

// The recovery folder's path, as bytes; empty when there is no home folder to find it in.
std::string recoveryFolderPath();
// The recovery file's path, as bytes; empty when there is no home folder to find it in.
std::string recoveryFilePath();

// The recovery folder, opened and checked; missing folders on the way are made private when
// asked to.
class RecoveryFolder {
public:
    enum class State {
        Open,     // fd() is the checked folder
        Missing,  // there is no such folder (and none was to be made)
        Refused,  // it is not to be trusted, or could not be opened or made; reason says why
    };
    State open(bool make, std::string& reason);
    int fd() const { return m_fd.get(); }
    const std::string& path() const { return m_path; }

private:
    Descriptor m_fd;
    std::string m_path;
};

// Whether there is a recovery file (damaged or not) in a trusted folder.
bool recoveryFileExists();

// Replaces the recovery file with entries: the next start finds the earlier one or this one,
// whole. Makes the folder, private, when it is missing. False, with the reason in a
// sentence, when it could not, or when the folder is not to be trusted.
bool writeRecoveryFile(const EntryStore& entries, std::string& reason);

enum class RecoveryRead {
    None,      // there is no recovery file
    Read,      // entries hold what it kept
    Unusable,  // it could not be read, or is damaged; reason says why
    Refused,   // the folder or the file is not the user's own; nothing was read or changed
};
RecoveryRead readRecoveryFile(EntryStore& entries, std::string& reason);

// Moves an unusable recovery file aside, beside it as "recovery.damaged", so that it is not
// read again and is not lost either. Gives the name it now has, or empty when it could not.
std::string setRecoveryFileAside();

// Removes the recovery file; nothing happens when there is none or the folder is refused.
void removeRecoveryFile();

}  // namespace vorlacue
