// What lies at a path, asked of the file system by the path's bytes.
#pragma once

#include "sys/file_path.h"

namespace vorlacue {

// Whether anything is there, a link being taken for what it points to.
bool pathExists(const FilePath& path);
// Whether a folder is there, or a link to one.
bool isFolder(const FilePath& path);

}  // namespace vorlacue
