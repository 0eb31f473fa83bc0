// The ASX playlist file: one fixed layout written, and a plain substring search that reads
// back what was written (and what other programs write, as far as it can).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/entry_store.h"

namespace vorlacue {

// Leaves the bytes a vector grows by uninitialised: the writer fills every one itself, and
// zeroing megabytes first would cost as much as the writing.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using FileBytes = std::vector<char, UninitialisedAllocator<char>>;

// Writes the whole file for the entries, top first, handing it to write a piece at a time
// from buffers of about pieceBytes (larger only while one record needs it): one, or for a long
// list two for each thread that writes its pieces while the earlier ones are handed over, so
// a file of any size costs no more memory than those buffers. write is called on the calling
// thread, the pieces in order. Stops as soon as write returns false, and then returns false
// too.
bool writeEntriesInPieces(const EntryStore& entries, std::size_t pieceBytes,
                          const std::function<bool(std::string_view)>& write);

// Finds the entries of a file's bytes, in file order, decoding nothing but the titles and
// paths; a file of some megabytes is read in parts on several threads. consumed, where given,
// is told as the reading goes that the bytes before an offset will not be looked at again: one
// call at a time, the offsets growing, but not always on the calling thread.
EntryStore readEntries(std::string_view bytes,
                       const std::function<void(std::size_t offset)>& consumed = {});

}  // namespace vorlacue
