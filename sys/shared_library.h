// A shared library loaded by its file name from trusted folders only, and released when the
// object goes.
//
// The folders, in order: the program's own folder, each absolute folder named in
// LD_LIBRARY_PATH, then the system library folders. Only absolute paths reach the loader, so
// an empty or relative entry of LD_LIBRARY_PATH (which the loader would take for the current
// folder) never loads a library planted there or beside a document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sys/file_path.h"

namespace vorlacue {

// The full paths tried for fileName, in the order they are tried.
std::vector<FilePath> librarySearchPath(const FilePath& fileName);

class SharedLibrary {
public:
    // Loads the first library of that name that loads; none may.
    explicit SharedLibrary(const FilePath& fileName);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool isLoaded() const { return m_handle != nullptr; }
    // The address of the named symbol, or nullptr when it is not loaded or not there.
    void* symbol(const char* name) const;

private:
    void* m_handle = nullptr;
};

}  // namespace vorlacue
