#include "base/threads/ordered_work.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vorlacue {

class OrderedWork::Helpers {
public:
    explicit Helpers(unsigned count) {
        m_threads.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            try {
                m_threads.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;  // the threads made so far share the work
            }
        }
    }
    ~Helpers() {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;

    unsigned count() const { return static_cast<unsigned>(m_threads.size()); }

    bool run(std::size_t count, std::size_t ahead, const std::function<void(std::size_t)>& make,
             const std::function<bool(std::size_t)>& hand) {
        // Each slot tells which piece was last made in it, plus one: fresh for every job, so
        // no number of an earlier job reads as done.
        m_done.reset(new std::atomic<std::size_t>[ahead]());
        {
            const std::lock_guard lock(m_mutex);
            m_make = &make;
            m_count = count;
            m_ahead = ahead;
            m_next.store(0);
            m_handed.store(0);
            m_busy = m_threads.size();
            ++m_generation;
        }
        m_wake.notify_all();
        bool handedAll = true;
        try {
            for (std::size_t i = 0; i < count; ++i) {
                std::atomic<std::size_t>& slot = m_done[i % ahead];
                for (std::size_t made; (made = slot.load(std::memory_order_acquire)) != i + 1;) {
                    // While piece i is being made, the next free piece with room is made here,
                    // so a busy machine that holds the helpers back slows the job no more than
                    // making every piece on this thread would.
                    std::size_t free = m_next.load();
                    if (free < count && free < i + ahead &&
                        m_next.compare_exchange_strong(free, free + 1)) {
                        makeOne(free);
                        continue;
                    }
                    slot.wait(made, std::memory_order_acquire);
                }
                if (!hand(i)) {
                    handedAll = false;
                    break;
                }
                m_handed.store(i + 1, std::memory_order_release);
                m_handed.notify_all();
            }
        } catch (...) {
            finish();
            throw;
        }
        finish();
        return handedAll;
    }

private:
    // Lets every helper go: none takes a new piece, none waits for room any more, and the
    // call returns once those being made are done.
    void finish() {
        m_handed.store(kFinished, std::memory_order_release);
        m_handed.notify_all();
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_busy == 0; });
        m_make = nullptr;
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
            lock.unlock();
            makePieces();
            lock.lock();
            if (--m_busy == 0) {
                m_idle.notify_all();
            }
        }
    }

    void makePieces() {
        for (;;) {
            const std::size_t i = m_next.fetch_add(1);
            if (i >= m_count) {
                return;
            }
            // Room for piece i once piece i - ahead is handed on, its slot then free.
            std::size_t handed = m_handed.load(std::memory_order_acquire);
            while (handed != kFinished && i >= m_ahead && i - m_ahead >= handed) {
                m_handed.wait(handed, std::memory_order_acquire);
                handed = m_handed.load(std::memory_order_acquire);
            }
            if (handed == kFinished) {
                return;
            }
            makeOne(i);
        }
    }

    void makeOne(std::size_t i) {
        (*m_make)(i);
        std::atomic<std::size_t>& slot = m_done[i % m_ahead];
        slot.store(i + 1, std::memory_order_release);
        slot.notify_one();
    }

    static constexpr std::size_t kFinished = std::numeric_limits<std::size_t>::max();

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    const std::function<void(std::size_t)>* m_make = nullptr;
    std::size_t m_count = 0;
    std::size_t m_ahead = 1;
    std::unique_ptr<std::atomic<std::size_t>[]> m_done;
    std::atomic<std::size_t> m_next{0};
    // How many pieces were handed on, or kFinished once the job ends.
    std::atomic<std::size_t> m_handed{0};
    std::size_t m_busy = 0;
    std::uint64_t m_generation = 0;
    bool m_stop = false;
};

OrderedWork::OrderedWork(unsigned helpers) {
    if (helpers > 0) {
        m_helpers = std::make_unique<Helpers>(helpers);
        if (m_helpers->count() == 0) {
            m_helpers.reset();
        }
    }
}

OrderedWork::~OrderedWork() = default;

unsigned OrderedWork::helpers() const {
    return m_helpers ? m_helpers->count() : 0;
}

bool OrderedWork::run(std::size_t count, std::size_t ahead,
                      const std::function<void(std::size_t)>& make,
                      const std::function<bool(std::size_t)>& hand) {
    if (ahead == 0) {
        ahead = 1;
    }
    if (m_helpers && count > 1) {
        return m_helpers->run(count, ahead, make, hand);
    }
    for (std::size_t i = 0; i < count; ++i) {
        make(i);
        if (!hand(i)) {
            return false;
        }
    }
    return true;
}

}  // namespace vorlacue
