// Watching a Save from outside: the bytes its process has written, the temporary file it
// writes, found among the open files of its process (it may have no name in the folder until
// it is complete), and the names a Save may leave in the folder.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace vorlacue::testing {

constexpr const char* kTemporarySuffix = ".vorlacue-save";

// Every byte the process has written so far, to any file or pipe, or -1 when it cannot be
// told (the process has gone). The count only grows, so a wait for it to pass a mark cannot
// miss the moment. It is wchar in /proc/PID/io: a write to a tmpfs never reaches a disk, and
// so is not in write_bytes.
inline long long bytesWritten(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") {
            return value;
        }
    }
    return -1;
}

// The size of the temporary file the process pid is writing in folder (which ends with '/'),
// or -1 while it has none open there.
inline long long temporaryFileSize(pid_t pid, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(fds.c_str());
    if (dir == nullptr) {
        return -1;
    }
    long long size = -1;
    while (const dirent* e = ::readdir(dir)) {
        const std::string link = fds + "/" + e->d_name;
        char target[4096];
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0 || std::string(target, static_cast<std::size_t>(n)).rfind(folder, 0) != 0) {
            continue;
        }
        const std::string name(target + folder.size(), static_cast<std::size_t>(n) - folder.size());
        // A file without a name shows as "#INODE (deleted)".
        struct stat st {};
        if ((name.rfind('#', 0) == 0 || name.find(kTemporarySuffix) != std::string::npos) &&
            ::stat(link.c_str(), &st) == 0) {
            size = st.st_size;
        }
    }
    ::closedir(dir);
    return size;
}

// Every name in the folder but the ones the test keeps there.
inline std::set<std::string> strays(const std::string& dir, const std::set<std::string>& known) {
    std::set<std::string> names;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (!known.count(name)) {
            names.insert(name);
        }
    }
    return names;
}

// Whether name is one a Save of target could give its own temporary file:
// ".TARGET.RANDOM.vorlacue-save".
inline bool isTemporaryOf(const std::string& name, const std::string& target) {
    const std::string start = "." + target + ".";
    const std::string end = kTemporarySuffix;
    return name.size() > start.size() + end.size() && name.rfind(start, 0) == 0 &&
           name.compare(name.size() - end.size(), end.size(), end) == 0;
}

}  // namespace vorlacue::testing
