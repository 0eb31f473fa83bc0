// Work made on several threads and handed on in order: the pieces of a file written while its
// first pieces already go to the disk.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace vorlacue {

// Helper threads that make pieces 0, 1, 2... of a job, each on whichever helper is free, while
// the calling thread hands them on in order as each is done. No piece waits for a whole round
// of others: a helper that the machine holds back delays only its own piece, and the others
// go on making the next ones, up to a window of pieces ahead of the one being handed on. The
// calling thread, while it waits for the next piece to hand on, makes one of those itself.
//
// Where the system refuses the threads, the calling thread makes each piece itself before
// handing it on: the job always runs to its end, only more slowly. One job at a time.
class OrderedWork {
public:
    // Up to helpers threads besides the calling one.
    explicit OrderedWork(unsigned helpers);
    ~OrderedWork();
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    unsigned helpers() const;

    // Runs make(i) for each i < count, on the helpers, no i more than ahead past the oldest
    // one not yet handed on, so make(i) may fill the slot i % ahead; make is called on any of
    // the threads, the calling one too. hand(i) is called on the calling thread in the order
    // of i, once make(i) is done. make must not throw. When hand
    // returns false, no further piece is made, and run returns false once the pieces being
    // made are done; an exception from hand leaves the same way.
    bool run(std::size_t count, std::size_t ahead, const std::function<void(std::size_t)>& make,
             const std::function<bool(std::size_t)>& hand);

private:
    class Helpers;
    std::unique_ptr<Helpers> m_helpers;
};

}  // namespace vorlacue
