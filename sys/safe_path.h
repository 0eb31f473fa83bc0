// Reaching a file or a folder by its path one name at a time, by the rules the kernel applies
// to folders everyone may write to, whether or not its own protection is switched on.
//
// In a folder everyone may write to and that has the sticky bit (like /tmp), anyone may have
// made the names. A link there is followed only when it is the user's own or the folder
// owner's (as fs.protected_symlinks does), at every part of a path, in the path as given and
// in what the links it follows point to; and an existing file there that is neither the
// user's nor the folder owner's is not written to (as fs.protected_regular does), unless the
// folder is the user's own. Many machines and containers switch both off, and a program
// that resolves a path by name, or follows links itself, gets neither.
//
// What was checked is what is used: the walk hands back an open folder, and the caller
// works relative to it (openat, renameat, linkat, unlinkat, mkdirat on that descriptor),
// never by the name again.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "sys/file_path.h"

namespace vorlacue {

// An open file descriptor, closed when it goes unless it was closed on purpose.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset();
    // Closes now and returns the error close gives (0 when none), which on some file systems
    // is the first word of a failed write.
    int close();

private:
    int m_fd = -1;
};

// A folder everyone may write to, with the sticky bit (like /tmp).
bool isSharedFolder(const struct stat& folder);

// Whether a link with the status link, lying in folder, may be followed by this user.
bool mayFollowLink(const struct stat& folder, const struct stat& link);

// Whether this user may write into, or replace, the existing file with the status file that
// lies in folder. Renaming over it is no way around this: the sticky bit forbids renaming
// over another user's file.
bool mayWriteExisting(const struct stat& folder, const struct stat& file);

// The reasons the rules above give, as sentences for a message box.
extern const char* const kLinkRefused;
extern const char* const kFileRefused;

// Where a walk ended.
struct ResolvedPath {
    // The folder reached. Open for reading where the user may read it (so it can also be
    // synced, listed or given a mode), else with O_PATH; either serves as the folder of the
    // *at calls and of fstat. Valid only when error is 0.
    Descriptor folder;
    // The folder's path as it was reached (after the links followed, ".." taken), for
    // messages: it is never opened again.
    std::string folderPath;
    // resolveForWriting only: the name in folder that the path means. It is not a link (a link
    // that was there is followed), and need not exist yet; "." when the path names a folder.
    std::string name;
    // 0, or the cause as an errno value: ENOENT for a missing part, ENOTDIR, ELOOP after more
    // links than the kernel follows, EACCES for a link the rule refuses, and so on.
    int error = 0;
    // The cause in a sentence, for a message box; empty when error is 0.
    std::string reason;

    explicit operator bool() const { return error == 0; }
};

enum class MissingFolders {
    Refuse,  // a missing part is the error ENOENT
    Make,    // a missing part is made, for the user alone (mode 0700), as mkdir -p would
};

// Opens the folder at path: from "/" for an absolute path, else from the current folder; each
// part opened with O_PATH | O_NOFOLLOW, each link met checked by the rule above before it is
// followed, at most 40 links in all. The path is taken as bytes; it may be longer than
// PATH_MAX. Thread-safe; it changes nothing unless missing is Make.
ResolvedPath openFolderSafely(const FilePath& path,
                              MissingFolders missing = MissingFolders::Refuse);

// Resolves path for a file that is about to be written: its folder is reached as
// openFolderSafely reaches one, and a link in the last place is followed by the same rule, to
// the folder and name it means. The file itself is not opened; it may not exist, and whether
// an existing one may be written is mayWriteExisting's answer.
ResolvedPath resolveForWriting(const FilePath& path);

}  // namespace vorlacue
