// Reading and writing whole files by the exact bytes of their names, over POSIX calls.
//
// Names go to the file system as the bytes of their FilePath, whether or not they are valid
// UTF-8 (QFile would insist on strict UTF-8), and reasons come back as plain English
// sentences.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "sys/file_path.h"
#include "sys/safe_path.h"

namespace vorlacue {

inline constexpr std::string_view kUnpredictableAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A file's bytes: mapped from the file where that is quicker than reading them, else held in
// one block that is not cleared first (reading fills every byte, and clearing megabytes
// beforehand would cost as much as the reading).
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(std::unique_ptr<char[]> data, std::size_t size)
        : m_heap(std::move(data)), m_data(m_heap.get()), m_size(size) {}
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer();

    const char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    std::string_view view() const { return {m_data, m_size}; }

    // The bytes before offset are read and done with: the memory they take may go back now
    // (mapped pages leave the process; they are read from the file again if looked at).
    void release(std::size_t offset);
    // Whether the file was cut shorter while its mapped bytes were in use. The bytes it no
    // longer held read as zeros instead of ending the program, and are not the file's.
    bool cut() const;

    // For readWholeFile: takes over a mapping of length bytes, of which size are the file's.
    static ByteBuffer mapped(void* map, std::size_t length, std::size_t size);

private:
    void reset();

    std::unique_ptr<char[]> m_heap;
    const char* m_data = nullptr;
    std::size_t m_size = 0;
    void* m_map = nullptr;
    std::size_t m_mapLength = 0;
    std::size_t m_released = 0;
    int m_guard = -1;  // its place among the guarded mappings, or -1
};

// Reads a regular file: the bytes it held when it was opened, up to the size it had then, so
// a file that keeps growing is still read to an end. A large file is mapped rather than read;
// see ByteBuffer::cut for one cut shorter meanwhile. On failure bytes is left as it was and
// reason says why, in a sentence.
bool readWholeFile(const FilePath& path, ByteBuffer& bytes, std::string& reason);

// How a save waits for the lock on a file that another program holds: another window's save,
// or anyone who may read the file, since taking its lock needs no more. The save, on a thread
// of its own, waits until the lock comes free or it is answered, from any other thread (the
// window's): cancelled, or told to go on without the lock. A wait may also have a bound, after
// which the save gives up by itself.
class LockWait {
public:
    // Waits until the lock comes free or the wait is answered.
    LockWait() = default;
    // Gives up after giveUpAfter, with a reason that says so, unless answered before.
    explicit LockWait(std::chrono::milliseconds giveUpAfter) : m_giveUpAfter(giveUpAfter) {}
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

    // Called on the saving thread as the save starts to wait for the lock (true) and as the
    // wait ends (false), whatever ended it. Set it before the save starts.
    std::function<void(bool waiting)> onWaiting;

    // Stops a save that has not yet got past the lock: it writes nothing and the file stays
    // as it was. False when the save is past it already (it has the lock, or goes on without
    // it) and will end as it would have.
    bool cancel();
    // Lets a save that waits for the lock go on without it. The file is still replaced by
    // renaming a complete new one over it, so no reader ever sees it half written; but the
    // program that holds the lock may itself be changing the file, and whichever of the two
    // writes last wins. A file that could only be rewritten in place is refused instead,
    // since a reader could then see it half written. False when the save is not waiting.
    bool saveWithoutLock();
    // Whether cancel took effect.
    bool cancelled() const;

private:
    friend struct LockWaitAccess;
    enum class State { Before, Waiting, Cancelled, WithoutLock, Past };

    std::optional<std::chrono::milliseconds> m_giveUpAfter;
    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    State m_state = State::Before;
};

// Replaces the file at path with bytes, or leaves it exactly as it was.
//
// The bytes go to a temporary file of this save's own beside the target (unnamed where the
// file system allows, else under an unpredictable name), private from its first byte, synced
// to the disk and renamed over the target only when every write succeeded; on failure it is
// removed, and nothing else is. A save holds a lock on the file it replaces, so two saves of
// one file (two windows, two users) take turns, each replacing what the other left whole.
//
// The path is resolved one part at a time by the rules for sticky folders everyone may write
// to (sys/safe_path.h), and everything after is done in the folder it led to. A symbolic
// link is followed and kept, its target replaced, except a link another user made in such a
// folder, at any part of the path, which is refused; so is another user's file in such a
// folder. A target that is not a regular file, or that the user may not write, is refused. A
// replaced file keeps its permission bits, owner, group, extended attributes and ACLs; where the
// new file could not have them all, or the old one has other names (hard links, outside a sticky
// folder everyone may write to), the bytes are replaced inside the old file instead, with a private
// backup of the old bytes beside it until the new ones are synced.
//
// The bytes come from content, which hands them to the writer it is given a piece at a time,
// in order, and returns false as soon as the writer does.
//
// A file another program holds locked is waited for as lockWait says; without one, for ten
// seconds, after which the save gives up.
using FileWriter = std::function<bool(std::string_view)>;
bool replaceFileSafely(const FilePath& path, const std::function<bool(const FileWriter&)>& content,
                       std::string& reason);
bool replaceFileSafely(const FilePath& path, const std::function<bool(const FileWriter&)>& content,
                       LockWait& lockWait, std::string& reason);

// The same two for the file called name (one name, no '/') in a folder opened by
// openFolderSafely, such as a folder that was checked to be the user's own: nothing is
// looked up by a path again, so what is read or written lies in the folder that was checked,
// whatever its path means by then. A link at name is not followed; the folder's failed walk
// is failed here with its reason.
// count letters that no other user or process can predict, for the name of a file on its
// way into place: from the given alphabet, which defaults to ASCII letters and digits.
std::string unpredictableLetters(std::size_t count,
                                 std::string_view alphabet = kUnpredictableAlphabet);

bool readWholeFileIn(const ResolvedPath& folder, const FilePath& name, ByteBuffer& bytes,
                     std::string& reason);
bool replaceFileIn(const ResolvedPath& folder, const FilePath& name,
                   const std::function<bool(const FileWriter&)>& content, std::string& reason);

}  // namespace vorlacue
