#include "import/scan/folder_scan.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "playlist/entry.h"

namespace vorlacue {

namespace {

// Enough folders per step to keep every reader busy, few enough that a step takes
// milliseconds and the progress window stays responsive.
constexpr std::size_t kBatch = 512;
constexpr unsigned kMaxThreads = 8;

}  // namespace

// Threads that run one job over a range of indices, with the calling thread taking part.
class FolderScan::Readers {
public:
    explicit Readers(unsigned helpers) {
        for (unsigned i = 0; i < helpers; ++i) {
            m_threads.emplace_back([this] { work(); });
        }
    }
    ~Readers() {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }

    // Runs job(i) for every i < count and returns when all have run.
    void run(std::size_t count, const std::function<void(std::size_t)>& job) {
        {
            const std::lock_guard lock(m_mutex);
            m_job = &job;
            m_count = count;
            m_next.store(0);
            m_busy = m_threads.size();
            ++m_generation;
        }
        m_wake.notify_all();
        drain(job, count);
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_busy == 0; });
        m_job = nullptr;
    }

private:
    void drain(const std::function<void(std::size_t)>& job, std::size_t count) {
        for (std::size_t i; (i = m_next.fetch_add(1)) < count;) {
            job(i);
        }
    }

    void work() {
        std::uint64_t seen = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop) {
                return;
            }
            seen = m_generation;
            const std::function<void(std::size_t)>& job = *m_job;
            const std::size_t count = m_count;
            lock.unlock();
            drain(job, count);
            lock.lock();
            if (--m_busy == 0) {
                m_done.notify_one();
            }
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void(std::size_t)>* m_job = nullptr;
    std::size_t m_count = 0;
    std::atomic<std::size_t> m_next{0};
    std::size_t m_busy = 0;
    std::uint64_t m_generation = 0;
    bool m_stop = false;
};

FolderScan::FolderScan(std::u16string folder, bool recurse, unsigned threads) : m_recurse(recurse) {
    // Every path in the queue ends with '/', as the entries are made by appending names.
    if (folder.empty() || folder.back() != u'/') {
        folder.push_back(u'/');
    }
    m_last = folder;
    m_queue.push_back(std::move(folder));
    if (threads == 0) {
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    }
    // Without recursion there is one folder to read, which needs no helpers.
    if (recurse && threads > 1) {
        m_readers = std::make_unique<Readers>(threads - 1);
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
