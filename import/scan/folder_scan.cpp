#include "import/scan/folder_scan.h"

#include <algorithm>
#include <utility>

#include "playlist/entry.h"
#include "sys/threads/work_split.h"

namespace vorlacue {

namespace {

// Enough folders per step to keep every reader busy, few enough that a step takes
// milliseconds and the progress window stays responsive.
constexpr std::size_t kBatch = 512;

}  // namespace

FolderScan::FolderScan(std::u16string folder, bool recurse, unsigned threads) : m_recurse(recurse) {
    // Every path in the queue ends with '/', as the entries are made by appending names.
    if (folder.empty() || folder.back() != u'/') {
        folder.push_back(u'/');
    }
    m_last = folder;
    m_queue.push_back(std::move(folder));
    if (threads == 0) {
        threads = threadsWorthUsing();
    }
    // Without recursion there is one folder to read, which needs no helpers.
    if (recurse && threads > 1) {
        m_readers = std::make_unique<WorkSplit>(threads);
    }
}

FolderScan::~FolderScan() = default;

std::u16string_view FolderScan::currentFolder() const {
    return m_last;
}

bool FolderScan::step() {
    if (m_queue.empty()) {
        return false;
    }
    const std::size_t count = std::min(m_queue.size(), m_readers ? kBatch : std::size_t{1});
    m_batch.clear();
    for (std::size_t i = 0; i < count; ++i) {
        m_batch.push_back(std::move(m_queue.front()));
        m_queue.pop_front();
    }
    if (m_reads.size() < count) {
        m_reads.resize(count);
    }
    // Reading touches nothing but its own slot; what a folder adds is decided below, in queue
    // order, exactly as if the folders had been read one after the other.
    const auto read = [this](std::size_t i) {
        Read& r = m_reads[i];
        OpenFolder open(m_batch[i]);
        r.opened = open.isOpen();
        r.complete = r.opened && open.list(ListWhat::Everything, r.listing);
        r.id = open.id();
    };
    if (m_readers && count > 1) {
        m_readers->run(count, read);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            read(i);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        take(m_batch[i], m_reads[i]);
    }
    m_last = std::move(m_batch[count - 1]);
    if (!m_recurse) {
        // Without recursion the chosen folder is all there is.
        m_queue.clear();
    }
    return true;
}

void FolderScan::take(const std::u16string& folder, const Read& read) {
    if (!read.opened) {
        ++m_unreadable;
        return;
    }
    if (!m_seen.insert(read.id).second) {
        return;
    }
    if (!read.complete) {
        ++m_unreadable;
        return;
    }
    const FolderListing& listing = read.listing;
    for (const FolderListing::Item& item : listing.items()) {
        const std::u16string_view name = listing.name(item);
        if (item.folder) {
            if (m_recurse) {
                std::u16string path;
                path.reserve(folder.size() + name.size() + 1);
                path.append(folder).append(name).push_back(u'/');
                m_queue.push_back(std::move(path));
            }
            continue;
        }
        m_entry.assign(titleFromFileName(name));
        untabTitle(m_entry.data(), m_entry.data() + m_entry.size());
        m_entry.push_back(kEntrySeparator);
        m_entry.append(folder).append(name);
        m_found.push_back(m_entry);
    }
}

EntryStore FolderScan::takeEntries() {
    return std::exchange(m_found, EntryStore());
}

EntryStore scanFolder(std::u16string folder, bool recurse, unsigned threads) {
    FolderScan scan(std::move(folder), recurse, threads);
    while (scan.step()) {
    }
    return scan.takeEntries();
}

}  // namespace vorlacue
