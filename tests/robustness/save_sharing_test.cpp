// Save as the people who share a file meet it: two windows (two driver processes) saving one
// file at once, a second user watching the folder or planting links and names in a shared
// one, a member of a group saving a file of the group's, a file with other names, attributes
// and ACLs, and a file-size limit. Each runs the real program in the driver, as the user
// who meets the fault.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "playlist/memory_list.h"
#include "playlists.h"
#include "save_watch.h"
#include "temp_tree.h"

namespace vorlacue::testing {
namespace {

using namespace std::chrono_literals;

const char* const kAlice = "vorlacue-alice";
const char* const kBob = "vorlacue-bob";
const char* const kMedia = "vorlacue-media";

// What the program writes for a list of n entries: the bytes of the list as Load sorts it,
// so that saving what was loaded from them gives them back unchanged.
std::string savedBytes(std::size_t n, unsigned seed) {
    MemoryList list;
    readPlaylist(playlistBytes(musicEntries(n, seed)), list);
    FileBytes out;
    writePlaylist(list, out);
    return std::string(out.data(), out.size());
}

const std::string kOldBytes = savedBytes(3, 99);

// One window: the driver loads source and, once told to go, saves it to target.
class Window {
public:
    Window(const std::string& source, const std::string& target, const ChildLimits& limits = {})
        : m_child(std::vector<std::string>{VORLACUE_DRIVER, "save", source, target}, limits) {
        std::string line;
        while (m_child.readLine(line, 120s) && line != "ready") {
        }
        m_ready = line == "ready";
    }
    bool ready() const { return m_ready; }
    pid_t pid() const { return m_child.pid(); }
    void go() {
        m_writtenBefore = bytesWritten(pid());
        m_child.send("\n");
    }
    // Whether the save has written at least bytes since it was told to go, or has gone.
    bool hasWritten(long long bytes) const {
        const long long now = bytesWritten(pid());
        return now < 0 || now - m_writtenBefore >= bytes;
    }
    // Kills the save and gives the bytes it had written since it was told to go by the time
    // it ended, or -1 when that cannot be told. The count is read before the process is
    // reaped: a signal is taken some time after it is sent, and the save may write until then.
    long long killAndCount() {
        m_child.kill(SIGKILL);
        siginfo_t info{};
        if (::waitid(P_PID, pid(), &info, WEXITED | WNOWAIT) != 0) {
            return -1;
        }
        const long long now = bytesWritten(pid());
        return now < 0 ? -1 : now - m_writtenBefore;
    }

    struct Outcome {
        ChildResult child;
        bool saved = false;
        std::vector<std::string> messages;
    };
    Outcome finish() { return outcomeOf(m_child.wait(120s)); }
    static Outcome outcomeOf(ChildResult child) {
        Outcome outcome;
        outcome.child = std::move(child);
        std::size_t at = 0;
        const std::string& out = outcome.child.output;
        while (at < out.size()) {
            const std::size_t end = std::min(out.find('\n', at), out.size());
            const std::string line = out.substr(at, end - at);
            if (line == "result 1") {
                outcome.saved = true;
            } else if (line.rfind("message ", 0) == 0) {
                outcome.messages.push_back(line.substr(8));
            }
            at = end + 1;
        }
        return outcome;
    }

private:
    ChildProcess m_child;
    bool m_ready = false;
    long long m_writtenBefore = 0;
};

// Waits until the window's save has written at least bytes, or is over; false when it did
// not get that far in time.
bool waitForWritten(const Window& w, long long bytes) {
    for (const auto until = std::chrono::steady_clock::now() + 60s;
         std::chrono::steady_clock::now() < until;) {
        if (w.hasWritten(bytes)) {
            return true;
        }
    }
    return false;
}

// A folder tree under /tmp that the test users may enter, with the sources of the lists.
struct Shared {
    TempTree tree;
    std::optional<TestUser> alice = findUser(kAlice);
    std::optional<TestUser> bob = findUser(kBob);
    gid_t media = findGroup(kMedia);

    Shared() { ::chmod(tree.root().c_str(), 0755); }
    bool usable() const {
        return tree.ok() && alice && bob && media != static_cast<gid_t>(-1) && ::geteuid() == 0;
    }
    // A folder below the root, given to owner:group with mode.
    std::string folder(const std::string& name, uid_t owner, gid_t group, mode_t mode) {
        tree.folder(name);
        const std::string path = tree.path(name);
        EXPECT_EQ(::chown(path.c_str(), owner, group), 0);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path + "/";
    }
    // A list anybody may load, of n entries.
    std::string source(std::size_t n, unsigned seed) {
        const std::string path =
            tree.path("source-" + std::to_string(n) + "-" + std::to_string(seed) + ".asx");
        writeFile(path, savedBytes(n, seed));
        ::chmod(path.c_str(), 0644);
        return path;
    }
};

#define SKIP_WITHOUT_USERS(shared)                                                         \
    if (!(shared).usable()) {                                                              \
        GTEST_SKIP() << "needs root and the users " << kAlice << " and " << kBob << " in " \
                     << kMedia << " (scripts/test_users.sh)";                              \
    }

void makeFile(const std::string& path, const std::string& bytes, uid_t owner, gid_t group,
              mode_t mode) {
    ASSERT_TRUE(writeFile(path, bytes));
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

bool canRead(const TestUser& user, const std::string& path) {
    return runAs(user, [&] {
               const int fd = ::open(path.c_str(), O_RDONLY);
               return fd >= 0 ? 0 : 1;
           }) == 0;
}

// ---- Two windows --------------------------------------------------------------------------

TEST(SaveTwoWindows, RacingSavesEachSayTrulyAndLeaveOneWholePlaylist) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    const std::string target = tree.path("p.asx");
    const std::string small = tree.path("small.asx");
    const std::string large = tree.path("large.asx");
    const std::string smallBytes = savedBytes(100000, 1);
    const std::string largeBytes = savedBytes(300000, 2);
    writeFile(small, smallBytes);
    writeFile(large, largeBytes);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        writeFile(target, kOldBytes);
        Window first(round % 2 ? large : small, target);
        Window second(round % 2 ? small : large, target);
        ASSERT_TRUE(first.ready() && second.ready());
        first.go();
        second.go();
        const Window::Outcome a = first.finish();
        const Window::Outcome b = second.finish();
        EXPECT_TRUE(a.saved) << a.child.output;
        EXPECT_TRUE(b.saved) << b.child.output;
        const std::string now = readFile(target);
        EXPECT_TRUE(now == smallBytes || now == largeBytes) << now.size() << " bytes";
        EXPECT_EQ(strays(tree.root(), {"p.asx", "small.asx", "large.asx"}),
                  std::set<std::string>{});
    }
}

// The second window's save is cut short: killed while it writes, or out of room on a small
// file system. The first one's list is what the file holds, and it said so.
TEST(SaveTwoWindows, OneCutShortLeavesTheOthersWholeList) {
    // A file system of 24 MB of its own, in a mount namespace that ends with this process.
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    const bool canMount = ::unshare(CLONE_NEWNS) == 0 &&
                          ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    const std::string small = tree.path("small.asx");
    const std::string large = tree.path("large.asx");
    const std::string smallBytes = savedBytes(100000, 1);
    const std::string largeBytes = savedBytes(300000, 2);
    ASSERT_GT(largeBytes.size(), 2 * smallBytes.size());
    writeFile(small, smallBytes);
    writeFile(large, largeBytes);

    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed while it writes" : "out of room");
        const std::string folder = tree.path(killed ? "killed/" : "full/");
        tree.folder(killed ? "killed" : "full");
        if (!killed) {
            if (!canMount) {
                GTEST_SKIP() << "cannot mount a small file system here";
            }
            // Room for the old file and the first list, not for the second beside it.
            const std::string size =
                "size=" + std::to_string(smallBytes.size() + largeBytes.size() / 2);
            ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()), 0);
        }
        const std::string target = folder + "p.asx";
        // On a loaded machine the second save may be over before the kill comes. Such a round
        // must still leave one whole list, but says nothing of a save cut short: it is tried
        // again with the kill taken earlier, until one lands while the save writes.
        bool cutShort = false;
        for (int attempt = 0; attempt < (killed ? 8 : 1) && !cutShort; ++attempt) {
            SCOPED_TRACE("attempt " + std::to_string(attempt));
            for (const std::string& name : strays(folder, {})) {
                std::filesystem::remove(folder + name);
            }
            writeFile(target, kOldBytes);
            Window first(small, target);
            Window second(large, target);
            ASSERT_TRUE(first.ready() && second.ready());
            first.go();
            ASSERT_TRUE(waitForWritten(first, 1));
            second.go();
            long long wrote = -1;
            if (killed) {
                const long long mark = std::max<long long>(
                    1, static_cast<long long>(largeBytes.size()) / (3LL << attempt));
                EXPECT_TRUE(waitForWritten(second, mark));
                wrote = second.killAndCount();
            }
            const Window::Outcome a = first.finish();
            const Window::Outcome b = second.finish();
            EXPECT_TRUE(a.saved) << a.child.output;
            EXPECT_TRUE(a.messages.empty()) << a.child.output;
            const std::string now = readFile(target);
            // However the two were scheduled, the file holds one whole list.
            ASSERT_TRUE(now == smallBytes || now == largeBytes) << now.size() << " bytes";
            for (const std::string& name : strays(folder, {"p.asx"})) {
                // Only a killed save can leave its own file, and only between its last byte
                // and its rename.
                EXPECT_TRUE(killed && isTemporaryOf(name, "p.asx")) << name;
            }
            cutShort = !killed || (b.child.signal == SIGKILL && wrote > 0 &&
                                   wrote < static_cast<long long>(largeBytes.size()));
            if (!cutShort) {
                continue;
            }
            EXPECT_FALSE(b.saved);
            if (!killed) {
                ASSERT_EQ(b.messages.size(), 1u) << b.child.output;
                EXPECT_NE(b.messages[0].find("No space left"), std::string::npos) << b.messages[0];
            }
            EXPECT_TRUE(now == smallBytes) << now.size() << " bytes";
        }
        EXPECT_TRUE(cutShort) << "no kill landed while the second save wrote";
        if (!killed) {
            ::umount2(folder.c_str(), MNT_DETACH);
        }
    }
}

// ---- A limit ------------------------------------------------------------------------------

TEST(SaveLimits, AFileSizeLimitIsAMessageAndKeepsTheOldFile) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    const std::string source = tree.path("source.asx");
    const std::string target = tree.path("p.asx");
    writeFile(source, savedBytes(100000, 3));
    writeFile(target, kOldBytes);
    // The program protects itself: nothing here ignores SIGXFSZ for it.
    Window w(source, target, ChildLimits{.maxFileSize = 1024000});
    ASSERT_TRUE(w.ready());
    w.go();
    const Window::Outcome out = w.finish();
    ASSERT_EQ(out.child.exitCode, 0) << "signal " << out.child.signal;
    EXPECT_FALSE(out.saved);
    ASSERT_EQ(out.messages.size(), 1u) << out.child.output;
    EXPECT_NE(out.messages[0].find("File too large"), std::string::npos) << out.messages[0];
    EXPECT_EQ(readFile(target), kOldBytes);
    EXPECT_EQ(strays(tree.root(), {"source.asx", "p.asx"}), std::set<std::string>{});
}

// ---- Another user -------------------------------------------------------------------------

// Bob watches alice's folder and opens whatever appears in it while she saves her private
// list over and over; he must get no byte of it.
TEST(SaveOtherUsers, CannotReadAPrivateListWhileItIsSaved) {
    Shared s;
    SKIP_WITHOUT_USERS(s);
    const std::string folder = s.folder("alice", s.alice->uid, s.alice->gid, 0755);
    const std::string target = folder + "p.asx";
    makeFile(target, kOldBytes, s.alice->uid, s.alice->gid, 0600);
    const std::string lists[] = {s.source(100000, 4), s.source(100000, 5)};
    // Bob says when he watches, and hears when alice is done.
    int watching[2];
    int done[2];
    ASSERT_EQ(::pipe2(watching, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);

    const pid_t watcher = startAs(*s.bob, [&] {
        // Should the test end early, the end of its pipe tells him so.
        ::close(watching[0]);
        ::close(done[1]);
        const int events = ::inotify_init1(IN_CLOEXEC);
        ::inotify_add_watch(events, folder.c_str(), IN_CREATE | IN_MOVED_TO);
        if (::write(watching[1], "w", 1) != 1) {
            return 2;
        }
        // Every file he could open stays open: what the save writes to it later, he can read
        // once it is done, however the two were scheduled.
        std::vector<int> opened;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            pollfd p[2] = {{events, POLLIN, 0}, {done[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                continue;
            }
            // Events first: any name that appeared before alice was done is tried.
            if ((p[0].revents & POLLIN) != 0) {
                const ssize_t n = ::read(events, buffer, sizeof buffer);
                for (ssize_t at = 0; at < n;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                    if (e->len > 0) {
                        if (const int fd = ::open((folder + e->name).c_str(), O_RDONLY); fd >= 0) {
                            opened.push_back(fd);
                        }
                    }
                    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                }
            } else if (p[1].revents != 0) {
                break;
            }
        }
        long long got = 0;
        for (const int fd : opened) {
            char chunk[65536];
            for (ssize_t r; (r = ::read(fd, chunk, sizeof chunk)) > 0;) {
                got += r;
            }
            ::close(fd);
        }
        std::printf("bob opened %zu files and read %lld bytes\n", opened.size(), got);
        std::fflush(stdout);
        return got == 0 ? 0 : 1;
    });
    ::close(watching[1]);
    ::close(done[0]);
    char said = 0;
    ASSERT_EQ(::read(watching[0], &said, 1), 1) << "bob never watched the folder";
    ::close(watching[0]);
    for (int i = 0; i < 20; ++i) {
        Window w(lists[i % 2], target, ChildLimits{.user = kAlice});
        ASSERT_TRUE(w.ready());
        w.go();
        EXPECT_TRUE(w.finish().saved);
    }
    ::close(done[1]);
    EXPECT_EQ(finishAs(watcher), 0) << "bob read bytes of alice's private list";
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(readFile(target) == savedBytes(100000, 5));
}

// In a sticky folder everyone may write to, a link is followed only when it is the saver's
// own or the folder owner's; one planted by another user is refused.
TEST(SaveOtherUsers, ALinkPlantedInASharedFolderIsRefused) {
    Shared s;
    SKIP_WITHOUT_USERS(s);
    const std::string shared = s.folder("shared", 0, 0, 01777);
    const std::string home = s.folder("alice", s.alice->uid, s.alice->gid, 0755);
    const std::string source = s.source(1000, 6);
    struct Case {
        const char* name;
        const TestUser* planter;
        bool followed;
    };
    const TestUser root{0, 0, {0}};
    const Case cases[] = {
        {"planted by another user", &*s.bob, false},
        {"the saver's own", &*s.alice, true},
        {"the folder owner's", &root, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string aimed = home + "other.txt";
        const std::string link = shared + "party.asx";
        makeFile(aimed, "precious", s.alice->uid, s.alice->gid, 0644);
        ::unlink(link.c_str());
        ASSERT_EQ(runAs(*c.planter, [&] { return ::symlink(aimed.c_str(), link.c_str()); }), 0);
        Window w(source, link, ChildLimits{.user = kAlice});
        ASSERT_TRUE(w.ready());
        w.go();
        const Window::Outcome out = w.finish();
        EXPECT_EQ(out.saved, c.followed) << out.child.output;
        EXPECT_TRUE(readFile(aimed) == (c.followed ? readFile(source) : "precious"));
        if (!c.followed) {
            ASSERT_EQ(out.messages.size(), 1u) << out.child.output;
            EXPECT_NE(out.messages[0].find("link another user made"), std::string::npos)
                << out.messages[0];
        }
        struct stat st {};
        EXPECT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
}

// Save and Export as alice to a path that runs through sticky folders everyone may write to
// (the test's own, not the machine's /tmp). A folder link there that bob made, at any part of
// the path or inside what another link points to, is refused, and so is a file of his there;
// her own links and files, the folder owner's, and links outside such folders are used, as
// the kernel would use them with its protection for such folders on.
TEST(SaveOtherUsers, EveryPartOfAPathThroughASharedFolderIsChecked) {
    Shared s;
    SKIP_WITHOUT_USERS(s);
    const std::string source = s.source(1000, 11);
    const TestUser root{0, 0, {0}};
    struct Layout {
        std::string shared;   // root's, 1777
        std::string shared2;  // root's, 1777
        std::string his;      // bob's, 0755
        std::string own;      // alice's, 1777
        std::string music;    // alice's, 0755, holding x.asx
    };
    const auto plantLink = [](const TestUser& who, const std::string& target,
                              const std::string& at) {
        ASSERT_EQ(runAs(who, [&] { return ::symlink(target.c_str(), at.c_str()); }), 0) << at;
    };
    const auto bait = [&](const std::string& path, const TestUser& who) {
        makeFile(path, "bait", who.uid, who.gid, 0666);
    };
    struct Case {
        const char* name;
        // Plants the layout and gives the path saved to and the file it must (not) change.
        std::function<std::pair<std::string, std::string>(const Layout&)> plant;
        const char* refusal;  // nullptr: saved
    };
    const char* const kLink = "link another user made in a folder everyone may write to";
    const char* const kFile = "another user's file in a folder everyone may write to";
    const Case cases[] = {
        {"a folder link of bob's",
         [&](const Layout& l) {
             plantLink(*s.bob, l.music, l.shared + "pl");
             return std::pair(l.shared + "pl/x.asx", l.music + "x.asx");
         },
         kLink},
        {"a folder link of alice's own",
         [&](const Layout& l) {
             plantLink(*s.alice, l.music, l.shared + "pl");
             return std::pair(l.shared + "pl/x.asx", l.music + "x.asx");
         },
         nullptr},
        {"a folder link of the folder owner's",
         [&](const Layout& l) {
             plantLink(root, l.music, l.shared + "pl");
             return std::pair(l.shared + "pl/x.asx", l.music + "x.asx");
         },
         nullptr},
        {"a folder link of bob's in a folder that is not sticky",
         [&](const Layout& l) {
             plantLink(*s.bob, l.music, l.his + "pl");
             return std::pair(l.his + "pl/x.asx", l.music + "x.asx");
         },
         nullptr},
        {"alice's link to a second sticky folder, then bob's link there",
         [&](const Layout& l) {
             plantLink(*s.alice, l.shared2, l.shared + "mine");
             plantLink(*s.bob, l.music, l.shared2 + "pl");
             return std::pair(l.shared + "mine/pl/x.asx", l.music + "x.asx");
         },
         kLink},
        {"alice's link whose target runs through bob's link",
         [&](const Layout& l) {
             plantLink(*s.bob, l.music, l.shared2 + "pl");
             plantLink(*s.alice, l.shared2 + "pl/x.asx", l.shared + "mine.asx");
             return std::pair(l.shared + "mine.asx", l.music + "x.asx");
         },
         kLink},
        {"bob's file, open to everyone",
         [&](const Layout& l) {
             bait(l.shared + "p.asx", *s.bob);
             return std::pair(l.shared + "p.asx", l.shared + "p.asx");
         },
         kFile},
        {"bob's file in a second sticky folder reached by alice's link",
         [&](const Layout& l) {
             plantLink(*s.alice, l.shared2, l.shared + "mine");
             bait(l.shared2 + "p.asx", *s.bob);
             return std::pair(l.shared + "mine/p.asx", l.shared2 + "p.asx");
         },
         kFile},
        {"alice's own file",
         [&](const Layout& l) {
             bait(l.shared + "p.asx", *s.alice);
             return std::pair(l.shared + "p.asx", l.shared + "p.asx");
         },
         nullptr},
        {"bob's file in a sticky folder of alice's own",
         [&](const Layout& l) {
             bait(l.own + "p.asx", *s.bob);
             return std::pair(l.own + "p.asx", l.own + "p.asx");
         },
         nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const bool exporting : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (exporting ? ", Export" : ", Save"));
            const std::string at = "run" + std::to_string(n++) + "-";
            const Layout l{
                s.folder(at + "shared", 0, 0, 01777),
                s.folder(at + "shared2", 0, 0, 01777),
                s.folder(at + "bob", s.bob->uid, s.bob->gid, 0755),
                s.folder(at + "own", s.alice->uid, s.alice->gid, 01777),
                s.folder(at + "Music", s.alice->uid, s.alice->gid, 0755),
            };
            makeFile(l.music + "x.asx", kOldBytes, s.alice->uid, s.alice->gid, 0644);
            const auto [target, watched] = c.plant(l);
            struct stat before {};
            ASSERT_EQ(::stat(watched.c_str(), &before), 0);
            const std::string old = readFile(watched);
            Window::Outcome out;
            if (exporting) {
                out = Window::outcomeOf(runChild({VORLACUE_DRIVER, "export", source, target}, 120s,
                                                 ChildLimits{.user = kAlice}));
            } else {
                Window w(source, target, ChildLimits{.user = kAlice});
                ASSERT_TRUE(w.ready());
                w.go();
                out = w.finish();
            }
            const std::string now = readFile(watched);
            if (c.refusal == nullptr) {
                EXPECT_TRUE(out.saved) << out.child.output;
                EXPECT_TRUE(out.messages.empty()) << out.child.output;
                EXPECT_NE(now, old);
                EXPECT_TRUE(exporting || now == readFile(source));
                continue;
            }
            EXPECT_FALSE(out.saved);
            EXPECT_EQ(out.messages.size(), 1u) << out.child.output;
            for (const std::string& message : out.messages) {
                EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
            }
            EXPECT_EQ(now, old);
            struct stat after {};
            ASSERT_EQ(::stat(watched.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(strays(l.music, {"x.asx"}), std::set<std::string>{});
        }
    }
}

// A hard link in a sticky folder everyone may write to may have been made by anyone (where
// the kernel's protection is off; root makes it here as such a user could): saving to it
// replaces that name only, never the file of the saver's it shares.
TEST(SaveOtherUsers, AHardLinkInASharedFolderIsNotWrittenThrough) {
    Shared s;
    SKIP_WITHOUT_USERS(s);
    const std::string shared = s.folder("shared", 0, 0, 01777);
    const std::string home = s.folder("alice", s.alice->uid, s.alice->gid, 0755);
    const std::string source = s.source(1000, 10);
    const std::string precious = home + "precious.asx";
    const std::string planted = shared + "party.asx";
    makeFile(precious, kOldBytes, s.alice->uid, s.alice->gid, 0600);
    ASSERT_EQ(::link(precious.c_str(), planted.c_str()), 0);
    Window w(source, planted, ChildLimits{.user = kAlice});
    ASSERT_TRUE(w.ready());
    w.go();
    const Window::Outcome out = w.finish();
    EXPECT_TRUE(out.saved) << out.child.output;
    EXPECT_TRUE(readFile(planted) == readFile(source));
    EXPECT_EQ(readFile(precious), kOldBytes);
}

// Names another user planted where an earlier version put its one temporary file, a link to
// a file of the saver's and a plain file, neither block Save nor are touched by it.
TEST(SaveOtherUsers, PlantedTemporaryNamesNeitherBlockSaveNorAreTouched) {
    Shared s;
    SKIP_WITHOUT_USERS(s);
    const std::string shared = s.folder("shared", 0, 0, 01777);
    const std::string home = s.folder("alice", s.alice->uid, s.alice->gid, 0755);
    const std::string source = s.source(1000, 7);
    const std::string target = shared + "vict.asx";
    const std::string planted = shared + ".vict.asx.vorlacue-save";
    const std::string aimed = home + "other.txt";
    for (const bool asLink : {true, false}) {
        SCOPED_TRACE(asLink ? "a link" : "a plain file");
        makeFile(aimed, "precious", s.alice->uid, s.alice->gid, 0644);
        makeFile(target, kOldBytes, s.alice->uid, s.alice->gid, 0644);
        ::unlink(planted.c_str());
        ASSERT_EQ(runAs(*s.bob,
                        [&] {
                            if (asLink) {
                                return ::symlink(aimed.c_str(), planted.c_str());
                            }
                            const int fd =
                                ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                            return fd >= 0 && ::write(fd, "bob", 3) == 3 ? 0 : 1;
                        }),
                  0);
        Window w(source, target, ChildLimits{.user = kAlice});
        ASSERT_TRUE(w.ready());
        w.go();
        const Window::Outcome out = w.finish();
        EXPECT_TRUE(out.saved) << out.child.output;
        EXPECT_TRUE(readFile(target) == readFile(source));
        EXPECT_EQ(readFile(aimed), "precious");
        struct stat st {};
        ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), asLink);
        EXPECT_EQ(st.st_uid, s.bob->uid);
        EXPECT_EQ(strays(shared, {"vict.asx", ".vict.asx.vorlacue-save"}), std::set<std::string>{});
    }
}

// ---- Who can open the file afterwards -----------------------------------------------------

// Bob, in alice's group, saves a playlist of hers that the group shares: it stays hers and
// the group's, and she can still open it.
TEST(SaveKeepsAccess, AGroupFileSavedByAnotherMemberKeepsOwnerAndGroup) {
    Shared s;
    SKIP_WITHOUT_USERS(s);
    const std::string team = s.folder("team", s.alice->uid, s.media, 0770);
    const std::string target = team + "p.asx";
    makeFile(target, kOldBytes, s.alice->uid, s.media, 0660);
    const std::string source = s.source(100000, 8);
    Window w(source, target, ChildLimits{.user = kBob});
    ASSERT_TRUE(w.ready());
    w.go();
    const Window::Outcome out = w.finish();
    EXPECT_TRUE(out.saved) << out.child.output;
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, s.alice->uid);
    EXPECT_EQ(st.st_gid, s.media);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_TRUE(readFile(target) == readFile(source));
    EXPECT_TRUE(canRead(*s.alice, target));
    // The backup of the old bytes is gone once the new ones are in place.
    EXPECT_EQ(strays(team, {"p.asx"}), std::set<std::string>{});
}

// The bytes of an ACL that lets one more user read: the kernel's own layout of
// system.posix_acl_access, little-endian on every machine.
std::string aclLettingRead(uid_t reader) {
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    put(2, 4);  // version
    const struct {
        std::uint16_t tag, perm;
        std::uint32_t id;
    } entries[] = {{0x01, 6, 0xFFFFFFFF},
                   {0x02, 4, reader},
                   {0x04, 0, 0xFFFFFFFF},
                   {0x10, 4, 0xFFFFFFFF},
                   {0x20, 0, 0xFFFFFFFF}};
    for (const auto& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return bytes;
}

// Alice saves her own playlist: a second name for it sees the new list, and its extended
// attributes and its ACL (which lets bob read it) stay.
TEST(SaveKeepsAccess, OtherNamesAttributesAndAclsStay) {
    Shared s;
    SKIP_WITHOUT_USERS(s);
    const std::string source = s.source(100000, 9);
    struct Case {
        const char* name;
        std::function<void(const std::string& target)> setUp;
        std::function<void(const std::string& target)> check;
    };
    const Case cases[] = {
        {"a hard link",
         [](const std::string& target) {
             ASSERT_EQ(::link(target.c_str(), (target + ".other").c_str()), 0);
         },
         [&](const std::string& target) {
             EXPECT_TRUE(readFile(target + ".other") == readFile(source));
             struct stat st {};
             ASSERT_EQ(::stat(target.c_str(), &st), 0);
             EXPECT_EQ(st.st_nlink, 2u);
         }},
        {"an extended attribute",
         [](const std::string& target) {
             ASSERT_EQ(::setxattr(target.c_str(), "user.vorlacue.note", "kept", 4, 0), 0)
                 << std::strerror(errno);
         },
         [](const std::string& target) {
             char value[16] = {};
             EXPECT_EQ(::getxattr(target.c_str(), "user.vorlacue.note", value, sizeof value), 4);
             EXPECT_STREQ(value, "kept");
         }},
        {"an ACL that lets bob read",
         [&](const std::string& target) {
             const std::string acl = aclLettingRead(s.bob->uid);
             ASSERT_EQ(
                 ::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0),
                 0)
                 << std::strerror(errno);
             ASSERT_TRUE(canRead(*s.bob, target));
         },
         [&](const std::string& target) { EXPECT_TRUE(canRead(*s.bob, target)); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder =
            s.folder("alice" + std::to_string(n++), s.alice->uid, s.alice->gid, 0755);
        const std::string target = folder + "p.asx";
        makeFile(target, kOldBytes, s.alice->uid, s.alice->gid, 0600);
        c.setUp(target);
        Window w(source, target, ChildLimits{.user = kAlice});
        ASSERT_TRUE(w.ready());
        w.go();
        const Window::Outcome out = w.finish();
        EXPECT_TRUE(out.saved) << out.child.output;
        EXPECT_TRUE(readFile(target) == readFile(source));
        c.check(target);
        EXPECT_EQ(strays(folder, {"p.asx", "p.asx.other"}), std::set<std::string>{});
    }
}

}  // namespace
}  // namespace vorlacue::testing
