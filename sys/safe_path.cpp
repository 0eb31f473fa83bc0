#include "sys/safe_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace vorlacue {

const char* const kLinkRefused =
    "It is a link another user made in a folder everyone may write to, and it is not followed";
const char* const kFileRefused =
    "It is another user's file in a folder everyone may write to, and it is not written to";

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void Descriptor::reset() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = -1;
}

int Descriptor::close() {
    const int result = ::close(m_fd);
    m_fd = -1;
    return result == 0 ? 0 : errno;
}

bool isSharedFolder(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
}

bool mayFollowLink(const struct stat& folder, const struct stat& link) {
    return !isSharedFolder(folder) || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

bool mayWriteExisting(const struct stat& folder, const struct stat& file) {
    const uid_t user = ::geteuid();
    return !isSharedFolder(folder) || file.st_uid == user || file.st_uid == folder.st_uid ||
           folder.st_uid == user;
}

namespace {

// Links followed before a chain counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;
// Each part is opened as itself: a link as the link, so that it is checked before it is
// followed, and nothing (a FIFO, a device) is opened for reading on the way.
constexpr int kPartFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

class Walk {
public:
    explicit Walk(MissingFolders missing) : m_missing(missing) {}

    ResolvedPath folder(const std::string& path) {
        if (start(path)) {
            while (!m_pending.empty() && m_result.error == 0) {
                std::string part = std::move(m_pending.back());
                m_pending.pop_back();
                enter(part);
            }
        }
        return finish();
    }

    ResolvedPath forWriting(const std::string& path) {
        if (start(path)) {
            while (m_result.error == 0) {
                std::string part = std::move(m_pending.back());
                m_pending.pop_back();
                if (!m_pending.empty() || part.empty() || part == "." || part == "..") {
                    enter(part);
                    if (m_pending.empty()) {
                        m_result.name = ".";  // the path names a folder
                        break;
                    }
                    continue;
                }
                // The last name: a link there is followed, anything else is what is written.
                Descriptor named(::openat(m_at.get(), part.c_str(), kPartFlags));
                if (!named.valid()) {
                    if (errno != ENOENT) {
                        fail(errno);
                    }
                    m_result.name = std::move(part);  // a new file
                    break;
                }
                struct stat st {};
                if (::fstat(named.get(), &st) != 0) {
                    fail(errno);
                } else if (!S_ISLNK(st.st_mode)) {
                    m_result.name = std::move(part);
                    break;
                } else {
                    follow(named, st);
                }
            }
        }
        return finish();
    }

private:
    bool start(const std::string& path) {
        if (path.empty()) {
            return fail(ENOENT);
        }
        m_absolute = path.front() == '/';
        m_at = Descriptor(::open(m_absolute ? "/" : ".", kPartFlags | O_DIRECTORY));
        if (!m_at.valid()) {
            return fail(errno);
        }
        push(path);
        return true;
    }

    // Puts the names of path before what is still to walk. A path that ends in '/' names a
    // folder, as the kernel has it: it ends in ".".
    void push(std::string_view path) {
        std::vector<std::string> parts;
        for (std::size_t at = 0; at <= path.size();) {
            const std::size_t slash = std::min(path.find('/', at), path.size());
            if (slash > at) {
                parts.emplace_back(path.substr(at, slash - at));
            }
            at = slash + 1;
        }
        if (parts.empty() || path.back() == '/') {
            parts.emplace_back(".");
        }
        m_pending.insert(m_pending.end(), std::make_move_iterator(parts.rbegin()),
                         std::make_move_iterator(parts.rend()));
    }

    // Goes into the folder part names, following it where it is a link.
    void enter(const std::string& part) {
        if (part.empty() || part == ".") {
            return;
        }
        // Opened as a folder first, which also mounts an automounted one; only what is not a
        // folder (a link, to be judged) is opened again as itself.
        Descriptor next(::openat(m_at.get(), part.c_str(), kPartFlags | O_DIRECTORY));
        if (!next.valid() && errno == ENOTDIR) {
            next = Descriptor(::openat(m_at.get(), part.c_str(), kPartFlags));
        }
        if (!next.valid() && errno == ENOENT && m_missing == MissingFolders::Make) {
            // Something made meanwhile under that name is opened as itself and judged below.
            if (::mkdirat(m_at.get(), part.c_str(), 0700) == 0 || errno == EEXIST) {
                next = Descriptor(::openat(m_at.get(), part.c_str(), kPartFlags));
            }
        }
        struct stat st {};
        if (!next.valid() || ::fstat(next.get(), &st) != 0) {
            fail(errno);
            return;
        }
        if (S_ISLNK(st.st_mode)) {
            follow(next, st);
            return;
        }
        if (!S_ISDIR(st.st_mode)) {
            fail(ENOTDIR);
            return;
        }
        m_at = std::move(next);
        if (part != "..") {
            m_shown.push_back(part);
        } else if (!m_shown.empty() && m_shown.back() != "..") {
            m_shown.pop_back();
        } else if (!m_absolute) {
            m_shown.emplace_back("..");
        }
    }

    // Follows the link held open as link, which lies in the folder walked to, if the rule lets
    // it: its target takes its place in what is still to walk.
    void follow(const Descriptor& link, const struct stat& st) {
        struct stat folder {};
        if (::fstat(m_at.get(), &folder) != 0) {
            fail(errno);
            return;
        }
        if (!mayFollowLink(folder, st)) {
            fail(EACCES, kLinkRefused);
            return;
        }
        if (++m_links > kMaxLinks) {
            fail(ELOOP);
            return;
        }
        // Read from the link opened and judged, not from whatever the name means by now.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 1, '\0');
        for (;;) {
            const ssize_t length = ::readlinkat(link.get(), "", target.data(), target.size());
            if (length < 0) {
                fail(errno);
                return;
            }
            if (static_cast<std::size_t>(length) < target.size()) {
                target.resize(static_cast<std::size_t>(length));
                break;
            }
            // A link whose size was not told (some file systems), or that grew.
            target.resize(target.size() < PATH_MAX ? PATH_MAX : target.size() * 2);
        }
        if (target.empty()) {
            fail(ENOENT);
            return;
        }
        if (target.front() == '/') {
            m_at = Descriptor(::open("/", kPartFlags | O_DIRECTORY));
            if (!m_at.valid()) {
                fail(errno);
                return;
            }
            m_absolute = true;
            m_shown.clear();
        }
        push(target);
    }

    bool fail(int error, const char* reason = nullptr) {
        m_result.error = error;
        m_result.reason = reason != nullptr ? reason : std::generic_category().message(error);
        return false;
    }

    ResolvedPath finish() {
        if (m_result.error != 0) {
            m_result.name.clear();
            return std::move(m_result);
        }
        // Readable where it may be, so that it can be synced; "." is no link.
        if (const int readable = ::openat(m_at.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            readable >= 0) {
            m_at = Descriptor(readable);
        }
        m_result.folder = std::move(m_at);
        std::string shown = m_absolute ? "/" : m_shown.empty() ? "." : "";
        for (std::size_t i = 0; i < m_shown.size(); ++i) {
            shown += (i > 0 ? "/" : "") + m_shown[i];
        }
        m_result.folderPath = std::move(shown);
        return std::move(m_result);
    }

    MissingFolders m_missing;
    ResolvedPath m_result;
    Descriptor m_at;  // the folder walked to
    bool m_absolute = false;
    std::vector<std::string> m_shown;  // its names, for folderPath
    // What is still to walk, the next name last.
    std::vector<std::string> m_pending;
    int m_links = 0;
};

}  // namespace

ResolvedPath openFolderSafely(const FilePath& path, MissingFolders missing) {
    return Walk(missing).folder(path.bytes());
}

ResolvedPath resolveForWriting(const FilePath& path) {
    return Walk(MissingFolders::Refuse).forWriting(path.bytes());
}

}  // namespace vorlacue
