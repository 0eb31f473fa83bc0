#include "sys/file_copy.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "sys/file_io.h"

namespace vorlacue {

namespace {

// The file systems' own numbers, as statfs gives them (linux/magic.h).
constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;

// A piece small enough that Cancel answers at once, large enough that the kernel copies at
// full speed.
constexpr std::size_t kCopyPiece = 8u << 20;
constexpr std::size_t kRandomLength = 10;

std::string errorText(int error) {
    return std::generic_category().message(error);
}

bool failWith(std::string& reason, int error) {
    reason = errorText(error);
    return false;
}

// A short name of ASCII alone, which every file system takes whatever the name it stands
// in for.
std::string temporaryName() {
    return ".vorlacue-" +
           unpredictableLetters(kRandomLength, "abcdefghijklmnopqrstuvwxyz0123456789") + ".part";
}

// Copies the source's bytes to out through the kernel where it can (no copy through this
// process, and a reflink where the file system shares blocks), else by reading and writing.
bool copyBytes(int in, int out, std::uint64_t size,
               const std::function<bool(std::uint64_t)>& progress, bool& cancelled,
               std::string& reason) {
    bool kernel = true;
    std::unique_ptr<char[]> buffer;
    off_t inOffset = 0;
    std::uint64_t done = 0;
    // The size it had when opened: a file that keeps growing still ends.
    while (done < size) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece, size - done));
        ssize_t n = -1;
        if (kernel) {
            n = ::copy_file_range(in, &inOffset, out, nullptr, want, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                          errno == EOPNOTSUPP || errno == EPERM || errno == ETXTBSY)) {
                kernel = false;
                continue;
            }
        } else {
            if (!buffer) {
                buffer = std::make_unique<char[]>(kCopyPiece);
            }
            n = ::pread(in, buffer.get(), want, inOffset);
            if (n > 0) {
                for (ssize_t written = 0; written < n;) {
                    const ssize_t w =
                        ::write(out, buffer.get() + written, static_cast<std::size_t>(n - written));
                    if (w < 0 && errno == EINTR) {
                        continue;
                    }
                    if (w <= 0) {
                        return failWith(reason, w < 0 ? errno : ENOSPC);
                    }
                    written += w;
                }
                inOffset += n;
            }
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return failWith(reason, errno);
        }
        if (n == 0) {
            // Cut shorter while it was copied: a copy of what it no longer holds would be
            // none of its bytes.
            reason = "It was made shorter while it was copied";
            return false;
        }
        done += static_cast<std::uint64_t>(n);
        if (progress && !progress(static_cast<std::uint64_t>(n))) {
            cancelled = true;
            return false;
        }
    }
    return true;
}

}  // namespace

bool folderSpace(int folder, FolderSpace& space, std::string& reason) {
    struct statvfs vfs {};
    struct statfs fs {};
    if (::fstatvfs(folder, &vfs) != 0 || ::fstatfs(folder, &fs) != 0) {
        return failWith(reason, errno);
    }
    space.available = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    space.block = vfs.f_bsize > 0 ? vfs.f_bsize : 512;
    space.nameMax = vfs.f_namemax > 0 ? vfs.f_namemax : 255;
    space.fat = fs.f_type == kMsdosMagic;
    space.exfat = fs.f_type == kExfatMagic;
    return true;
}

int fileStatus(const FilePath& path, struct stat& info) {
    return ::stat(path.c_str(), &info) == 0 ? 0 : errno;
}

bool openCopySource(const FilePath& path, CopySource& source, std::string& reason) {
    // O_NONBLOCK: opening a pipe nobody writes to would wait for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return failWith(reason, errno);
    }
    source.fd = Descriptor(fd);
    if (::fstat(fd, &source.info) != 0) {
        return failWith(reason, errno);
    }
    if (!S_ISREG(source.info.st_mode)) {
        reason = "It is not a regular file";
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return true;
}

Descriptor openFolderIn(int parent, const FilePath& name, bool make, int& error) {
    if (make && ::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
        error = errno;
        return Descriptor();
    }
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A link at the name answers ELOOP, or ENOTDIR where O_DIRECTORY is checked first.
        struct stat info {};
        error = ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(info.st_mode)
                    ? ELOOP
                    : errno;
        return Descriptor();
    }
    error = 0;
    return Descriptor(fd);
}

bool matchesCopy(int folder, const FilePath& name, const CopySource& source, int tolerance) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
        return false;
    }
    if (info.st_dev == source.info.st_dev && info.st_ino == source.info.st_ino) {
        return true;
    }
    if (info.st_size != source.info.st_size) {
        return false;
    }
    const auto nanos = [](const struct timespec& t) {
        return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    };
    const long long difference = nanos(info.st_mtim) - nanos(source.info.st_mtim);
    return std::llabs(difference) <= static_cast<long long>(tolerance) * 1000000000LL;
}

bool copyFileIn(int folder, const FilePath& name, const CopySource& source,
                const std::function<bool(std::uint64_t bytes)>& progress, bool& cancelled,
                std::string& reason) {
    cancelled = false;
    std::string temporary;
    Descriptor out;
    for (int attempt = 0; attempt < 100 && !out.valid(); ++attempt) {
        temporary = temporaryName();
        const int fd = ::openat(folder, temporary.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            out = Descriptor(fd);
        } else if (errno != EEXIST) {
            return failWith(reason, errno);
        }
    }
    if (!out.valid()) {
        return failWith(reason, EEXIST);
    }
    const auto removeTemporary = [&] {
        out.reset();
        ::unlinkat(folder, temporary.c_str(), 0);
        return false;
    };
    if (!copyBytes(source.fd.get(), out.get(), static_cast<std::uint64_t>(source.info.st_size),
                   progress, cancelled, reason)) {
        return removeTemporary();
    }
    const struct timespec times[2] = {source.info.st_atim, source.info.st_mtim};
    if (::futimens(out.get(), times) != 0) {
        failWith(reason, errno);
        return removeTemporary();
    }
    // Some file systems tell a failed write only when the file closes.
    if (const int error = out.close(); error != 0) {
        failWith(reason, error);
        return removeTemporary();
    }
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        failWith(reason, errno);
        return removeTemporary();
    }
    return true;
}

bool syncFileSystemOf(int folder, std::string& reason) {
    if (::syncfs(folder) != 0) {
        return failWith(reason, errno);
    }
    return true;
}

}  // namespace vorlacue
