// Where each window keeps its unsaved list, as the work goes, for the next start: a file of
// its own in the user's state folder, $XDG_STATE_HOME/vorlacue/ (~/.local/state/vorlacue/
// without it), named "window-" and letters nobody can guess, which the window holds locked
// (flock) while it lives. A file that nobody holds locked is a window that is gone.
//
// The file is the list as it was at one moment, followed by a journal of the changes made to
// it since (playlist/recovery.h), each appended and synced as it comes; now and then, and
// after a change of the whole list, the list is written afresh and replaces the file. All of
// it happens on a thread of the keeper's own: the window only hands over what changed.
//
// The folder is trusted only when it is the user's own, open to nobody else (mode 0700), and
// reached without a link that another user could have planted: in a sticky folder everyone
// may write to (like /tmp), a link is followed only when it is the user's own or the folder
// owner's, as the kernel's protected_symlinks rule has it (which may be switched off). A
// folder that fails any of this is neither read, nor written, nor changed in any way. Every
// file in it is opened relative to the folder that was checked, never by its path again, and
// one that is a link, another user's, or not a regular file is never read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "playlist/entry_store.h"
#include "playlist/formats/recovery.h"
#include "playlist/list_changes.h"
#include "sys/file_path.h"
#include "sys/safe_path.h"

namespace vorlacue {

// The recovery folder's path; empty when there is no home folder to find it in.
FilePath recoveryFolderPath();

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
    const FilePath& path() const { return m_path; }

private:
    Descriptor m_fd;
    FilePath m_path;
};

// What a start finds of the windows that are gone.
struct FoundRecoveries {
    // Their unsaved lists, the oldest first.
    std::vector<EntryStore> lists;
    // Each recovery that could not be restored, or the folder that is not used: its path and
    // why, in a sentence.
    struct Problem {
        FilePath path;
        std::string reason;
        bool damaged = false;  // read and found damaged, not refused unread
    };
    std::vector<Problem> problems;
};

// One window's recovery. The window's list tells it every change (ListChangeSink), on the
// window's thread; each call copies what changed and no more, and none waits for the disk.
// The keeper holds no copy of the list: when the list is to be written whole, it shares the
// window's (EntryStore::share) until the list is on the disk.
// A change is on the disk within moments of the step that made it, as long as the disk takes
// it.
class RecoveryKeeper final : public ListChangeSink {
public:
    RecoveryKeeper();
    // Waits for what was handed over; an unsaved list stays for the next start, as it would
    // after a crash.
    ~RecoveryKeeper() override;
    RecoveryKeeper(const RecoveryKeeper&) = delete;
    RecoveryKeeper& operator=(const RecoveryKeeper&) = delete;

    void inserted(std::size_t index, std::u16string_view text) override;
    void erased(std::size_t index) override;
    void appended(const EntryStore& list, std::size_t first) override;
    void cut(std::size_t count) override;
    void replaced(const EntryStore& list) override;
    // A list with nothing unsaved needs no recovery: its file goes.
    void settled(const EntryStore& list, bool unsaved) override;

    // The recoveries of the windows that are gone, read and held locked, so that no other
    // start takes them too. Each goes from the disk once this keeper has kept the list they
    // were restored into (or that list was saved); a damaged one is set aside beside it as
    // NAME.damaged. Recoveries of windows that still run are left alone.
    FoundRecoveries takeOrphans();

    // Waits until everything handed over is on the disk (or, with nothing unsaved, the file is
    // gone). False, with the reason in a sentence, when the unsaved list, which is list, could
    // not be kept.
    bool flush(const EntryStore& list, std::string& reason);
    // The window is gone: what was handed over is written, and the file left unlocked for the
    // next start. Changes after this are not kept.
    void finish();

private:
    struct Edit {
        JournalRecord record;
        // record.entries is the whole list after the edits before it, shared with the
        // window's list
        bool whole = false;
        // and without it the file cannot be brought up to date
        bool required = false;
    };
    class Worker;
    static Edit whole(const EntryStore& list, bool required);

    std::unique_ptr<Worker> m_worker;
    // Changes since the last settled, and what that one said.
    std::vector<Edit> m_pending;
    bool m_unsaved = false;
    // The list changed as a whole, or its recovery went: the next unsaved list goes whole.
    bool m_needWhole = true;
    // The worker's latest request for the list whole that was answered.
    std::uint64_t m_wholeAnswered = 0;
    // What takeOrphans found and holds, until a settled list takes it along to the disk.
    struct Orphan;
    std::vector<std::shared_ptr<Orphan>> m_orphans;
};

}  // namespace vorlacue
