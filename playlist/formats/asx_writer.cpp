// The writer of the ASX layout. One loop writes every record, and Save hands the bytes to
// the file a buffer at a time.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "asx.h"
#include "base/text/utf8_blocks.h"
#include "base/threads/ordered_work.h"
#include "base/threads/work_split.h"
#include "references.h"

namespace vorlacue {
namespace {

constexpr std::string_view kHeader = "<ASX VERSION=\"3.0\">\n";
constexpr std::string_view kRecordOpen = "<entry>\n<title>";
constexpr std::string_view kRecordMiddle = "</title>\n<ref href=\"file://";
constexpr std::string_view kRecordMiddleWeb = "</title>\n<ref href=\"";
constexpr std::string_view kRecordClose = "\" />\n</entry>\n";
constexpr std::string_view kTrailer = "</ASX>";
constexpr std::size_t kRecordSize = kRecordOpen.size() + kRecordMiddle.size() + kRecordClose.size();

// The most bytes one entry's record can take: three a unit, and its markup.
constexpr std::size_t worstRecord(std::size_t units) {
    return kRecordSize + 3 * units;
}

// Whether the path goes in the href as it stands: a web address (a scheme, a letter then
// letters, digits, "+", "-" or ".", then "://") that the reader gives back unchanged.
// "file://http://..." would be an address no player can open. A web address that holds
// "file://" or a double quote is the exception: the reader would start its path at that
// inner "file://" ("profile://x" holds one too) or end it at that quote, so it is written
// after "file://" like any other path, and read back whole from there.
bool writesAsItStands(std::u16string_view path) {
    // The way out for nearly every path: "/" or a drive letter's "C:" has no scheme.
    return formats::isWebAddress(path) && path.find(u"file://") == std::u16string_view::npos &&
           path.find(u'"') == std::u16string_view::npos;
}

// One record for one entry string, split at its first TAB as splitEntry does; d has room
// for worstRecord(entry.size()) bytes. The title is encoded up to the TAB in the same pass
// that finds it.
template <class Path>
char* writeRecord(std::u16string_view entry, char* d) {
    const char16_t* const begin = entry.data();
    const char16_t* const end = begin + entry.size();
    std::memcpy(d, kRecordOpen.data(), kRecordOpen.size());
    d += kRecordOpen.size();
    char* const title = d;
    const char16_t* tab = detail::encodeRun<Path, true>(begin, end, d);
    // Never tab + 1 without a TAB: past the end, or off a null pointer for an empty entry.
    const char16_t* path = begin;
    if (tab != end) {
        path = tab + 1;
    } else {
        // No TAB: the text is all path, and nothing was a title after all.
        d = title;
    }
    const std::u16string_view pathText(path, static_cast<std::size_t>(end - path));
    const std::string_view middle = writesAsItStands(pathText) ? kRecordMiddleWeb : kRecordMiddle;
    std::memcpy(d, middle.data(), middle.size());
    d += middle.size();
    detail::encodeRun<Path, false>(path, end, d);
    std::memcpy(d, kRecordClose.data(), kRecordClose.size());
    return d + kRecordClose.size();
}

// Writes the whole file into buffer. Whenever the next record might not fit, the bytes so far
// go to write and the buffer is used again from its start; a record larger than the whole
// buffer grows it first. Returns where the bytes still to be handed over end, or 0 when write
// refused a piece.
template <class Path, class Write>
std::size_t writeFrom(const EntryStore& entries, FileBytes& buffer, Write&& write) {
    char* d = buffer.data();
    const auto makeRoom = [&](std::size_t needed) {
        if (needed <= static_cast<std::size_t>(buffer.data() + buffer.size() - d)) {
            return true;
        }
        if (d != buffer.data() &&
            !write(std::string_view(buffer.data(), static_cast<std::size_t>(d - buffer.data())))) {
            return false;
        }
        if (needed > buffer.size()) {
            // Nothing in it is kept: a fresh buffer, not a copy of the old one.
            buffer = FileBytes(needed);
        }
        d = buffer.data();
        return true;
    };
    if (!makeRoom(kHeader.size())) {
        return 0;
    }
    std::memcpy(d, kHeader.data(), kHeader.size());
    d += kHeader.size();
    const std::size_t n = entries.size();
    // After a sort the entries' text lies in the order it was read, not in list order, so
    // the next texts are asked for ahead: their reading then overlaps the writing.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) {
            const std::u16string_view ahead = entries.at(i + kAhead);
            for (std::size_t u = 0; u < ahead.size(); u += 32) {
                __builtin_prefetch(ahead.data() + u);
            }
        }
        const std::u16string_view entry = entries.at(i);
        if (!makeRoom(worstRecord(entry.size()))) {
            return 0;
        }
        d = writeRecord<Path>(entry, d);
    }
    if (!makeRoom(kTrailer.size())) {
        return 0;
    }
    std::memcpy(d, kTrailer.data(), kTrailer.size());
    d += kTrailer.size();
    return static_cast<std::size_t>(d - buffer.data());
}

// Lists shorter than this are written on the calling thread: starting the others would cost
// more than they save.
constexpr std::size_t kLeastEntriesForThreads = 4096;
// The least room of a batch that a thread writes at a go, whatever the pieces asked for: a
// batch much smaller costs more in handing it over than in writing it.
constexpr std::size_t kLeastBatchRoom = std::size_t{64} << 10;

// The threads the writer shares its batches out to, and the buffers it keeps between writes.
// One write at a time has them; a second one at the same moment (another thread writing
// another list) is written on its own thread instead of waiting.
struct BatchWriters {
    std::mutex busy;
    OrderedWork work{threadsWorthUsing() - 1};
    std::vector<FileBytes> buffers;
};

BatchWriters& batchWriters() {
    static BatchWriters writers;
    return writers;
}

// Writes the records of every entry on several threads and hands them to write in list order:
// batches of entries of at most batchRoom bytes each (at their worst), each written by one
// helper into a buffer of its own, and handed over as soon as it and every batch before it
// are done, while the helpers write the next ones. Each record is what writeRecord makes of it
// alone, so the bytes are those of the one-thread loop. Every buffer is made large enough
// before the helpers start, so nothing on them can run out of memory; an entry too large for
// a batch is a batch of its own, written on the calling thread when its turn comes. False
// when write refused a piece.
template <class Path>
bool writeOnThreads(const EntryStore& entries, std::size_t batchRoom, BatchWriters& writers,
                    const std::function<bool(std::string_view)>& write) {
    const std::size_t n = entries.size();
    // Where each batch starts; the sizes come from the store's index, not from the text.
    std::vector<std::size_t> from;
    for (std::size_t next = 0; next < n;) {
        from.push_back(next);
        std::size_t room = worstRecord(entries.at(next).size());
        ++next;
        while (room <= batchRoom && next < n &&
               room + worstRecord(entries.at(next).size()) <= batchRoom) {
            room += worstRecord(entries.at(next).size());
            ++next;
        }
    }
    const std::size_t batches = from.size();
    from.push_back(n);
    const auto alone = [&](std::size_t b) {
        return from[b + 1] - from[b] == 1 && worstRecord(entries.at(from[b]).size()) > batchRoom;
    };
    const std::size_t ahead = 2 * (static_cast<std::size_t>(writers.work.helpers()) + 1);
    writers.buffers.resize(ahead);
    for (FileBytes& buffer : writers.buffers) {
        if (buffer.size() < batchRoom) {
            buffer.resize(batchRoom);
        }
    }
    std::vector<std::size_t> used(ahead);
    FileBytes large;
    if (!write(kHeader)) {
        return false;
    }
    const bool wrote = writers.work.run(
        batches, ahead,
        [&](std::size_t b) {
            if (alone(b)) {
                return;
            }
            char* const start = writers.buffers[b % ahead].data();
            char* d = start;
            const std::size_t to = from[b + 1];
            constexpr std::size_t kAhead = 16;  // as in writeFrom
            for (std::size_t i = from[b]; i < to; ++i) {
                if (i + kAhead < to) {
                    const std::u16string_view next = entries.at(i + kAhead);
                    for (std::size_t u = 0; u < next.size(); u += 32) {
                        __builtin_prefetch(next.data() + u);
                    }
                }
                d = writeRecord<Path>(entries.at(i), d);
            }
            used[b % ahead] = static_cast<std::size_t>(d - start);
        },
        [&](std::size_t b) {
            if (alone(b)) {
                const std::u16string_view entry = entries.at(from[b]);
                large.resize(worstRecord(entry.size()));
                const char* const end = writeRecord<Path>(entry, large.data());
                return write(
                    std::string_view(large.data(), static_cast<std::size_t>(end - large.data())));
            }
            return write(std::string_view(writers.buffers[b % ahead].data(), used[b % ahead]));
        });
    return wrote && write(kTrailer);
}

// Whether the entries are many enough to be written on threads, and the threads are free:
// the lock is then held until the write is done.
std::unique_lock<std::mutex> threadsFor(const EntryStore& entries) {
    if (entries.size() < kLeastEntriesForThreads) {
        return {};
    }
    BatchWriters& writers = batchWriters();
    std::unique_lock lock(writers.busy, std::try_to_lock);
    if (lock.owns_lock() && writers.work.helpers() == 0) {
        lock.unlock();
    }
    return lock;
}

}  // namespace

bool writeEntriesInPieces(const EntryStore& entries, std::size_t pieceBytes,
                          const std::function<bool(std::string_view)>& write) {
    if (const std::unique_lock threads = threadsFor(entries)) {
        return detail::withFastestEncoder([&](auto path) {
            return writeOnThreads<decltype(path)>(entries, std::max(pieceBytes, kLeastBatchRoom),
                                                  batchWriters(), write);
        });
    }
    // One small buffer, used again for every piece: its pages are touched once and stay in
    // the cache, where a buffer for the whole file would pay for fresh memory on every page.
    FileBytes buffer(std::max(pieceBytes, kHeader.size() + kTrailer.size()));
    const std::size_t end = detail::withFastestEncoder(
        [&](auto path) { return writeFrom<decltype(path)>(entries, buffer, write); });
    return end != 0 && write(std::string_view(buffer.data(), end));
}

}  // namespace vorlacue
