#include "sys/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <vector>

#include "sys/natural_order.h"

namespace vorlacue {
namespace {

constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// Opens the folder at the bytes of path. open() refuses a path of PATH_MAX bytes or more,
// which a deep enough tree has; such a path is then walked with openat() in pieces that each
// fit, holding two descriptors at most.
int openFolderBytes(const std::string& path) {
    if (path.size() < PATH_MAX) {
        const int fd = ::open(path.c_str(), kOpenFlags);
        // Only ENAMETOOLONG goes on to the walk below; any other failure is final, with errno as
        // open() set it.
        if (fd >= 0 || errno != ENAMETOOLONG) {
            return fd;
        }
    }
    std::size_t pos = 0;
    // AT_FDCWD makes a relative path start at the current folder, and also marks that there is no
    // descriptor to close yet.
    int at = AT_FDCWD;
    if (!path.empty() && path[0] == '/') {
        at = ::open("/", kOpenFlags);
        if (at < 0) {
            return -1;
        }
        pos = 1;
    }
    while (pos < path.size()) {
        // A piece has at most PATH_MAX - 1 bytes, leaving room for the terminating null. With
        // PATH_MAX 4096 and pos 1, end is 4096, and the piece stops before the last slash found at
        // or below that.
        std::size_t end = std::min(path.size(), pos + PATH_MAX - 1);
        if (end < path.size()) {
            const std::size_t slash = path.rfind('/', end);
            if (slash == std::string::npos || slash <= pos) {
                if (at != AT_FDCWD) {
                    ::close(at);
                }
                errno = ENAMETOOLONG;
                return -1;
            }
            end = slash;
        }
        const std::string piece = path.substr(pos, end - pos);
        const int next = ::openat(at, piece.c_str(), kOpenFlags);
        // close() may overwrite errno, so the reason openat() gave is kept across it.
        const int saved = errno;
        if (at != AT_FDCWD) {
            ::close(at);
        }
        if (next < 0) {
            errno = saved;
            return -1;
        }
        at = next;
        pos = end + 1;
    }
    if (at == AT_FDCWD) {
        errno = ENOENT;
        return -1;
    }
    return at;
}

}  // namespace

void FolderListing::clear() {
    m_names.clear();
    m_items.clear();
}

OpenFolder::OpenFolder(const FilePath& path) {
    const int fd = openFolderBytes(path.bytes());
    if (fd < 0) {
        m_error = errno;
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        m_error = errno;
        ::close(fd);
        return;
    }
    m_id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    m_fd = fd;
}

OpenFolder::~OpenFolder() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool OpenFolder::list(ListWhat what, FolderListing& out) {
    out.clear();
    if (m_fd < 0) {
        return false;
    }
    // The names come straight from the kernel's records into one buffer a thread keeps for
    // every folder it lists, where a directory stream would allocate its own for each.
    thread_local std::vector<char> records(std::size_t{64} << 10);
    const int fd = m_fd;
    bool ok = true;
    for (;;) {
        const ssize_t got = ::getdents64(fd, records.data(), records.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_error = errno;
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            // The kernel's record: inode, offset, its own length, type, then the name and
            // its NUL.
            const char* const record = records.data() + at;
            unsigned short length = 0;
            std::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
            const unsigned char type =
                static_cast<unsigned char>(record[offsetof(struct dirent64, d_type)]);
            const char* const name = record + offsetof(struct dirent64, d_name);
            at += length;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
                continue;
            }
            bool folder = false;
            switch (type) {
                case DT_DIR:
                    folder = true;
                    break;
                case DT_LNK:
                case DT_UNKNOWN: {
                    // What a link points to decides; a dangling link is no folder, so a file.
                    struct stat st;
                    folder = ::fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
                    break;
                }
                default:
                    break;
            }
            if (!folder && what == ListWhat::FoldersOnly) {
                continue;
            }
            const std::size_t offset = out.m_names.size();
            appendPathText(std::string_view(name), out.m_names);
            out.m_items.push_back({static_cast<std::uint32_t>(offset),
                                   static_cast<std::uint32_t>(out.m_names.size() - offset),
                                   folder});
        }
    }
    ::close(fd);
    m_fd = -1;
    if (!ok) {
        out.clear();
        return false;
    }
    const std::u16string_view names = out.m_names;
    std::sort(out.m_items.begin(), out.m_items.end(),
              [names](const FolderListing::Item& a, const FolderListing::Item& b) {
                  return naturalLess(names.substr(a.offset, a.length),
                                     names.substr(b.offset, b.length));
              });
    return true;
}

bool listFolder(const FilePath& path, ListWhat what, FolderListing& out) {
    OpenFolder folder(path);
    if (!folder.isOpen()) {
        out.clear();
        return false;
    }
    return folder.list(what, out);
}

}  // namespace vorlacue
