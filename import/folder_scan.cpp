/*
 * Walks folders from a queue, one per step(), and gathers their files as playlist entries. Each
 * step takes the front path, lists that folder, appends its files to m_found and, when recursing,
 * puts its subfolders at the back of the queue. Callers repeat step() until it returns false, then
 * collect the result with takeEntries().
 */
#include "import/folder_scan.h"

#include <utility>

#include "playlist/entry.h"

namespace vorlacue {

FolderScan::FolderScan(std::u16string folder, bool recurse) : m_recurse(recurse) {
    m_queue.push_back(std::move(folder));
}

std::u16string_view FolderScan::currentFolder() const {
    return m_queue.empty() ? std::u16string_view(m_last) : std::u16string_view(m_queue.front());
}

bool FolderScan::step() {
    if (m_queue.empty()) {
        return false;
    }
    // The path leaves the queue before the folder is read, and m_last keeps it alive: folder
    // refers to it while subfolders are pushed, and currentFolder() still has a name to give once
    // the queue is empty.
    m_last = std::move(m_queue.front());
    m_queue.pop_front();
    const std::u16string& folder = m_last;

    OpenFolder open(folder);
    if (!open.isOpen()) {
        ++m_unreadable;
    } else if (m_seen.insert(open.id()).second) {
        if (!open.list(ListWhat::Everything, m_listing)) {
            ++m_unreadable;
        }
        for (const FolderListing::Item& item : m_listing.items()) {
            const std::u16string_view name = m_listing.name(item);
            if (item.folder) {
                if (m_recurse) {
                    std::u16string path;
                    path.reserve(folder.size() + name.size() + 1);
                    path.append(folder).append(name).push_back(u'/');
                    m_queue.push_back(std::move(path));
                }
                continue;
            }
            // With folder "/music/" and name "a.mp3", the entry is the title made from "a.mp3",
            // the separator, then "/music/a.mp3". No slash is added here, so the folder path must
            // already end with one.
            m_entry.assign(titleFromFileName(name));
            m_entry.push_back(kEntrySeparator);
            m_entry.append(folder).append(name);
            m_found.push_back(m_entry);
        }
    }
    if (!m_recurse) {
        // Without recursion the chosen folder is all there is.
        m_queue.clear();
    }
    return true;
}

EntryStore FolderScan::takeEntries() {
    return std::exchange(m_found, EntryStore());
}

EntryStore scanFolder(std::u16string folder, bool recurse) {
    FolderScan scan(std::move(folder), recurse);
    while (scan.step()) {
    }
    return scan.takeEntries();
}

}  // namespace vorlacue
