// The folder scan behind Import: every file of a folder, and with recursion of every folder
// below it, breadth-first, as entries for the end of the playlist.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "playlist/entry_store.h"
#include "sys/file_path.h"
#include "sys/folder_listing.h"

namespace vorlacue {

class WorkSplit;

// A first-in-first-out queue of folder paths, each ending with '/'. Each folder's names come
// in natural order; its files become entries (title from the file name, TAB, folder path and
// name) and its subfolders join the back of the queue. A folder reached a second time
// (through a link or a bind mount: the same device and inode) is not read again, so a link
// loop cannot make the scan endless. Nothing here touches the playlist: the entries are
// handed over whole, so a cancelled scan adds nothing.
//
// The folders at the head of the queue are read by several threads at once, each holding one
// descriptor at a time, and their names are then taken in queue order on the calling thread,
// so the result is the same, in the same order, whatever the number of threads.
class FolderScan {
public:
    // start is an absolute path; a '/' is added to its end when it has none. Without
    // recursion only its own files are taken. threads 0 means one per processor, up to
    // kMostThreads.
    FolderScan(const FilePath& start, bool recurse, unsigned threads = 0);
    ~FolderScan();
    FolderScan(const FolderScan&) = delete;
    FolderScan& operator=(const FolderScan&) = delete;

    // Reads the next folders of the queue, a few hundred at most. False when there were
    // none: the scan is over.
    bool step();
    bool done() const { return m_queue.empty(); }

    // The last folder taken, or the first one before any step.
    std::u16string_view currentFolder() const;
    std::size_t filesFound() const { return m_found.size(); }
    // Distinct folders whose names were read.
    std::size_t foldersRead() const { return m_seen.size(); }
    // Folders that could not be opened or read; each contributes nothing. A folder that
    // finds every file descriptor taken waits for one, and counts only if none comes; one
    // removed while the scan runs is not counted, as it has nothing left to read.
    std::size_t unreadableFolders() const { return m_unreadable; }
    // The first of them, up to kNamedUnreadable, in the order met, each with the errno of
    // its failure.
    struct Unreadable {
        std::u16string folder;
        int error = 0;
    };
    static constexpr std::size_t kNamedUnreadable = 5;
    const std::vector<Unreadable>& firstUnreadable() const { return m_firstUnreadable; }

    // The entries found, in the order they were found. Leaves the scan with none.
    EntryStore takeEntries();

private:
    struct IdHash {
        std::size_t operator()(const FolderId& id) const {
            return std::hash<std::uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
        }
    };
    struct Read {
        bool opened = false;
        bool complete = false;
        int error = 0;
        FolderId id;
        FolderListing listing;
    };

    void take(const std::u16string& folder, const Read& read);

    std::deque<std::u16string> m_queue;
    std::u16string m_last;
    const bool m_recurse;
    std::unique_ptr<WorkSplit> m_readers;
    // How many readers may hold a folder open at once; fewer once descriptors ran out.
    unsigned m_readersOpen = 1;
    // The last folder that ran out of descriptors found none however long it waited.
    bool m_waitedInVain = false;
    std::vector<std::u16string> m_batch;
    std::vector<Read> m_reads;
    std::unordered_set<FolderId, IdHash> m_seen;
    EntryStore m_found;
    std::u16string m_entry;
    std::size_t m_unreadable = 0;
    std::vector<Unreadable> m_firstUnreadable;
};

// The whole scan in one call.
EntryStore scanFolder(const FilePath& folder, bool recurse, unsigned threads = 0);

}  // namespace vorlacue
