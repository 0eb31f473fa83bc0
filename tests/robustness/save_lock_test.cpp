// A file that another program holds locked, as the user meets it: a second user, who may only
// read the user's playlist, takes its lock in a process of his own, and the user's save waits
// for it. The save is answered from another thread, as the window answers it: cancelled, told
// to go on without the lock, or left to wait until the lock comes free; then the same through
// the real window, in the driver, answering its box.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "child_wait.h"
#include "playlist/memory_list.h"
#include "playlists.h"
#include "save_lock.h"
#include "sys/file_io.h"
#include "temp_tree.h"

namespace vorlacue::testing {
namespace {

using namespace std::chrono_literals;

const std::string kOld = "the old playlist\n";
const std::string kNew = "the new playlist, longer than the old one\n";

// How long the test waits for each thing the saving child says; far more than any save takes,
// so that only a save that never says it fails the case, and none hangs it.
constexpr auto kChildSays = 60s;

// Waits until one of fds can be read, or the deadline passes: the index of that fd, or -1.
int firstReadable(std::initializer_list<int> fds, std::chrono::steady_clock::time_point until) {
    std::vector<pollfd> polled;
    for (const int fd : fds) {
        polled.push_back({fd, POLLIN, 0});
    }
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return -1;
        }
        const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return -1;
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            if (polled[i].revents != 0) {
                return static_cast<int>(i);
            }
        }
    }
}

// Reads one byte the child wrote to fd: false at its end, or when none came in time.
bool readByte(int fd, char& c) {
    return firstReadable({fd}, std::chrono::steady_clock::now() + kChildSays) == 0 &&
           ::read(fd, &c, 1) == 1;
}

// Reads one line the child wrote to fd; what it got at its end, or when the line did not come
// in time.
std::string readLine(int fd) {
    const auto until = std::chrono::steady_clock::now() + kChildSays;
    std::string line;
    char c = 0;
    while (firstReadable({fd}, until) == 0 && ::read(fd, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

// The saving child, seen from the test: whatever ends the case, the child's window side is let
// go and the child reaped, killed if it has not ended in time.
class SavingChild {
public:
    SavingChild(pid_t pid, int answers) : m_pid(pid), m_answers(answers) {}
    ~SavingChild() { finish(); }
    SavingChild(const SavingChild&) = delete;
    SavingChild& operator=(const SavingChild&) = delete;

    bool answer(char c) const { return ::write(m_answers, &c, 1) == 1; }
    // Lets the window's side go and waits for the child: its exit code, or -1.
    int finish() {
        if (m_answers >= 0) {
            ::close(m_answers);
            m_answers = -1;
        }
        if (m_pid <= 0) {
            return -1;
        }
        const std::optional<int> status = waitForChild(m_pid, kChildSays);
        m_pid = -1;
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }

private:
    pid_t m_pid;
    int m_answers;
};

enum class Answer { Cancel, WithoutLock, ReleaseTheLock, None };

struct Case {
    const char* name;
    Answer answer;
    // The file has a second name, so it can only be rewritten in place.
    bool hardLink;
    std::chrono::milliseconds giveUpAfter;  // 0: the wait has no bound
    const char* report;                     // what the save says, from its start
    bool replaced;
};

TEST(SaveLockedFile, TheWaitEndsAsItIsAnswered) {
    LockedFileSetup setup;
    SKIP_WITHOUT_LOCK_USERS(setup);
    const Case cases[] = {
        {"cancelled", Answer::Cancel, false, 0ms, "failed The save was cancelled", false},
        {"without the lock", Answer::WithoutLock, false, 0ms, "saved", true},
        {"the lock released", Answer::ReleaseTheLock, false, 0ms, "saved", true},
        {"without the lock, in place", Answer::WithoutLock, true, 0ms,
         "failed It can only be rewritten in place", false},
        {"given up by itself", Answer::None, false, 1000ms,
         "failed Another program kept it locked for 1 second", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = setup.aliceFile("list.asx", kOld);
        if (c.hardLink) {
            ASSERT_EQ(::link(path.c_str(), (path + ".other-name").c_str()), 0);
        }
        LockHolder bob(*setup.bob, path);
        ASSERT_TRUE(bob.holding());

        int waiting[2];
        int answers[2];
        int reports[2];
        ASSERT_EQ(::pipe2(waiting, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(answers, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(reports, O_CLOEXEC), 0);
        const std::string giveUpAfter = std::to_string(c.giveUpAfter.count());
        const pid_t alice = startAs(*setup.alice, [&] {
            // The saver finds its three descriptors at 3, 4 and 5; moved out of the way first,
            // so that none is closed by another's move.
            const int ends[] = {waiting[1], answers[0], reports[1]};
            int moved[3];
            for (int i = 0; i < 3; ++i) {
                moved[i] = ::fcntl(ends[i], F_DUPFD_CLOEXEC, 100);
            }
            for (int i = 0; i < 3; ++i) {
                if (moved[i] < 0 || ::dup2(moved[i], 3 + i) != 3 + i) {
                    return 125;
                }
            }
            ::execl(VORLACUE_LOCK_SAVER, VORLACUE_LOCK_SAVER, path.c_str(), giveUpAfter.c_str(),
                    kNew.c_str(), static_cast<char*>(nullptr));
            return 127;
        });
        ::close(waiting[1]);
        ::close(answers[0]);
        ::close(reports[1]);
        SavingChild child(alice, answers[1]);
        // The save says it waits, with the lock still held by the other user. A save that ended
        // without waiting says so in its report instead, and fails the case here.
        const int first =
            firstReadable({waiting[0], reports[0]}, std::chrono::steady_clock::now() + kChildSays);
        ASSERT_EQ(first, 0) << (first < 0 ? "the save never said it waits"
                                          : "the save did not wait: " + readLine(reports[0]));
        char now = 0;
        ASSERT_TRUE(readByte(waiting[0], now));
        EXPECT_EQ(now, '1');
        switch (c.answer) {
            case Answer::Cancel:
                ASSERT_TRUE(child.answer('c'));
                break;
            case Answer::WithoutLock:
                ASSERT_TRUE(child.answer('w'));
                break;
            case Answer::ReleaseTheLock:
                bob.release();
                break;
            case Answer::None:
                break;
        }
        const std::string report = readLine(reports[0]);
        EXPECT_EQ(child.finish(), 0);
        // Whatever ended the wait, the save said so.
        EXPECT_TRUE(readByte(waiting[0], now));
        EXPECT_EQ(now, '0');
        ::close(waiting[0]);
        ::close(reports[0]);
        EXPECT_EQ(report.rfind(c.report, 0), 0u) << report;
        EXPECT_EQ(readFile(path), c.replaced ? kNew : kOld);
        EXPECT_EQ(setup.namesBeside(path), c.hardLink ? 2u : 1u);
        bob.release();
        ::unlink((path + ".other-name").c_str());
        ::unlink(path.c_str());
    }
}

// ---- The window ------------------------------------------------------------------------

// What the driver saves from a list it loaded: the same bytes, as the list was saved before.
std::string listBytes(std::size_t n, unsigned seed) {
    MemoryList list;
    readPlaylist(playlistBytes(musicEntries(n, seed)), list);
    FileBytes out;
    writePlaylist(list, out);
    return std::string(out.data(), out.size());
}

// Alice's window (the driver) loads a list and, once told to go, saves it over her playlist;
// or appends a list and exports it at once.
class LockedWindow {
public:
    LockedWindow(const std::string& source, const std::string& target,
                 const std::string& command = "save")
        : m_child({VORLACUE_DRIVER, command, source, target},
                  ChildLimits{.user = "vorlacue-alice"}) {
        std::string line;
        m_ready = command != "save" || nextLine("ready", line);
    }
    bool ready() const { return m_ready; }
    void send(const std::string& line) { m_child.send(line + "\n"); }
    // Reads up to the next line that begins with prefix; false when none came in time. Every
    // line read on the way is kept.
    bool nextLine(const std::string& prefix, std::string& line,
                  std::chrono::seconds timeout = 60s) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (!m_child.readLine(line, std::max(left, 1ms))) {
                return false;
            }
            m_seen.push_back(line);
            if (line.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }
    // The lines the driver wrote until it ended.
    std::vector<std::string> finish() {
        const ChildResult end = m_child.wait(60s);
        std::size_t at = 0;
        while (at < end.output.size()) {
            const std::size_t lf = std::min(end.output.find('\n', at), end.output.size());
            m_seen.push_back(end.output.substr(at, lf - at));
            at = lf + 1;
        }
        return m_seen;
    }

private:
    ChildProcess m_child;
    std::vector<std::string> m_seen;
    bool m_ready = false;
};

bool has(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

TEST(SaveLockedFile, TheWindowAnswersWhileItWaitsAndSavesAsTheBoxIsAnswered) {
    LockedFileSetup setup;
    SKIP_WITHOUT_LOCK_USERS(setup);
    const std::string source = setup.tree.path("source.asx");
    const std::string list = listBytes(5, 7);
    writeFile(source, list);
    ::chmod(source.c_str(), 0644);
    struct WindowCase {
        const char* name;
        Answer answer;
        bool replaced;
    };
    // Save anyway is offered after ten seconds of waiting: this case alone waits that long.
    const WindowCase cases[] = {
        {"cancelled", Answer::Cancel, false},
        {"the lock released", Answer::ReleaseTheLock, true},
        {"saved anyway", Answer::WithoutLock, true},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = setup.aliceFile("locked list.asx", kOld);
        LockHolder bob(*setup.bob, path);
        ASSERT_TRUE(bob.holding());
        LockedWindow window(source, path);
        ASSERT_TRUE(window.ready());
        window.send("save");
        std::string box;
        ASSERT_TRUE(window.nextLine("box ", box));
        EXPECT_NE(box.find(path), std::string::npos) << box;
        EXPECT_NE(box.find("locked by another program"), std::string::npos) << box;
        EXPECT_EQ(box.substr(box.rfind('[')), "[Cancel]") << box;
        // The window's own thread answers while the lock is held and the box is up.
        std::string pong;
        window.send("ping");
        ASSERT_TRUE(window.nextLine("pong", pong));
        switch (c.answer) {
            case Answer::Cancel:
                window.send("click Cancel");
                break;
            case Answer::ReleaseTheLock:
                bob.release();
                break;
            case Answer::WithoutLock: {
                ASSERT_TRUE(window.nextLine("box ", box));
                const std::string buttons = box.substr(box.rfind('['));
                EXPECT_TRUE(buttons == "[Cancel|Save anyway]" || buttons == "[Save anyway|Cancel]")
                    << box;
                EXPECT_NE(box.find("changes are lost"), std::string::npos) << box;
                window.send("click Save anyway");
                break;
            }
            case Answer::None:
                break;
        }
        const std::vector<std::string> lines = window.finish();
        EXPECT_TRUE(has(lines, c.replaced ? "result 1" : "result 0"));
        // Cancelled, the save says nothing more; saved, there is nothing to say.
        EXPECT_FALSE(has(lines, "message ")) << lines.back();
        EXPECT_EQ(readFile(path), c.replaced ? list : kOld);
        EXPECT_EQ(setup.namesBeside(path), 1u);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, setup.alice->uid);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        bob.release();
        ::unlink(path.c_str());
    }
}

TEST(SaveLockedFile, ExportWaitsForALockedFileInTheSameWay) {
    LockedFileSetup setup;
    SKIP_WITHOUT_LOCK_USERS(setup);
    const std::string source = setup.tree.path("source.asx");
    writeFile(source, listBytes(3, 5));
    ::chmod(source.c_str(), 0644);
    const std::string path = setup.aliceFile("locked.m3u8", kOld);
    LockHolder bob(*setup.bob, path);
    ASSERT_TRUE(bob.holding());
    LockedWindow window(source, path, "export");
    std::string box;
    ASSERT_TRUE(window.nextLine("box ", box));
    EXPECT_EQ(box.rfind("box Export: The file \"" + path + "\" is locked", 0), 0u) << box;
    bob.release();
    const std::vector<std::string> lines = window.finish();
    EXPECT_TRUE(has(lines, "result 1"));
    EXPECT_FALSE(has(lines, "message "));
    EXPECT_EQ(readFile(path).rfind("#EXTM3U\n", 0), 0u);
}

}  // namespace
}  // namespace vorlacue::testing
