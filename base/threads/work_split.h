// Splitting one job over several threads, for work that falls into pieces which never
// depend on each other: the sort of a large list, the folders of a scan.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace vorlacue {

// The most threads one job is split over. The jobs split here are bursts of milliseconds,
// bound by memory or by the disk, and gain little beyond this.
inline constexpr unsigned kMostThreads = 8;

// The threads worth using for a job: one per processor, from 1 to kMostThreads.
unsigned threadsWorthUsing();

// Threads that run one job at a time over a range of indices, the calling thread taking
// part. The threads wait between jobs, so a caller with many small jobs starts them once.
//
// Where the system refuses a thread (a limit on processes, or no memory for a stack), the
// split goes on with the threads it has, down to the calling thread alone: a job always runs
// to its end, only more slowly. Which thread runs which index is left to chance, so job(i)
// touches only what belongs to i, and the result is the same on any number of threads.
class WorkSplit {
public:
    // Up to threads threads in all, the calling one included; 0 is taken as 1.
    explicit WorkSplit(unsigned threads);
    ~WorkSplit();
    WorkSplit(const WorkSplit&) = delete;
    WorkSplit& operator=(const WorkSplit&) = delete;

    // The threads a job is split over: those the system gave, the calling one included.
    unsigned threads() const;

    // Runs job(i) for every i < count, on at most most of the threads, and returns when all
    // have run.
    void run(std::size_t count, const std::function<void(std::size_t)>& job,
             unsigned most = kMostThreads);

private:
    class Pool;
    std::unique_ptr<Pool> m_pool;
};

// Runs work(piece) for every piece < pieces on up to threads threads, which end with it.
void inPieces(unsigned threads, std::size_t pieces, const std::function<void(std::size_t)>& work);

}  // namespace vorlacue
