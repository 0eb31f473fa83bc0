// A folder of the test's own under the system's temporary folder, removed with everything in
// it when the test ends. Paths are handled as bytes, so names that are not UTF-8 can be made.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vorlacue::testing {

class TempTree {
public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorlacue-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_root = pattern + "/";
        }
    }
    ~TempTree() {
        if (m_root.empty()) {
            return;
        }
        // Folders made unreadable by a test are opened up again so they can be removed.
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 m_root, std::filesystem::directory_options::skip_permission_denied, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (!it->is_symlink(ignored) && it->is_directory(ignored)) {
                ::chmod(it->path().c_str(), 0700);
            }
        }
        ::chmod(m_root.c_str(), 0700);
        std::filesystem::remove_all(m_root, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    bool ok() const { return !m_root.empty(); }
    // The root's path, ending with '/'.
    const std::string& root() const { return m_root; }
    std::string path(const std::string& relative) const { return m_root + relative; }

    // Makes a folder (and the folders above it) relative to the root.
    bool folder(const std::string& relative) const {
        std::error_code error;
        std::filesystem::create_directories(path(relative), error);
        return !error;
    }
    // Makes an empty file relative to the root; its folder must exist.
    bool file(const std::string& relative) const {
        const int fd = ::open(path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) {
            return false;
        }
        ::close(fd);
        return true;
    }
    bool link(const std::string& target, const std::string& relative) const {
        return ::symlink(target.c_str(), path(relative).c_str()) == 0;
    }

private:
    std::string m_root;
};

}  // namespace vorlacue::testing
