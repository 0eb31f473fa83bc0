#include "sys/recovery_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <functional>
#include <new>
#include <system_error>
#include <utility>

#include "playlist/recovery.h"

namespace vorlacue {

namespace {

constexpr const char* kFolder = "vorlacue";
constexpr const char* kFile = "recovery";
constexpr const char* kAside = "recovery.damaged";
// Pieces of the size Save writes in, so that a write costs as few calls as Save's.
constexpr std::size_t kPieceBytes = 256 * 1024;
// Links followed before a chain counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;

std::string errorText(int error) {
    return std::generic_category().message(error);
}

bool failWith(std::string& reason, std::string why) {
    reason = std::move(why);
    return false;
}

// Closes a descriptor at the end of a scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = -1;
    }

private:
    int m_fd;
};

std::string stateFolder() {
    // A relative value is no value: the folder would move with the current one.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        return state;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') {
        return {};
    }
    return std::string(home) + "/.local/state";
}

// A folder everybody may write to, with the sticky bit (like /tmp): anyone may have made the
// names in it.
bool isSharedFolder(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
}

std::deque<std::string> partsOf(const std::string& path) {
    std::deque<std::string> parts;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) {
            parts.push_back(path.substr(at, slash - at));
        }
        at = slash + 1;
    }
    return parts;
}

enum class Walk { Open, Missing, Refused };

// Opens the folder at path one name at a time, each relative to the folder before it and
// never through a link on its own (O_NOFOLLOW): a link is read and followed here, and only
// where the kernel's protected_symlinks rule would follow it. With make, a missing folder is
// made, for the user alone. The result is a descriptor of the folder reached, whatever
// happens to the names afterwards.
Walk walkToFolder(const std::string& path, bool make, Fd& folder, std::string& reason) {
    Fd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (at.get() < 0) {
        return failWith(reason, errorText(errno)), Walk::Refused;
    }
    std::deque<std::string> parts = partsOf(path);
    int links = 0;
    while (!parts.empty()) {
        const std::string part = std::move(parts.front());
        parts.pop_front();
        if (part == ".") {
            continue;
        }
        struct stat st {};
        if (::fstatat(at.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                return failWith(reason, errorText(errno)), Walk::Refused;
            }
            if (!make) {
                return Walk::Missing;
            }
            if (::mkdirat(at.get(), part.c_str(), 0700) != 0 && errno != EEXIST) {
                return failWith(reason, "Cannot make the folder \"" + part +
                                            "\" in it: " + errorText(errno)),
                       Walk::Refused;
            }
            // Looked at again: made now, or by someone else meanwhile.
            parts.push_front(part);
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            struct stat here {};
            if (::fstat(at.get(), &here) != 0) {
                return failWith(reason, errorText(errno)), Walk::Refused;
            }
            if (isSharedFolder(here) && st.st_uid != ::geteuid() && st.st_uid != here.st_uid) {
                return failWith(reason, "It is reached through \"" + part +
                                            "\", a link another user made in a folder everyone "
                                            "may write to, which is not followed"),
                       Walk::Refused;
            }
            if (++links > kMaxLinks) {
                return failWith(reason, errorText(ELOOP)), Walk::Refused;
            }
            std::string target(PATH_MAX, '\0');
            const ssize_t length =
                ::readlinkat(at.get(), part.c_str(), target.data(), target.size());
            if (length < 0) {
                return failWith(reason, errorText(errno)), Walk::Refused;
            }
            target.resize(static_cast<std::size_t>(length));
            if (!target.empty() && target.front() == '/') {
                at = Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            }
            std::deque<std::string> more = partsOf(target);
            parts.insert(parts.begin(), more.begin(), more.end());
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            return failWith(reason, "\"" + part + "\" on its way is not a folder"), Walk::Refused;
        }
        // ".." is the real parent of the folder reached, as the kernel takes it.
        Fd next(::openat(at.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (next.get() < 0 || ::fstat(next.get(), &opened) != 0) {
            return failWith(reason, errorText(errno)), Walk::Refused;
        }
        if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
            // Swapped between the look and the opening: looked at again.
            parts.push_front(part);
            continue;
        }
        at = std::move(next);
    }
    folder = std::move(at);
    return Walk::Open;
}

// A name nobody can predict, for a file on its way into place.
std::string unpredictableName(const std::string& prefix) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char noise[12] = {};
    std::size_t got = 0;
    while (got < sizeof noise) {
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
        name += kLetters[b % (sizeof kLetters - 1)];
    }
    return name;
}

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
        if (written == 0) {
            error = ENOSPC;
            return false;
        }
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
    Fd file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    std::string temporary;
    const bool unnamed = file.get() >= 0 && ::access("/proc/self/fd", X_OK) == 0;
    if (!unnamed) {
        file.reset();
        for (int attempt = 0; attempt < 100 && file.get() < 0; ++attempt) {
            temporary = unpredictableName("." + name + ".");
            file = Fd(::openat(folder, temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (file.get() < 0 && errno != EEXIST) {
                break;
            }
        }
        if (file.get() < 0) {
            return failWith(reason, "Cannot create a file in it: " + errorText(errno));
        }
    }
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
    if (!written || ::fsync(file.get()) != 0) {
        removeTemporary();
        return failWith(reason, errorText(error != 0 ? error : errno));
    }
    if (unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(file.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporary = unpredictableName("." + name + ".");
            if (::linkat(AT_FDCWD, self.c_str(), folder, temporary.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                break;
            }
            temporary.clear();
            if (errno != EEXIST) {
                break;
            }
        }
        if (temporary.empty()) {
            return failWith(reason, errorText(errno));
        }
    }
    if (::close(file.release()) != 0 ||
        ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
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
    Fd file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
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

RecoveryFolder::~RecoveryFolder() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

RecoveryFolder::State RecoveryFolder::open(bool make, std::string& reason) {
    m_path = recoveryFolderPath();
    if (m_path.empty()) {
        reason = "There is no home folder to keep it in";
        return State::Refused;
    }
    Fd reached;
    switch (walkToFolder(m_path, make, reached, reason)) {
        case Walk::Missing:
            return State::Missing;
        case Walk::Refused:
            return State::Refused;
        case Walk::Open:
            break;
    }
    struct stat st {};
    if (::fstat(reached.get(), &st) != 0) {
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
        reason = "Other users may enter it; only its owner should (chmod 700 makes it so)";
        return State::Refused;
    }
    // Opened for real from the checked one, so that it can be listed and synced.
    Fd opened(::openat(reached.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.get() < 0) {
        reason = errorText(errno);
        return State::Refused;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = opened.release();
    return State::Open;
}

bool recoveryFileExists() {
    RecoveryFolder folder;
    std::string reason;
    struct stat st {};
    return folder.open(false, reason) == RecoveryFolder::State::Open &&
           ::fstatat(folder.fd(), kFile, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool writeRecoveryFile(const EntryStore& entries, std::string& reason) {
    RecoveryFolder folder;
    if (folder.open(true, reason) != RecoveryFolder::State::Open) {
        return false;
    }
    const auto content = [&entries](const std::function<bool(std::string_view)>& write) {
        return writeRecoveryInPieces(entries, kPieceBytes, write);
    };
    return replaceInFolder(folder.fd(), kFile, content, reason);
}

RecoveryRead readRecoveryFile(EntryStore& entries, std::string& reason) {
    RecoveryFolder folder;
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
    return readRecovery(bytes, entries, reason) ? RecoveryRead::Read : RecoveryRead::Unusable;
}

std::string setRecoveryFileAside() {
    RecoveryFolder folder;
    std::string reason;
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
