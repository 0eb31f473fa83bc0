#include "base/threads/work_split.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vorlacue {

unsigned threadsWorthUsing() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
}

class WorkSplit::Pool {
public:
    explicit Pool(unsigned helpers) {
        m_threads.reserve(helpers);
        for (unsigned i = 0; i < helpers; ++i) {
            try {
                m_threads.emplace_back([this, i] { work(i); });
            } catch (const std::system_error&) {
                break;  // the threads made so far share the work
            }
        }
    }
    ~Pool() {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    unsigned helpers() const { return static_cast<unsigned>(m_threads.size()); }

    void run(std::size_t count, const std::function<void(std::size_t)>& job, unsigned helpers) {
        {
            const std::lock_guard lock(m_mutex);
            m_job = &job;
            m_count = count;
            m_helpers = helpers;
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

    void work(unsigned index) {
        std::uint64_t seen = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop) {
                return;
            }
            seen = m_generation;
            if (index < m_helpers) {
                const std::function<void(std::size_t)>& job = *m_job;
                const std::size_t count = m_count;
                lock.unlock();
                drain(job, count);
                lock.lock();
            }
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
    unsigned m_helpers = 0;
    std::atomic<std::size_t> m_next{0};
    std::size_t m_busy = 0;
    std::uint64_t m_generation = 0;
    bool m_stop = false;
};

WorkSplit::WorkSplit(unsigned threads) {
    if (threads > 1) {
        m_pool = std::make_unique<Pool>(threads - 1);
        if (m_pool->helpers() == 0) {
            m_pool.reset();
        }
    }
}

WorkSplit::~WorkSplit() = default;

unsigned WorkSplit::threads() const {
    return m_pool ? m_pool->helpers() + 1 : 1;
}

void WorkSplit::run(std::size_t count, const std::function<void(std::size_t)>& job, unsigned most) {
    if (m_pool && most > 1 && count > 1) {
        m_pool->run(count, job, std::min(most - 1, m_pool->helpers()));
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        job(i);
    }
}

void inPieces(unsigned threads, std::size_t pieces, const std::function<void(std::size_t)>& work) {
    WorkSplit(static_cast<unsigned>(std::min<std::size_t>(threads, pieces))).run(pieces, work);
}

}  // namespace vorlacue
