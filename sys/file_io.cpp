#include "sys/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "sys/safe_path.h"

namespace vorlacue {

namespace {

constexpr std::size_t kReadPiece = 1 << 20;
// How many bytes of a file being written wait in memory before the disk is asked to start on
// them: a few megabytes, so each request is large enough to be written in one go.
constexpr off_t kWritebackAhead = off_t{4} << 20;
constexpr std::string_view kTempSuffix = ".vorlacue-save";
constexpr std::string_view kBackupSuffix = ".vorlacue-backup";
// Random letters in a temporary name: no other save or user can guess it ahead.
constexpr std::size_t kRandomLength = 10;
// How long a save that is given no wait of its own waits for another save of the same file
// (another window, another user) to finish before it gives up with a message rather than
// hanging.
constexpr std::chrono::seconds kLockWait{10};
// Times the file may be replaced under a waiting save before it gives up.
constexpr int kLockAttempts = 100;
// Retries of a lock that is held: flock cannot wait with a bound nor be woken, so a save
// asks again, each time a little later, and between times sleeps where an answer wakes it.
constexpr std::chrono::milliseconds kFirstRetry{1};
constexpr std::chrono::milliseconds kLastRetry{50};

std::string errorText(int error) {
    return std::generic_category().message(error);
}

bool failWith(std::string& reason, const std::string& why) {
    reason = why;
    return false;
}

void syncFolder(int folder) {
    // A folder that cannot be synced costs no data already in place. The walk's folder may
    // be open only as a place (O_PATH), which cannot be synced.
    if (const int dir = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Where a save writes: a name in an open folder, and that folder's path for messages.
struct Place {
    int folder;
    const std::string& name;
    const std::string& folderPath;
};

// A name beside the file called name that nobody can predict: ".NAME.RANDOM" and the suffix,
// cut to fit the file system's limit on a name.
std::string unpredictableName(const std::string& name, std::string_view suffix) {
    const std::string random = unpredictableLetters(kRandomLength);
    const std::size_t room = NAME_MAX - 2 - kRandomLength - suffix.size();
    return "." + name.substr(0, room) + "." + random + std::string(suffix);
}

// Makes a new file in folder under an unpredictable name beside the one called name, never
// through a link, with the given permission bits from the start.
bool createUnique(int folder, const std::string& name, std::string_view suffix, mode_t mode,
                  Descriptor& fd, std::string& made, int& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string unique = unpredictableName(name, suffix);
        const int opened = ::openat(folder, unique.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (opened >= 0) {
            fd = Descriptor(opened);
            made = unique;
            return true;
        }
        if (errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    error = EEXIST;
    return false;
}

// The file a save replaces, held locked from before its bytes are read until the new ones
// are in place.
struct OldFile {
    bool exists = false;
    // False when the save was let go on without the lock.
    bool locked = false;
    Descriptor fd;
    struct stat st {};
};

}  // namespace

// The saving thread's side of a LockWait.
struct LockWaitAccess {
    enum class Outcome { Locked, WithoutLock, Cancelled, GaveUp, Failed };

    // Takes the lock on the open file fd, waiting as wait says.
    static Outcome lock(LockWait& wait, int fd, int& error) {
        using Clock = std::chrono::steady_clock;
        std::optional<Clock::time_point> deadline;
        std::chrono::milliseconds retry = kFirstRetry;
        bool announced = false;
        const auto outcome = [&](Outcome result) {
            if (announced && wait.onWaiting) {
                wait.onWaiting(false);
            }
            return result;
        };
        for (;;) {
            if (wait.cancelled()) {
                return outcome(Outcome::Cancelled);
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                const std::lock_guard<std::mutex> hold(wait.m_mutex);
                // A cancel that came as the lock did still means nothing is written.
                if (wait.m_state == LockWait::State::Cancelled) {
                    ::flock(fd, LOCK_UN);
                    return outcome(Outcome::Cancelled);
                }
                wait.m_state = LockWait::State::Past;
                return outcome(Outcome::Locked);
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                error = errno;
                return outcome(Outcome::Failed);
            }
            {
                const std::lock_guard<std::mutex> hold(wait.m_mutex);
                if (wait.m_state == LockWait::State::WithoutLock) {
                    return outcome(Outcome::WithoutLock);
                }
            }
            if (!announced) {
                {
                    const std::lock_guard<std::mutex> hold(wait.m_mutex);
                    if (wait.m_state == LockWait::State::Before ||
                        wait.m_state == LockWait::State::Past) {
                        wait.m_state = LockWait::State::Waiting;
                    }
                }
                announced = true;
                if (wait.m_giveUpAfter) {
                    deadline = Clock::now() + *wait.m_giveUpAfter;
                }
                if (wait.onWaiting) {
                    wait.onWaiting(true);
                }
            }
            Clock::time_point until = Clock::now() + retry;
            if (deadline) {
                if (Clock::now() >= *deadline) {
                    return outcome(Outcome::GaveUp);
                }
                until = std::min(until, *deadline);
            }
            std::unique_lock<std::mutex> hold(wait.m_mutex);
            wait.m_answered.wait_until(hold, until,
                                       [&] { return wait.m_state != LockWait::State::Waiting; });
            retry = std::min(retry * 2, kLastRetry);
        }
    }

    static std::string gaveUpReason(const LockWait& wait) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
            wait.m_giveUpAfter.value_or(kLockWait));
        return "Another program kept it locked for " + std::to_string(seconds.count()) +
               (seconds.count() == 1 ? " second" : " seconds");
    }
};

bool LockWait::cancel() {
    {
        const std::lock_guard<std::mutex> hold(m_mutex);
        if (m_state != State::Before && m_state != State::Waiting && m_state != State::Cancelled) {
            return false;
        }
        m_state = State::Cancelled;
    }
    m_answered.notify_all();
    return true;
}

bool LockWait::saveWithoutLock() {
    {
        const std::lock_guard<std::mutex> hold(m_mutex);
        if (m_state != State::Waiting && m_state != State::WithoutLock) {
            return false;
        }
        m_state = State::WithoutLock;
    }
    m_answered.notify_all();
    return true;
}

bool LockWait::cancelled() const {
    const std::lock_guard<std::mutex> hold(m_mutex);
    return m_state == State::Cancelled;
}

namespace {

// Locks the file the resolved place names, if there is one. Two saves of one file (from two
// windows, or two users) take turns: the second waits until the first has put its file in
// place, then replaces that one whole. A save that finds its lock on a file the name no
// longer means (the other save renamed a new one over it) locks the new one instead.
//
// In a folder everyone may write to, another user's file may be bait: written in place it
// would stay his, with his modes, and he would read the list. It is refused, as the kernel
// refuses it where its protection is on; replacing it by a rename the sticky bit forbids.
bool lockOldFile(const Place& place, OldFile& old, LockWait& wait, std::string& reason) {
    const int dir = place.folder;
    const char* const target = place.name.c_str();
    struct stat folder {};
    if (::fstat(dir, &folder) != 0) {
        return failWith(reason, errorText(errno));
    }
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        struct stat named {};
        if (::fstatat(dir, target, &named, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                old.exists = false;
                return true;
            }
            return failWith(reason, errorText(errno));
        }
        if (!S_ISREG(named.st_mode)) {
            return failWith(reason, std::string("It is not a regular file"));
        }
        if (!mayWriteExisting(folder, named)) {
            return failWith(reason, kFileRefused);
        }
        // Renaming over a file needs no right to write it; a file its owner made read-only
        // stays as refused as writing it in place would be.
        if (::faccessat(dir, target, W_OK, AT_EACCESS) != 0) {
            return failWith(reason, errorText(errno));
        }
        // Not blocking on open: something swapped in meanwhile (a FIFO) must not hang it.
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int opened = ::openat(dir, target, O_RDWR | flags);
        if (opened < 0 && errno == EACCES) {
            opened = ::openat(dir, target, O_WRONLY | flags);
        }
        if (opened < 0) {
            return failWith(reason, errorText(errno));
        }
        Descriptor fd(opened);
        int error = 0;
        using Outcome = LockWaitAccess::Outcome;
        const Outcome outcome = LockWaitAccess::lock(wait, fd.get(), error);
        switch (outcome) {
            case Outcome::Locked:
            case Outcome::WithoutLock:
                break;
            case Outcome::Cancelled:
                return failWith(reason, std::string("The save was cancelled"));
            case Outcome::GaveUp:
                return failWith(reason, LockWaitAccess::gaveUpReason(wait));
            case Outcome::Failed:
                return failWith(reason, errorText(error));
        }
        struct stat held {};
        struct stat now {};
        if (::fstat(fd.get(), &held) != 0) {
            return failWith(reason, errorText(errno));
        }
        if (::fstatat(dir, target, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == held.st_dev &&
            now.st_ino == held.st_ino) {
            if (!S_ISREG(held.st_mode)) {
                return failWith(reason, std::string("It is not a regular file"));
            }
            if (!mayWriteExisting(folder, held)) {
                return failWith(reason, kFileRefused);
            }
            old.exists = true;
            old.locked = outcome == Outcome::Locked;
            old.fd = std::move(fd);
            old.st = held;
            return true;
        }
    }
    return failWith(reason, std::string("It kept being replaced while it was saved"));
}

bool writeAll(int fd, std::string_view bytes, int& error) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // Linux writes at most about 2 GiB at once.
        const std::size_t piece = std::min<std::size_t>(left, std::size_t{1} << 30);
        const ssize_t written = ::write(fd, p, piece);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        if (written == 0) {
            error = ENOSPC;
            return false;
        }
        p += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Writes what content makes into fd and syncs it to the disk.
bool writeContent(int fd, const std::function<bool(const FileWriter&)>& content,
                  std::string& reason) {
    int error = 0;
    // The disk starts on the bytes while the rest are still being made: every few megabytes
    // the pages written so far are handed to writeback without waiting for it, so the sync at
    // the end waits for the last few only, as a copy then a sync of the whole would not. A
    // refusal changes nothing but the speed: the sync still writes and checks every byte.
    [[maybe_unused]] const off_t start = ::lseek(fd, 0, SEEK_CUR);
    off_t written = 0;
    [[maybe_unused]] off_t handedOver = 0;
    const auto write = [&](std::string_view piece) {
        if (!writeAll(fd, piece, error)) {
            return false;
        }
        written += static_cast<off_t>(piece.size());
#if defined(SYNC_FILE_RANGE_WRITE)
        if (start >= 0 && written - handedOver >= kWritebackAhead) {
            ::sync_file_range(fd, start + handedOver, written - handedOver, SYNC_FILE_RANGE_WRITE);
            handedOver = written;
        }
#endif
        return true;
    };
    // The bytes are made while they are written, so running out of memory now must still
    // leave the old file.
    try {
        if (!content(write)) {
            return failWith(reason, errorText(error));
        }
    } catch (const std::bad_alloc&) {
        return failWith(reason, std::string("There is not enough memory to write it"));
    }
    if (::fsync(fd) != 0) {
        return failWith(reason, errorText(errno));
    }
    return true;
}

// Copies every byte of from, from its start, to the end of to.
bool copyBytes(int from, int to, int& error) {
    std::vector<char> buffer(kReadPiece);
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!writeAll(to, std::string_view(buffer.data(), static_cast<std::size_t>(got)), error)) {
            return false;
        }
        at += got;
    }
}

// The new file, written beside the target and put in its place by a rename. Where the
// file system allows, it has no name until it is complete (O_TMPFILE), so a save that is
// killed while it writes leaves nothing behind; elsewhere it has an unpredictable name of its
// own. Either way only this save ever removes it, and no other save can take its name.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        m_fd.reset();
        if (!m_name.empty()) {
            ::unlinkat(m_folder, m_name.c_str(), 0);
        }
    }

    // Creates it in the resolved place's folder, beside the file it names, with the given
    // permission bits, which it has before the first byte is written. The place outlives it.
    bool create(const Place& place, mode_t mode, std::string& reason) {
        m_folder = place.folder;
        m_target = place.name;
        // The unnamed kind is named later through /proc; without /proc, the named kind.
        if (::access("/proc/self/fd", X_OK) == 0) {
            const int fd = ::openat(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
            if (fd >= 0) {
                m_fd = Descriptor(fd);
                return true;
            }
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
                return failWith(reason, cannotCreate(errno));
            }
        }
        int error = 0;
        if (!createUnique(m_folder, m_target, kTempSuffix, mode, m_fd, m_name, error)) {
            return failWith(reason, cannotCreate(error));
        }
        return true;
    }

    int fd() const { return m_fd.get(); }

    // Puts the complete, synced file where the target is. When there was no file there as
    // the save began, a file that came meanwhile (another save's) is left as it is.
    bool putInPlace(bool replacing, std::string& reason) {
        if (m_name.empty() && !giveName(reason)) {
            return false;
        }
        if (const int closeError = m_fd.close(); closeError != 0) {
            return failWith(reason, errorText(closeError));
        }
        if (!renameOver(replacing, reason)) {
            return false;
        }
        m_name.clear();
        return true;
    }

private:
    static std::string cannotCreate(int error) {
        return std::string("Cannot create a temporary file in its folder: ") + errorText(error);
    }

    bool giveName(std::string& reason) {
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = unpredictableName(m_target, kTempSuffix);
            if (::linkat(AT_FDCWD, self.c_str(), m_folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                m_name = name;
                return true;
            }
            if (errno != EEXIST) {
                break;
            }
        }
        return failWith(reason, errorText(errno));
    }

    bool renameOver(bool replacing, std::string& reason) {
        const auto renamed = [this] {
            return ::renameat(m_folder, m_name.c_str(), m_folder, m_target.c_str()) == 0;
        };
        if (replacing) {
            return renamed() || failWith(reason, errorText(errno));
        }
        if (::renameat2(m_folder, m_name.c_str(), m_folder, m_target.c_str(), RENAME_NOREPLACE) ==
            0) {
            return true;
        }
        // A file system without the no-replace rename.
        if (errno == EINVAL && renamed()) {
            return true;
        }
        return failWith(reason, errno == EEXIST
                                    ? std::string("Another program made a file of that name "
                                                  "while it was saved")
                                    : errorText(errno));
    }

    Descriptor m_fd;
    int m_folder = -1;
    std::string m_target;
    std::string m_name;
};

// Gives the new file what made the old one reachable: its permission bits, owner, group,
// extended attributes and ACLs (which are the system.posix_acl_* attributes). False when
// any of it cannot be given, as to a file of another user's saved by its group.
bool takeOverIdentity(const OldFile& old, int fd) {
    const mode_t mode = old.st.st_mode & 07777;
    if (::fchmod(fd, mode) != 0) {
        return false;
    }
    struct stat made {};
    if (::fstat(fd, &made) != 0) {
        return false;
    }
    if (made.st_uid != old.st.st_uid || made.st_gid != old.st.st_gid) {
        // Only a privileged user may give a file away; any member of a group may give it
        // that group. chown clears the set-id bits, so the mode goes on again.
        const uid_t owner = made.st_uid != old.st.st_uid ? old.st.st_uid : static_cast<uid_t>(-1);
        if (::fchown(fd, owner, old.st.st_gid) != 0 || ::fchmod(fd, mode) != 0) {
            return false;
        }
    }
    const ssize_t listed = ::flistxattr(old.fd.get(), nullptr, 0);
    if (listed < 0) {
        return errno == ENOTSUP;
    }
    std::string names(static_cast<std::size_t>(listed), '\0');
    const ssize_t got = ::flistxattr(old.fd.get(), names.data(), names.size());
    if (got < 0) {
        return false;
    }
    names.resize(static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const char* name = names.c_str() + at;
        const ssize_t size = ::fgetxattr(old.fd.get(), name, nullptr, 0);
        if (size < 0) {
            return false;
        }
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t read = ::fgetxattr(old.fd.get(), name, value.data(), value.size());
        if (read < 0 ||
            ::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(read), 0) != 0) {
            return false;
        }
    }
    return true;
}

// Empties the file and writes from its start again: truncating leaves the offset where the
// last write ended.
bool emptyFile(int fd) {
    return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0;
}

// Replaces the bytes inside the old file, which keeps its owner, group, attributes and every
// name it has. The old bytes go first to a private backup beside it, synced, so that a crash
// at any moment leaves the complete file or the complete backup; a failure puts them back.
bool replaceInPlace(const Place& place, OldFile& old,
                    const std::function<bool(const FileWriter&)>& content, std::string& reason) {
    const int folder = place.folder;
    // The lock is held on the same file through old.fd; this one must also read.
    Descriptor file(
        ::openat(folder, place.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file.valid() || ::fstat(file.get(), &st) != 0) {
        return failWith(reason, errorText(errno));
    }
    if (st.st_dev != old.st.st_dev || st.st_ino != old.st.st_ino) {
        return failWith(reason, std::string("It kept being replaced while it was saved"));
    }
    Descriptor backup;
    std::string backupName;
    int error = 0;
    if (!createUnique(folder, place.name, kBackupSuffix, 0600, backup, backupName, error)) {
        return failWith(reason,
                        std::string("Cannot keep a copy of it beside it: ") + errorText(error));
    }
    if (!copyBytes(file.get(), backup.get(), error) || ::fsync(backup.get()) != 0 ||
        backup.close() != 0) {
        if (error == 0) {
            error = errno;
        }
        ::unlinkat(folder, backupName.c_str(), 0);
        return failWith(reason,
                        std::string("Cannot keep a copy of it beside it: ") + errorText(error));
    }
    syncFolder(folder);

    const bool written = emptyFile(file.get()) && writeContent(file.get(), content, reason);
    if (!written) {
        if (reason.empty()) {
            reason = errorText(errno);
        }
        // Back to the old bytes; if even that fails, the backup is what holds them.
        Descriptor saved(::openat(folder, backupName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (saved.valid() && emptyFile(file.get()) && copyBytes(saved.get(), file.get(), error) &&
            ::fsync(file.get()) == 0) {
            ::unlinkat(folder, backupName.c_str(), 0);
        } else {
            const std::string& at = place.folderPath;
            reason += ". The old playlist is kept in \"" + at + (at.back() == '/' ? "" : "/") +
                      backupName + "\"";
        }
        return false;
    }
    ::unlinkat(folder, backupName.c_str(), 0);
    syncFolder(folder);
    return true;
}

// ---- Mapped files ----------------------------------------------------------------------

// Mapping spares a large file's reading into fresh memory, most of a Load's time on it. But
// a mapped file that another program cuts shorter raises SIGBUS where the lost pages are
// read, which would end the program. While a mapping is held, a handler puts zero pages in
// place of what was lost and notes the cut; any other SIGBUS goes where it went before.
constexpr std::size_t kMapAtLeast = 256 * 1024;  // below this reading is as quick
constexpr int kGuards = 16;

struct Guard {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> cut{false};
};
Guard g_guards[kGuards];
struct sigaction g_previousBus {};
std::uintptr_t g_pageSize = 4096;

void onBus(int signal, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Guard& g : g_guards) {
        const std::uintptr_t begin = g.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = g.end.load(std::memory_order_acquire);
        if (begin != 0 && at >= begin && at < end) {
            const std::uintptr_t page = at & ~(g_pageSize - 1);
            if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
                g.cut.store(true, std::memory_order_release);
                return;
            }
        }
    }
    if ((g_previousBus.sa_flags & SA_SIGINFO) != 0) {
        if (g_previousBus.sa_sigaction != nullptr) {
            g_previousBus.sa_sigaction(signal, info, context);
            return;
        }
    } else if (g_previousBus.sa_handler != SIG_DFL && g_previousBus.sa_handler != SIG_IGN) {
        g_previousBus.sa_handler(signal);
        return;
    }
    // Nobody else wanted it: on return the fault comes again and ends the program, as it
    // would have without this handler.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
}

bool guardInstalled() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0) {
            g_pageSize = static_cast<std::uintptr_t>(page);
        }
        struct sigaction action {};
        action.sa_sigaction = onBus;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        installed = ::sigaction(SIGBUS, &action, &g_previousBus) == 0;
    });
    return installed;
}

// A guard over [map, map + length), or -1 when none is free.
int claimGuard(void* map, std::size_t length) {
    const auto begin = reinterpret_cast<std::uintptr_t>(map);
    for (int i = 0; i < kGuards; ++i) {
        std::uintptr_t expected = 0;
        if (g_guards[i].begin.compare_exchange_strong(expected, begin)) {
            g_guards[i].cut.store(false);
            g_guards[i].end.store(begin + length, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void dropGuard(int guard) {
    g_guards[guard].end.store(0, std::memory_order_release);
    g_guards[guard].begin.store(0, std::memory_order_release);
}

// A regular file of size bytes, mapped and guarded; an empty buffer where it cannot be.
ByteBuffer mapFile(int fd, std::size_t size) {
    if (size < kMapAtLeast || !guardInstalled()) {
        return {};
    }
    void* const map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
        return {};
    }
    ::madvise(map, size, MADV_SEQUENTIAL);
    return ByteBuffer::mapped(map, size, size);
}

}  // namespace

ByteBuffer ByteBuffer::mapped(void* map, std::size_t length, std::size_t size) {
    ByteBuffer bytes;
    bytes.m_guard = claimGuard(map, length);
    if (bytes.m_guard < 0) {
        ::munmap(map, length);
        return bytes;
    }
    bytes.m_map = map;
    bytes.m_mapLength = length;
    bytes.m_data = static_cast<const char*>(map);
    bytes.m_size = size;
    return bytes;
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : m_heap(std::move(other.m_heap)),
      m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_map(std::exchange(other.m_map, nullptr)),
      m_mapLength(std::exchange(other.m_mapLength, 0)),
      m_released(std::exchange(other.m_released, 0)),
      m_guard(std::exchange(other.m_guard, -1)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        reset();
        m_heap = std::move(other.m_heap);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_map = std::exchange(other.m_map, nullptr);
        m_mapLength = std::exchange(other.m_mapLength, 0);
        m_released = std::exchange(other.m_released, 0);
        m_guard = std::exchange(other.m_guard, -1);
    }
    return *this;
}

ByteBuffer::~ByteBuffer() {
    reset();
}

void ByteBuffer::reset() {
    if (m_map != nullptr) {
        // Unguarded only once unmapped: until then a cut still finds its handler.
        ::munmap(m_map, m_mapLength);
        dropGuard(m_guard);
    }
    m_heap.reset();
    m_data = nullptr;
    m_size = 0;
    m_map = nullptr;
    m_mapLength = 0;
    m_released = 0;
    m_guard = -1;
}

void ByteBuffer::release(std::size_t offset) {
    if (m_map == nullptr) {
        return;
    }
    const std::size_t end = std::min(offset, m_mapLength) & ~(g_pageSize - 1);
    if (end > m_released) {
        ::madvise(static_cast<char*>(m_map) + m_released, end - m_released, MADV_DONTNEED);
        m_released = end;
    }
}

bool ByteBuffer::cut() const {
    return m_guard >= 0 && g_guards[m_guard].cut.load(std::memory_order_acquire);
}

namespace {

constexpr const char* kNotAName = "It is not a name of a file in the folder";

// One name in a folder: the *In functions take no path.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Reads the regular file open as fd, as readWholeFile describes.
bool readOpenFile(Descriptor fd, ByteBuffer& bytes, std::string& reason) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        reason = errorText(errno);
        return false;
    }
    // A device or a FIFO could give bytes without end.
    if (!S_ISREG(st.st_mode)) {
        reason = "It is not a regular file";
        return false;
    }
    // What the file held as it was opened: one that another program keeps appending to still
    // ends. A file that reports no size (some kernel files) is read to its end, as far as
    // memory allows.
    const bool sized = st.st_size > 0;
    if (sized) {
        ByteBuffer map = mapFile(fd.get(), static_cast<std::size_t>(st.st_size));
        if (map.data() != nullptr) {
            bytes = std::move(map);
            return true;
        }
    }
    std::unique_ptr<char[]> read;
    std::size_t capacity = 0;
    std::size_t filled = 0;
    // A file larger than the memory the program may have (a sparse file, a disk image chosen
    // by mistake) is refused rather than ending the program.
    const auto grow = [&](std::size_t size) {
        try {
            auto larger = std::make_unique_for_overwrite<char[]>(size);
            if (filled > 0) {
                std::memcpy(larger.get(), read.get(), filled);
            }
            read = std::move(larger);
            capacity = size;
            return true;
        } catch (const std::bad_alloc&) {
            reason = "There is not enough memory to read it";
            return false;
        }
    };
    if (!grow(sized ? static_cast<std::size_t>(st.st_size) : kReadPiece)) {
        return false;
    }
    for (;;) {
        if (filled == capacity) {
            if (sized) {
                break;
            }
            if (!grow(capacity + kReadPiece)) {
                return false;
            }
        }
        const ssize_t got = ::read(fd.get(), read.get() + filled, capacity - filled);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            reason = errorText(errno);
            return false;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes = ByteBuffer(std::move(read), filled);
    return true;
}

// Replaces the file at place, as replaceFileSafely describes, in place's folder only.
bool replaceAt(const Place& place, const std::function<bool(const FileWriter&)>& content,
               LockWait& lockWait, std::string& reason) {
    OldFile old;
    if (!lockOldFile(place, old, lockWait, reason)) {
        return false;
    }
    // Written in place, the file would be half written for a moment, which is safe only when
    // no other program that keeps to the lock may read it meanwhile.
    const auto inPlace = [&] {
        if (!old.locked) {
            return failWith(reason,
                            std::string("It can only be rewritten in place, since it has other "
                                        "names, or an owner, group or attributes a new file "
                                        "cannot have, and that is not safe while another "
                                        "program holds it locked"));
        }
        return replaceInPlace(place, old, content, reason);
    };
    // A rename would cut the file from its other names. In a shared folder, though, the name
    // may be a hard link anyone made to a file of the user's elsewhere (where the kernel does
    // not stop it): the name is replaced and the other file left alone.
    struct stat folder {};
    if (old.exists && old.st.st_nlink > 1 &&
        !(::fstat(place.folder, &folder) == 0 && isSharedFolder(folder))) {
        return inPlace();
    }
    TemporaryFile temp;
    // A new file gets the mode a new file of the user's gets; a replaced one is no more open
    // than the old one at any moment.
    if (!temp.create(place, old.exists ? 0600 : 0666, reason)) {
        return false;
    }
    if (old.exists && !takeOverIdentity(old, temp.fd())) {
        // Owner, group or attributes would be lost: the old file takes the new bytes.
        return inPlace();
    }
    if (!writeContent(temp.fd(), content, reason) || !temp.putInPlace(old.exists, reason)) {
        return false;
    }
    // The rename itself is durable only once the folder is synced.
    syncFolder(place.folder);
    return true;
}

}  // namespace

bool readWholeFile(const FilePath& path, ByteBuffer& bytes, std::string& reason) {
    // Not blocking on open: a FIFO would otherwise wait for a writer before it can be refused.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        reason = errorText(errno);
        return false;
    }
    return readOpenFile(std::move(fd), bytes, reason);
}

bool replaceFileSafely(const FilePath& path, const std::function<bool(const FileWriter&)>& content,
                       std::string& reason) {
    LockWait wait(kLockWait);
    return replaceFileSafely(path, content, wait, reason);
}

bool replaceFileSafely(const FilePath& path, const std::function<bool(const FileWriter&)>& content,
                       LockWait& lockWait, std::string& reason) {
    // Every part of the path is checked once, and the rest is done in the folder it led to:
    // a link changed meanwhile on the way there cannot send the bytes elsewhere.
    const ResolvedPath resolved = resolveForWriting(path);
    if (!resolved) {
        return failWith(reason, resolved.reason);
    }
    return replaceAt({resolved.folder.get(), resolved.name, resolved.folderPath}, content, lockWait,
                     reason);
}

bool replaceFileIn(const ResolvedPath& folder, const FilePath& name,
                   const std::function<bool(const FileWriter&)>& content, std::string& reason) {
    if (!folder || !isPlainName(name.bytes())) {
        return failWith(reason, !folder ? folder.reason : std::string(kNotAName));
    }
    LockWait wait(kLockWait);
    return replaceAt({folder.folder.get(), name.bytes(), folder.folderPath}, content, wait, reason);
}

bool readWholeFileIn(const ResolvedPath& folder, const FilePath& name, ByteBuffer& bytes,
                     std::string& reason) {
    if (!folder || !isPlainName(name.bytes())) {
        return failWith(reason, !folder ? folder.reason : std::string(kNotAName));
    }
    const int fd =
        ::openat(folder.folder.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        return failWith(reason, errno == ELOOP ? std::string("It is a link, which is not followed")
                                               : errorText(errno));
    }
    return readOpenFile(Descriptor(fd), bytes, reason);
}

std::string unpredictableLetters(std::size_t count, std::string_view alphabet) {
    std::string noise(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::getrandom(noise.data() + got, count - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // No entropy source at all: the clock and the process still vary the name, and
            // O_EXCL keeps a guessed one from being used.
            const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
            for (std::size_t i = got; i < count; ++i) {
                noise[i] = static_cast<char>((tick >> (i % 8 * 8)) ^ ::getpid() ^ i);
            }
            got = count;
        }
    }
    for (char& c : noise) {
        c = alphabet[static_cast<unsigned char>(c) % alphabet.size()];
    }
    return noise;
}

}  // namespace vorlacue
