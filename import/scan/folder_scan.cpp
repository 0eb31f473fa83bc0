#include "import/scan/folder_scan.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "base/threads/work_split.h"
#include "playlist/entry.h"

namespace vorlacue {

namespace {

// Enough folders per step to keep every reader busy, few enough that a step takes
// milliseconds and the progress window stays responsive.
constexpr std::size_t kBatch = 512;

// Running out of file descriptors says nothing of the folder: the program, or this scan's
// other readers, hold them for the moment. Such a folder is read again rather than lost.
bool outOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

// How long a folder waits for a descriptor, in all, before it counts as unreadable: long
// enough for whatever holds them to let go, short enough that a scan always ends.
constexpr std::chrono::milliseconds kWaitForDescriptor{5000};

}  // namespace

FolderScan::FolderScan(const FilePath& start, bool recurse, unsigned threads) : m_recurse(recurse) {
    // The queue holds the folders' text, which the entries are made of, each folder opened by
    // the bytes it stands for. Every path in it ends with '/', as the entries are made by
    // appending names.
    std::u16string folder = start.text();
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
        m_readersOpen = m_readers->threads();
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
    // Reading touches nothing but its own slot; what a folder adds is decided on one thread,
    // in queue order, exactly as if the folders had been read one after the other.
    const auto read = [this](std::size_t i) {
        Read& r = m_reads[i];
        OpenFolder open(FilePath::fromText(m_batch[i]));
        r.opened = open.isOpen();
        r.complete = r.opened && open.list(ListWhat::Everything, r.listing);
        r.id = open.id();
        r.error = open.error();
    };
    // The folders taken so far; the rest are taken below, once every reader is done.
    std::size_t taken = 0;
    if (m_readers && count > 1 && m_readersOpen > 1) {
        // One of the threads takes the folders in order while the others are still reading,
        // so the work on what was found overlaps the reading instead of following it. A
        // folder is read by whoever claims it first, and the taker waits only on a read in
        // progress.
        enum : unsigned char { kUnclaimed, kClaimed, kRead };
        std::vector<std::atomic<unsigned char>> state(count);
        const auto claim = [&state](std::size_t i) {
            unsigned char unclaimed = kUnclaimed;
            return state[i].compare_exchange_strong(unclaimed, kClaimed);
        };
        const auto job = [&](std::size_t index) {
            if (index > 0) {
                if (claim(index - 1)) {
                    read(index - 1);
                    state[index - 1].store(kRead, std::memory_order_release);
                    state[index - 1].notify_one();
                }
                return;
            }
            // The readers claim folders from the front; while the next one to take is still
            // being read, the taker reads one from the back, where nobody has come yet, and
            // sleeps only once every folder is claimed.
            std::size_t back = count;
            for (; taken < count; ++taken) {
                if (claim(taken)) {
                    read(taken);
                } else {
                    while (state[taken].load(std::memory_order_acquire) != kRead) {
                        if (back > taken + 1 && claim(back - 1)) {
                            read(back - 1);
                            state[back - 1].store(kRead, std::memory_order_relaxed);
                            --back;
                        } else if (back > taken + 1) {
                            --back;
                        } else {
                            state[taken].wait(kClaimed, std::memory_order_acquire);
                        }
                    }
                }
                // A folder that found no descriptor free is left, with those after it, to the
                // retries below, which wait until the other readers hold none.
                if (outOfDescriptors(m_reads[taken].error)) {
                    break;
                }
                take(m_batch[taken], m_reads[taken]);
            }
        };
        m_readers->run(count + 1, job, m_readersOpen);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            read(i);
        }
    }
    // A folder that found no descriptor free is read again on this thread alone, now that
    // the other readers hold none, waiting longer each time; the batches after this one keep
    // fewer folders open at once. Once a folder has waited in vain, the next ones try once
    // each until one opens again, so a process that has no descriptor left for good ends its
    // scan (with those folders counted) instead of waiting on every one.
    for (std::size_t i = taken; i < count; ++i) {
        if (!outOfDescriptors(m_reads[i].error)) {
            continue;
        }
        m_readersOpen = std::max(1u, m_readersOpen / 2);
        const std::chrono::milliseconds patience =
            m_waitedInVain ? std::chrono::milliseconds{0} : kWaitForDescriptor;
        std::chrono::milliseconds waited{0};
        std::chrono::milliseconds pause{1};
        for (read(i); outOfDescriptors(m_reads[i].error) && waited < patience; read(i)) {
            std::this_thread::sleep_for(pause);
            waited += pause;
            pause = std::min(pause * 2, std::chrono::milliseconds{200});
        }
        m_waitedInVain = outOfDescriptors(m_reads[i].error);
    }
    for (std::size_t i = taken; i < count; ++i) {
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
    if (read.opened && !m_seen.insert(read.id).second) {
        return;
    }
    if (!read.complete) {
        // A folder removed since its parent was read has no files left to miss.
        if (!read.opened && read.error == ENOENT) {
            return;
        }
        ++m_unreadable;
        if (m_firstUnreadable.size() < kNamedUnreadable) {
            m_firstUnreadable.push_back({folder, read.error});
        }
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

EntryStore scanFolder(const FilePath& folder, bool recurse, unsigned threads) {
    FolderScan scan(folder, recurse, threads);
    while (scan.step()) {
    }
    return scan.takeEntries();
}

}  // namespace vorlacue
