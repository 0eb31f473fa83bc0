#include "sys/file_status.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace vorlacue {

namespace {

// A path longer than the system takes in one call is followed a piece at a time, each piece
// a run of whole names shorter than the limit, from the folder the pieces before it opened.
bool statPiecewise(std::string_view path, struct stat& info) {
    int folder = AT_FDCWD;
    bool found = false;
    while (true) {
        std::string_view piece = path;
        if (piece.size() >= PATH_MAX) {
            const std::size_t cut = path.rfind('/', PATH_MAX - 1);
            if (cut == std::string_view::npos || cut == 0) {
                break;  // a name longer than any the system takes
            }
            piece = path.substr(0, cut);
        }
        const std::string text(piece);
        if (piece.size() == path.size()) {
            found = ::fstatat(folder, text.c_str(), &info, 0) == 0;
            break;
        }
        const int next = ::openat(folder, text.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder != AT_FDCWD) {
            ::close(folder);
        }
        folder = next;
        if (folder < 0) {
            return false;
        }
        path.remove_prefix(piece.size() + 1);
    }
    if (folder != AT_FDCWD) {
        ::close(folder);
    }
    return found;
}

}  // namespace

bool pathExists(const FilePath& path) {
    struct stat info {};
    if (path.bytes().size() >= PATH_MAX) {
        return statPiecewise(path.bytes(), info);
    }
    return ::stat(path.c_str(), &info) == 0;
}

bool isFolder(const FilePath& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace vorlacue
