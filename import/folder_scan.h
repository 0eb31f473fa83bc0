// The folder scan behind Import: every file of a folder, and with recursion of every folder
// below it, breadth-first, as entries for the end of the playlist.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/folders/folder_listing.h"
#include "playlist/entry_store.h"

namespace vorlacue {

// A first-in-first-out queue of folder paths, each ending with '/', worked off one folder per
// step. Each folder's names come in natural order; its files become entries (title from the
// file name, TAB, folder path and name) and its subfolders join the back of the queue. A
// folder reached a second time (through a link or a bind mount) is not read again, so a link
// loop cannot make the scan endless. Nothing here touches the playlist: the entries are
// handed over whole, so a cancelled scan adds nothing.
class FolderScan {
public:
    // folder is an absolute path ending with '/'. Without recursion only its own files are
    // taken.
    FolderScan(std::u16string folder, bool recurse);

    // Reads the folder at the head of the queue. False when there was none: the scan is over.
    bool step();
    bool done() const { return m_queue.empty(); }

    // The folder the next step reads, or the last one read once the scan is over.
    std::u16string_view currentFolder() const;
    std::size_t filesFound() const { return m_found.size(); }
    // Folders that could not be opened or read; each contributes nothing.
    std::size_t unreadableFolders() const { return m_unreadable; }

    // The entries found, in the order they were found. Leaves the scan with none.
    EntryStore takeEntries();

private:
    struct IdHash {
        std::size_t operator()(const FolderId& id) const {
            return std::hash<std::uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
        }
    };

    std::deque<std::u16string> m_queue;
    std::u16string m_last;
    const bool m_recurse;
    std::unordered_set<FolderId, IdHash> m_seen;
    FolderListing m_listing;
    EntryStore m_found;
    std::u16string m_entry;
    std::size_t m_unreadable = 0;
};

// The whole scan in one call.
EntryStore scanFolder(std::u16string folder, bool recurse);

}  // namespace vorlacue
