// A second user holding the lock on a playlist of the first user's, which he may only read,
// from a process of his own: what a save of that playlist meets.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "child_process.h"
#include "playlists.h"
#include "temp_tree.h"

namespace vorlacue::testing {

// A folder of alice's that bob may read, for her playlists.
struct LockedFileSetup {
    TempTree tree;
    std::optional<TestUser> alice = findUser("vorlacue-alice");
    std::optional<TestUser> bob = findUser("vorlacue-bob");
    std::string folder;

    LockedFileSetup() {
        ::chmod(tree.root().c_str(), 0755);
        if (alice && tree.folder("alice")) {
            folder = tree.path("alice/");
            (void)!::chown(folder.c_str(), alice->uid, alice->gid);
            ::chmod(folder.c_str(), 0755);
        }
    }
    bool usable() const { return tree.ok() && alice && bob && ::geteuid() == 0; }

    // A playlist of alice's that everyone may read and only she may write.
    std::string aliceFile(const std::string& name, const std::string& bytes) const {
        const std::string path = folder + name;
        writeFile(path, bytes);
        (void)!::chown(path.c_str(), alice->uid, alice->gid);
        ::chmod(path.c_str(), 0644);
        return path;
    }

    // How many names the folder of path holds: a save that is done leaves no file of its own.
    std::size_t namesBeside(const std::string& path) const {
        std::size_t count = 0;
        if (DIR* dir = ::opendir(path.substr(0, path.rfind('/')).c_str())) {
            while (const dirent* e = ::readdir(dir)) {
                count += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
            }
            ::closedir(dir);
        }
        return count;
    }
};

#define SKIP_WITHOUT_LOCK_USERS(setup)                                              \
    if (!(setup).usable()) {                                                        \
        GTEST_SKIP() << "needs root and the users vorlacue-alice and vorlacue-bob " \
                        "(scripts/test_users.sh)";                                  \
    }

// The user's process that opens the file for reading only, takes its lock and keeps it until
// released.
class LockHolder {
public:
    LockHolder(const TestUser& user, const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        m_pid = startAs(user, [&] {
            ::close(ready[0]);
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
                return 1;
            }
            (void)!::write(ready[1], "1", 1);
            ::close(ready[1]);
            for (;;) {
                ::pause();
            }
        });
        ::close(ready[1]);
        char c = 0;
        m_holding = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool holding() const { return m_holding; }
    // Ends the process that holds the lock, and with it the lock, and waits until it has.
    void release() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            finishAs(m_pid);
            m_pid = -1;
        }
        m_holding = false;
    }

private:
    pid_t m_pid = -1;
    bool m_holding = false;
};

}  // namespace vorlacue::testing
