/*
 * Turns a library's file name into an ordered list of absolute paths and keeps the first one that
 * loads. The constructor walks the list from librarySearchPath, which joins the name to each
 * folder gathered. The handle it leaves is the only state: null means nothing loaded, and symbol
 * and the destructor both test for it.
 */
#include "sys/shared_library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace vorlacue {

namespace {

// Where the system's loader looks on Debian, in its order: /etc/ld.so.conf.d (libc.conf,
// then the multiarch file), then its built-in folders.
std::vector<std::string> systemFolders() {
    std::vector<std::string> folders{"/usr/local/lib"};
#ifdef VORLACUE_MULTIARCH
    for (const char* base : {"/usr/local/lib/", "/lib/", "/usr/lib/"}) {
        folders.push_back(std::string(base) + VORLACUE_MULTIARCH);
    }
#endif
    folders.push_back("/lib");
    folders.push_back("/usr/lib");
    return folders;
}

std::string programFolder() {
    std::string exe(PATH_MAX, '\0');
    // readlink adds no terminating null, so the returned length alone says where the path ends.
    const ssize_t length = ::readlink("/proc/self/exe", exe.data(), exe.size());
    if (length <= 0) {
        return {};
    }
    exe.resize(static_cast<std::size_t>(length));
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // "/opt/app/run" gives "/opt/app"; "/run" has its slash at 0 and gives "/", since an empty
    // result means no folder.
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

}  // namespace

std::vector<FilePath> librarySearchPath(const FilePath& fileName) {
    std::vector<std::string> folders;
    if (std::string own = programFolder(); !own.empty() && own.front() == '/') {
        folders.push_back(std::move(own));
    }
    if (const char* env = std::getenv("LD_LIBRARY_PATH"); env != nullptr) {
        std::string_view rest(env);
        while (true) {
            const std::size_t colon = rest.find(':');
            // Without a colon, npos takes all that is left, so the last entry is handled before
            // the break. "/a::lib:/b" adds "/a" and "/b".
            const std::string_view entry = rest.substr(0, colon);
            if (!entry.empty() && entry.front() == '/') {
                folders.emplace_back(entry);
            }
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
    }
    for (std::string& folder : systemFolders()) {
        folders.push_back(std::move(folder));
    }

    std::vector<FilePath> paths;
    for (std::string& folder : folders) {
        // "/a/" and "/a" must give the same path for the duplicate check below; a lone "/" stays.
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        std::string path = folder == "/" ? folder : folder + '/';
        path += fileName.bytes();
        FilePath found = FilePath::fromBytes(std::move(path));
        if (std::find(paths.begin(), paths.end(), found) == paths.end()) {
            paths.push_back(std::move(found));
        }
    }
    return paths;
}

SharedLibrary::SharedLibrary(const FilePath& fileName) {
    for (const FilePath& path : librarySearchPath(fileName)) {
        struct stat st {};
        // stat follows links, so a link to a regular file passes.
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        // Every symbol bound now: a library missing one fails here rather than mid-dialog.
        m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle != nullptr) {
            return;
        }
    }
}

SharedLibrary::~SharedLibrary() {
    if (m_handle != nullptr) {
        ::dlclose(m_handle);
    }
}

void* SharedLibrary::symbol(const char* name) const {
    // With glibc a null handle is RTLD_DEFAULT, and dlsym would search the libraries already
    // loaded globally.
    return m_handle != nullptr ? ::dlsym(m_handle, name) : nullptr;
}

}  // namespace vorlacue
