/*
 * Keeps one recovery file in the user's state folder: replaces, reads, renames and removes it.
 * Each public operation on the file opens its own RecoveryFolder, which finds and checks the
 * folder, and goes on only when that gives Open; from there the file is reached by name relative
 * to the checked descriptor. Writing fills a temporary file, syncs it and renames it into place.
 * Reading checks the opened file before its bytes are handed to the parser.
 */
#include "sys/recovery_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <new>
#include <system_error>
#include <utility>

#include "playlist/recovery.h"
#include "sys/safe_path.h"

namespace vorlacue {

namespace {

constexpr const char* kFolder = "vorlacue";
constexpr const char* kFile = "recovery";
constexpr const char* kAside = "recovery.damaged";
// Pieces of the size Save writes in, so that a write costs as few calls as Save's.
constexpr std::size_t kPieceBytes = 256 * 1024;

std::string errorText(int error) {
    return std::generic_category().message(error);
}

bool failWith(std::string& reason, std::string why) {
    reason = std::move(why);
    return false;
}

// Tries XDG_STATE_HOME, then HOME, then the password database, and gives an empty string when none
// holds an absolute path. A HOME of "/home/u" gives "/home/u/.local/state".
std::string stateFolder() {
    // A relative value is no value: the folder would move with the current one.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        return state;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* user = ::getpwuid(::getuid());
        // pw_dir lies in storage that a later getpwuid() may overwrite; it is copied into the
        // returned string before that can happen here.
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') {
        return {};
    }
    return std::string(home) + "/.local/state";
}

// A name nobody can predict, for a file on its way into place.
std::string unpredictableName(const std::string& prefix) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char noise[12] = {};
    std::size_t got = 0;
    while (got < sizeof noise) {
        // getrandom() may give fewer bytes than asked or be interrupted, so the loop asks for the
        // rest.
        const ssize_t n = ::getrandom(noise + got, sizeof noise - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            // O_EXCL keeps a guessed name from being used; the process still varies it.
            for (std::size_t i = got; i < sizeof noise; ++i) {
                noise[i] = static_cast<unsigned char>(::getpid() >> (i % 4 * 8));
            }
            break;
        }
    }
    std::string name = prefix;
    for (const unsigned char b : noise) {
        // sizeof counts the closing NUL, so one is taken off to leave 62 letters: a byte of 65
        // picks index 3, 'D'. None of them is '/', so the result stays a single name.
        name += kLetters[b % (sizeof kLetters - 1)];
    }
    return name;
}

// Sets error only when it fails, so a caller can start it at 0 and tell a failed write from other
// failures.
bool writeAll(int fd, std::string_view bytes, int& error) {
    while (!bytes.empty()) {
        const ssize_t written =
            ::write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), 1 << 30));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        // Without this a write that takes nothing would repeat for ever; it is reported as a full
        // disk.
        if (written == 0) {
            error = ENOSPC;
            return false;
        }
        // write() may take only part of what it was given; the next round goes on with the
        // remainder.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Replaces name in the folder with what content writes, through a private file of its own
// that takes the name only once it is complete and on the disk. The folder is the user's
// alone, so the file needs no lock and keeps no other owner's identity.
bool replaceInFolder(
    int folder, const std::string& name,
    const std::function<bool(const std::function<bool(std::string_view)>&)>& content,
    std::string& reason) {
    // Unnamed until complete where the file system allows; named through /proc then.
    Descriptor file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    // Empty as long as the file has no name in the folder, which also tells removeTemporary that
    // there is nothing to unlink.
    std::string temporary;
    // An unnamed file can get its name later only through /proc/self/fd, so without that folder
    // the named way is taken from the start.
    const bool unnamed = file.get() >= 0 && ::access("/proc/self/fd", X_OK) == 0;
    if (!unnamed) {
        file.reset();
        for (int attempt = 0; attempt < 100 && file.get() < 0; ++attempt) {
            temporary = unpredictableName("." + name + ".");
            file = Descriptor(::openat(folder, temporary.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            // Only a name already taken is worth another try; any other error would come back with
            // the next name too.
            if (file.get() < 0 && errno != EEXIST) {
                break;
            }
        }
        if (file.get() < 0) {
            return failWith(reason, "Cannot create a file in it: " + errorText(errno));
        }
    }
    // Captures temporary by reference, so it sees the name whether that was given at creation or
    // only after the writing. A file still unnamed vanishes when its descriptor is closed.
    const auto removeTemporary = [&] {
        if (!temporary.empty()) {
            ::unlinkat(folder, temporary.c_str(), 0);
        }
    };
    int error = 0;
    bool written = false;
    try {
        written =
            content([&](std::string_view piece) { return writeAll(file.get(), piece, error); });
    } catch (const std::bad_alloc&) {
        removeTemporary();
        return failWith(reason, "There is not enough memory to write it");
    }
    // The data must be on the disk before the rename. Otherwise a crash could leave the final name
    // on a file whose contents never arrived.
    if (!written || ::fsync(file.get()) != 0) {
        removeTemporary();
        return failWith(reason, errorText(error != 0 ? error : errno));
    }
    if (unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(file.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            // linkat() does not replace an existing file, so the complete file first gets a
            // temporary name, and the rename below puts it over the old one. AT_SYMLINK_FOLLOW
            // makes the link lead to the open file instead of to the /proc entry.
            temporary = unpredictableName("." + name + ".");
            if (::linkat(AT_FDCWD, self.c_str(), folder, temporary.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                break;
            }
            // Cleared after a failed link, so that after the loop an empty name means that no
            // attempt succeeded.
            temporary.clear();
            if (errno != EEXIST) {
                break;
            }
        }
        if (temporary.empty()) {
            return failWith(reason, errorText(errno));
        }
    }
    // Closed by hand before the rename, because some file systems report a write error only at
    // close; the earlier recovery file is then still in place.
    if (const int closed = file.close(); closed != 0) {
        removeTemporary();
        return failWith(reason, errorText(closed));
    }
    // Both names are in one folder, so the rename is a single step: a reader finds the old file or
    // the new one, never a part.
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        // Kept before the unlink, which may change errno.
        const int failed = errno;
        removeTemporary();
        return failWith(reason, errorText(failed));
    }
    // The rename itself is durable only once the folder is synced.
    ::fsync(folder);
    return true;
}

// Reads the user's own regular file name in the folder. A link, a file of anyone else's or
// anything but a regular file is refused unread.
RecoveryRead readInFolder(int folder, const std::string& name, std::string& bytes,
                          std::string& reason) {
    // O_NOFOLLOW makes open fail with ELOOP on a link, and O_NONBLOCK keeps a FIFO from holding
    // the call until a writer comes. The checks below use the open descriptor, so they speak of
    // the same file that is read.
    Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) {
            return RecoveryRead::None;
        }
        reason = errno == ELOOP ? "It is a link, which a recovery file never is" : errorText(errno);
        return errno == ELOOP ? RecoveryRead::Refused : RecoveryRead::Unusable;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        reason = errorText(errno);
        return RecoveryRead::Unusable;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "It is not a regular file";
        return RecoveryRead::Refused;
    }
    if (st.st_uid != ::geteuid()) {
        reason = "It belongs to another user";
        return RecoveryRead::Refused;
    }
    try {
        // The size is the one seen by fstat(). A file that grows meanwhile is read up to that
        // size; one that shrinks ends the loop early, and the resize below drops the unfilled
        // tail.
        bytes.assign(static_cast<std::size_t>(st.st_size), '\0');
    } catch (const std::bad_alloc&) {
        reason = "There is not enough memory to read it";
        return RecoveryRead::Unusable;
    }
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got < 0) {
            reason = errorText(errno);
            return RecoveryRead::Unusable;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return RecoveryRead::Read;
}

}  // namespace

std::string recoveryFolderPath() {
    const std::string state = stateFolder();
    return state.empty() ? std::string() : state + '/' + kFolder;
}

std::string recoveryFilePath() {
    const std::string folder = recoveryFolderPath();
    return folder.empty() ? std::string() : folder + '/' + kFile;
}

// Checks go from the path to the owner, the mode and the kind of descriptor, and m_fd is set only
// after all have passed. m_path is set before them, so a path alone does not mean that the folder
// was accepted.
RecoveryFolder::State RecoveryFolder::open(bool make, std::string& reason) {
    m_path = recoveryFolderPath();
    if (m_path.empty()) {
        reason = "There is no home folder to keep it in";
        return State::Refused;
    }
    ResolvedPath reached =
        openFolderSafely(m_path, make ? MissingFolders::Make : MissingFolders::Refuse);
    if (!reached) {
        // A folder that is not there is an ordinary answer when none was to be made, so reason is
        // left as it was.
        if (reached.error == ENOENT && !make) {
            return State::Missing;
        }
        reason = reached.reason;
        return State::Refused;
    }
    struct stat st {};
    if (::fstat(reached.folder.get(), &st) != 0) {
        reason = errorText(errno);
        return State::Refused;
    }
    if (st.st_uid != ::geteuid()) {
        reason = "It belongs to another user";
        return State::Refused;
    }
    // Changing the mode of a folder found so would change what may already be exposed; the
    // user decides about it.
    if ((st.st_mode & 077) != 0) {
        // The mask 077 covers group and others: 0700 leaves 0 and passes, while 0750 leaves 050
        // and is refused.
        reason = "Other users may enter it; only its owner should (chmod 700 makes it so)";
        return State::Refused;
    }
    // The user's own folder is readable, so the walk opened it for listing and syncing.
    if ((::fcntl(reached.folder.get(), F_GETFL) & O_PATH) != 0) {
        // An O_PATH descriptor would do for fstat() above, but fsync() fails on one, and
        // replaceInFolder syncs the folder.
        reason = errorText(EACCES);
        return State::Refused;
    }
    m_fd = std::move(reached.folder);
    return State::Open;
}

bool recoveryFileExists() {
    RecoveryFolder folder;
    std::string reason;
    struct stat st {};
    // The link itself is looked at, so even a dangling one counts as there; reading it later gives
    // Refused.
    return folder.open(false, reason) == RecoveryFolder::State::Open &&
           ::fstatat(folder.fd(), kFile, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool writeRecoveryFile(const EntryStore& entries, std::string& reason) {
    RecoveryFolder folder;
    // The one caller that lets missing folders be made; the others must not leave an empty folder
    // behind.
    if (folder.open(true, reason) != RecoveryFolder::State::Open) {
        return false;
    }
    // Runs inside replaceInFolder, which supplies write; a failed write returns false through it,
    // and the old file then stays.
    const auto content = [&entries](const std::function<bool(std::string_view)>& write) {
        return writeRecoveryInPieces(entries, kPieceBytes, write);
    };
    return replaceInFolder(folder.fd(), kFile, content, reason);
}

RecoveryRead readRecoveryFile(EntryStore& entries, std::string& reason) {
    RecoveryFolder folder;
    // Missing becomes None, so a first start without the folder is not taken for a failure.
    switch (folder.open(false, reason)) {
        case RecoveryFolder::State::Missing:
            return RecoveryRead::None;
        case RecoveryFolder::State::Refused:
            return RecoveryRead::Refused;
        case RecoveryFolder::State::Open:
            break;
    }
    std::string bytes;
    const RecoveryRead read = readInFolder(folder.fd(), kFile, bytes, reason);
    if (read != RecoveryRead::Read) {
        return read;
    }
    // The file was read whole, but its contents may still not parse; that gives Unusable, with the
    // parser's reason.
    return readRecovery(bytes, entries, reason) ? RecoveryRead::Read : RecoveryRead::Unusable;
}

std::string setRecoveryFileAside() {
    RecoveryFolder folder;
    std::string reason;
    // The rename replaces an earlier "recovery.damaged", so at most one set-aside file is kept.
    if (folder.open(false, reason) != RecoveryFolder::State::Open ||
        ::renameat(folder.fd(), kFile, folder.fd(), kAside) != 0) {
        return {};
    }
    return folder.path() + '/' + kAside;
}

void removeRecoveryFile() {
    RecoveryFolder folder;
    std::string reason;
    if (folder.open(false, reason) == RecoveryFolder::State::Open) {
        ::unlinkat(folder.fd(), kFile, 0);
    }
}

}  // namespace vorlacue
