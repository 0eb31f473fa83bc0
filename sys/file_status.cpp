#include "sys/file_status.h"

#include <sys/stat.h>

namespace vorlacue {

bool pathExists(const FilePath& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool isFolder(const FilePath& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace vorlacue
