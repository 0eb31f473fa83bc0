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
            m_finished = 0;
            ++m_generation;
        }
        m_wake.notify_all();
        const std::size_t ran = drain(job, count);
        // Done once every index has run and no helper is still at work on the job. A helper the
        // system has not woken yet finds no job when it wakes, and is not waited for: on a busy
        // machine that wait would be the helper's whole wait for a turn, often longer than the
        // job.
        std::unique_lock lock(m_mutex);
        m_finished += ran;
        m_done.wait(lock, [this] { return m_finished == m_count && m_inside == 0; });
        m_job = nullptr;
    }

private:
    // Runs indices until none is left; returns how many it ran.
    std::size_t drain(const std::function<void(std::size_t)>& job, std::size_t count) {
        std::size_t ran = 0;
        for (std::size_t i; (i = m_next.fetch_add(1)) < count; ++ran) {
            job(i);
        }
        return ran;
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
            if (m_job != nullptr && index < m_helpers) {
                const std::function<void(std::size_t)>& job = *m_job;
                const std::size_t count = m_count;
                ++m_inside;
                lock.unlock();
                const std::size_t ran = drain(job, count);
                lock.lock();
                m_finished += ran;
                if (--m_inside == 0 && m_finished == m_count) {
                    m_done.notify_one();
                }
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
    std::size_t m_finished = 0;  // indices run
    unsigned m_inside = 0;       // helpers at work on the job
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
