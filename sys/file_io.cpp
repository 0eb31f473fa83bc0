#include "sys/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <system_error>

namespace vorlacue {

namespace {

constexpr std::size_t kReadPiece = 1 << 20;
// Links followed before a chain counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;
constexpr std::string_view kTempSuffix = ".vorlacue-save";

std::string errorText(int error) {
    return std::generic_category().message(error);
}

// Closes a descriptor at the end of a scope, unless it was closed on purpose.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now and reports the error close gives, which on some file systems is the first
    // word of a failed write.
    int close() {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Follows symbolic links from path to the name that is not one (which need not exist yet).
bool resolveLinks(std::string& path, int& error) {
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                return true;  // a new file, or a dangling link's target: made by the save
            }
            error = errno;
            return false;
        }
        if (!S_ISLNK(st.st_mode)) {
            return true;
        }
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            error = errno;
            return false;
        }
        target.resize(static_cast<std::size_t>(length));
        if (!target.empty() && target.front() == '/') {
            path = target;
        } else {
            path = folderOf(path) + '/' + target;
        }
    }
    error = ELOOP;
    return false;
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

}  // namespace

bool readWholeFile(const std::string& path, ByteBuffer& bytes, std::string& reason) {
    // Not blocking on open: a FIFO would otherwise wait for a writer before it can be refused.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        reason = errorText(errno);
        return false;
    }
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
    // One byte more than the size, so the read that finds the end needs no growing; a file
    // that grows meanwhile is read on to its new end.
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
    if (!grow(static_cast<std::size_t>(st.st_size) + 1)) {
        return false;
    }
    for (;;) {
        if (filled == capacity && !grow(capacity + kReadPiece)) {
            return false;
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

bool replaceFileSafely(const std::string& path,
                       const std::function<bool(const FileWriter&)>& content, std::string& reason) {
    std::string target = path;
    int error = 0;
    if (!resolveLinks(target, error)) {
        reason = errorText(error);
        return false;
    }
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) {
        reason = errorText(errno);
        return false;
    }
    if (exists && !S_ISREG(old.st_mode)) {
        reason = "It is not a regular file";
        return false;
    }
    // Renaming over a file needs no right to write it; a file its owner made read-only stays
    // as refused as writing it in place would be.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        reason = errorText(errno);
        return false;
    }

    const std::string folder = folderOf(target);
    std::string name =
        target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    // A name near the file system's limit still gets a temporary name that fits.
    const std::size_t room = NAME_MAX - 1 - kTempSuffix.size();
    if (name.size() > room) {
        name.resize(room);
    }
    const std::string temp = folder + "/." + name + std::string(kTempSuffix);

    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int fdNumber = ::open(temp.c_str(), flags, 0666);
    if (fdNumber < 0 && errno == EEXIST) {
        // Left by a save that never finished; it was never anybody's file.
        ::unlink(temp.c_str());
        fdNumber = ::open(temp.c_str(), flags, 0666);
    }
    if (fdNumber < 0) {
        reason = "Cannot create a temporary file in its folder: " + errorText(errno);
        return false;
    }
    Descriptor fd(fdNumber);
    const auto fail = [&](const std::string& why) {
        fd.close();
        ::unlink(temp.c_str());
        reason = why;
        return false;
    };

    if (exists) {
        if (::fchmod(fd.get(), old.st_mode & 07777) != 0) {
            return fail(errorText(errno));
        }
        // Only a privileged user may give a file away; anybody else's save makes it theirs.
        struct stat made {};
        if (::fstat(fd.get(), &made) == 0 &&
            (made.st_uid != old.st_uid || made.st_gid != old.st_gid)) {
            // chown clears the set-id bits, so the mode goes on again.
            if (::fchown(fd.get(), old.st_uid, old.st_gid) == 0 &&
                ::fchmod(fd.get(), old.st_mode & 07777) != 0) {
                return fail(errorText(errno));
            }
        }
    }
    // The bytes are made while they are written, so running out of memory now must still
    // leave the old file and no temporary one.
    try {
        if (!content([&](std::string_view piece) { return writeAll(fd.get(), piece, error); })) {
            return fail(errorText(error));
        }
    } catch (const std::bad_alloc&) {
        return fail("There is not enough memory to write it");
    }
    if (::fsync(fd.get()) != 0) {
        return fail(errorText(errno));
    }
    if (const int closeError = fd.close(); closeError != 0) {
        ::unlink(temp.c_str());
        reason = errorText(closeError);
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temp.c_str());
        reason = errorText(renameError);
        return false;
    }
    // The rename itself is durable only once the folder is synced. The file is complete
    // in place by now, so a folder that cannot be synced costs no data.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace vorlacue
