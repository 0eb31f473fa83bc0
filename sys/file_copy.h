// Copying files into a folder that was opened once, such as a stick or a card: new files
// made under names nobody can predict and renamed over their places only when whole, folders
// made or entered without following a link, and what the folder's file system allows.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

#include "sys/file_path.h"
#include "sys/safe_path.h"

namespace vorlacue {

// What a folder's file system is and has room for.
struct FolderSpace {
    std::uint64_t available = 0;  // bytes this user may still write
    std::uint64_t block = 512;    // what a file's size is rounded up to
    unsigned long nameMax = 255;  // the longest name, in bytes
    bool fat = false;             // FAT (vfat, msdos): no file of 4 GiB or more
    bool exfat = false;
};
bool folderSpace(int folder, FolderSpace& space, std::string& reason);

// The largest file a FAT file system holds.
inline constexpr std::uint64_t kFatLargestFile = 0xFFFFFFFFull;

// A file to copy from, open for reading. Only a regular file opens: a device or a pipe
// named by a playlist would never end, or would block.
struct CopySource {
    Descriptor fd;
    struct stat info {};
};
bool openCopySource(const FilePath& path, CopySource& source, std::string& reason);
// What lies at path, a link taken for what it points to, as stat(2) says; 0 or the error.
int fileStatus(const FilePath& path, struct stat& info);

// The folder called name in parent, with make made (as mkdir would, the umask applying)
// where it is missing. A link there is not followed: it is refused with ELOOP. Invalid, and
// error set, on failure.
Descriptor openFolderIn(int parent, const FilePath& name, bool make, int& error);

// Whether the file called name in folder already holds what source holds, by its size and
// modification time, which may differ by up to tolerance seconds (FAT keeps two-second
// times). A link at name is never taken for a copy, and source itself is always one.
bool matchesCopy(int folder, const FilePath& name, const CopySource& source, int tolerance);

// Copies source to the file called name in folder: into a new file of its own beside it,
// which gets the source's modification time and then replaces name, a link at name included
// (the link goes, nothing it points to is touched). progress is told of every piece copied,
// its bytes; false from it stops the copy. On failure or a stop nothing is left behind and
// name is as it was; cancelled tells which of the two it was.
bool copyFileIn(int folder, const FilePath& name, const CopySource& source,
                const std::function<bool(std::uint64_t bytes)>& progress, bool& cancelled,
                std::string& reason);

// Writes everything the folder's file system holds in memory to its disk.
bool syncFileSystemOf(int folder, std::string& reason);

}  // namespace vorlacue
