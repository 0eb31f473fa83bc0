// Windows that end in every way while others live, and windows killed (SIGKILL) at random
// moments after random edits. Each window is the real one in a driver process of its own
// ("edit"), which reports the list after every command; the tests keep the same list in a
// plain model beside it, and judge what the next start brings back against the model.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "driver_run.h"
#include "playlist/formats/recovery.h"
#include "playlists.h"
#include "temp_tree.h"

namespace vorlacue::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using List = std::vector<std::u16string>;

// As the driver hashes its list.
std::uint64_t listHash(const List& list) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const std::u16string& entry : list) {
        h = (h ^ hashOf(entry)) * 0x100000001B3ull;
    }
    return h;
}

std::u16string entryFor(const std::string& title) {
    const std::u16string t(title.begin(), title.end());
    return t + u"\t/music/" + t + u".mp3";
}

// The list and its steps, as Undo and Redo see them.
struct Model {
    std::vector<List> states{List{}};
    std::size_t at = 0;
    // The state saved or loaded, which needs no recovery; none when nothing was.
    std::optional<std::size_t> clean = 0;

    const List& now() const { return states[at]; }
    void step(List next) {
        states.resize(at + 1);
        if (clean && *clean > at) {
            clean.reset();
        }
        states.push_back(std::move(next));
        ++at;
    }
};

// One window, in a driver process of its own.
class Window {
public:
    // source empty: a start without a file.
    Window(const std::string& state, const std::string& source)
        : m_child({VORLACUE_DRIVER, "edit", source.empty() ? "-" : source, "--state", state}) {
        std::string line;
        while (m_child.readLine(line, 120s)) {
            if (line.rfind("message ", 0) == 0) {
                m_messages.push_back(line.substr(8));
            } else if (line.rfind("status ", 0) == 0) {
                m_status = line.substr(7);
            } else if (line.rfind("ready ", 0) == 0) {
                m_reported = line.substr(6);
                return;
            }
        }
        ADD_FAILURE() << "the window did not start";
    }
    // What the window holds now, as "COUNT HASH".
    const std::string& reported() const { return m_reported; }
    const std::vector<std::string>& messages() const { return m_messages; }
    // The line below the list at the start, if it showed one.
    const std::string& status() const { return m_status; }
    void send(const std::string& command) { m_child.send(command + "\n"); }
    // Runs the command and waits for the window's answer.
    void run(const std::string& command) {
        send(command);
        std::string line;
        while (m_child.readLine(line, 120s) && line.rfind("done ", 0) != 0) {
        }
        ASSERT_EQ(line.rfind("done ", 0), 0u) << command;
        m_reported = line.substr(5);
    }
    void close() {
        send("close");
        std::string line;
        while (m_child.readLine(line, 120s) && line != "closed") {
        }
        EXPECT_EQ(line, "closed");
        EXPECT_EQ(m_child.wait(60s).exitCode, 0);
    }
    void kill() {
        m_child.kill(SIGKILL);
        m_child.wait(60s);
    }

private:
    ChildProcess m_child;
    std::string m_reported;
    std::vector<std::string> m_messages;
    std::string m_status;
};

std::string reportOf(const List& list) {
    return std::to_string(list.size()) + " " + std::to_string(listHash(list));
}

// The windows' recovery files in the folder, with the lists they hold (empty when one cannot
// be read whole at this moment).
std::vector<std::pair<std::string, std::optional<List>>> recoveries(const fs::path& folder) {
    std::vector<std::pair<std::string, std::optional<List>>> found;
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, error)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("window-", 0) != 0 || name.find('.') != std::string::npos) {
            continue;
        }
        EntryStore entries;
        std::string reason;
        std::optional<List> list;
        if (readRecovery(readFile(e.path().string()), entries, reason)) {
            list.emplace();
            for (std::size_t i = 0; i < entries.size(); ++i) {
                list->emplace_back(entries.at(i));
            }
        }
        found.emplace_back(name, std::move(list));
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Waits until cond holds of the folder, woken by every change in it; false after a minute
// that failed to bring it. The folder is not made here: the program refuses a recovery folder
// that others may enter, which one made here would be, and makes its own. Until it is there,
// the nearest folder above it is watched, so that its making wakes the wait too.
template <class Cond>
bool waitForFolder(const fs::path& folder, const Cond& cond) {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const auto watchNearest = [&] {
        for (fs::path at = folder;; at = at.parent_path()) {
            if (::inotify_add_watch(watch, at.c_str(),
                                    IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_TO |
                                        IN_MOVED_FROM | IN_CLOSE_WRITE) >= 0 ||
                at == at.parent_path()) {
                return;
            }
        }
    };
    const auto until = std::chrono::steady_clock::now() + 60s;
    // Watched before each look, so that no change after the look goes unseen.
    watchNearest();
    bool held = cond();
    while (!held && std::chrono::steady_clock::now() < until) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{watch, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
        char events[4096];
        while (::read(watch, events, sizeof events) > 0) {
        }
        watchNearest();
        held = cond();
    }
    ::close(watch);
    return held;
}

// ---- Two windows -------------------------------------------------------------------------

// Window 1 closes with unsaved changes while window 2 lives; window 2 then closes unchanged,
// closes with changes of its own, saves and closes, or was started with a file and closes, in
// either order. The next start without a file brings back every unsaved list, each whole.
TEST(RecoveryTwoWindows, NoWindowsUnsavedListIsLostWhateverTheOtherDoes) {
    enum class Second { Unchanged, Changed, Saved, StartedWithAFile };
    const struct Case {
        const char* name;
        Second second;
        bool firstClosesFirst;
    } cases[] = {
        {"closes unchanged, after", Second::Unchanged, true},
        {"closes unchanged, before", Second::Unchanged, false},
        {"closes changed, after", Second::Changed, true},
        {"closes changed, before", Second::Changed, false},
        {"saves, after", Second::Saved, true},
        {"saves, before", Second::Saved, false},
        {"started with a file, after", Second::StartedWithAFile, true},
        {"started with a file, before", Second::StartedWithAFile, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        ASSERT_TRUE(tree.ok());
        const std::string state = tree.path("state");
        const fs::path folder = fs::path(state) / "vorlacue";
        const std::string source = tree.path("source.asx");
        ASSERT_TRUE(writeFile(source, playlistBytes(musicEntries(50, 3))));

        Window first(state, "");
        Window second(state, c.second == Second::StartedWithAFile ? source : "");
        List firstList, secondList;
        for (const char* title : {"one-a", "one-b", "one-c"}) {
            first.run(std::string("add ") + title);
            firstList.push_back(entryFor(title));
        }
        ASSERT_EQ(first.reported(), reportOf(firstList));
        const auto secondEnds = [&] {
            if (c.second == Second::Changed) {
                second.run("add two-a");
                second.run("add two-b");
                secondList = {entryFor("two-a"), entryFor("two-b")};
            } else if (c.second == Second::Saved) {
                second.run("add two-saved");
                second.run("save " + tree.path("saved.asx"));
            } else if (c.second == Second::StartedWithAFile) {
                second.run("add two-on-the-file");
                second.run("undo");
            }
            second.close();
        };
        if (c.firstClosesFirst) {
            first.close();
            secondEnds();
        } else {
            secondEnds();
            first.close();
        }
        // Left for the next start, whole: what each window had unsaved.
        std::multiset<List> expected = {firstList};
        if (!secondList.empty()) {
            expected.insert(secondList);
        }
        std::multiset<List> kept;
        for (const auto& [name, list] : recoveries(folder)) {
            ASSERT_TRUE(list) << name << " cannot be read";
            kept.insert(*list);
        }
        EXPECT_EQ(kept, expected);

        Window next(state, "");
        List all;
        for (const List& list : {firstList, secondList}) {
            all.insert(all.end(), list.begin(), list.end());
        }
        // Oldest first: the one that closed first, or the one edited first when both did.
        List other = secondList;
        other.insert(other.end(), firstList.begin(), firstList.end());
        EXPECT_TRUE(next.reported() == reportOf(all) || next.reported() == reportOf(other))
            << next.reported();
        // Said once, in the line below the list, without a box.
        EXPECT_TRUE(next.messages().empty()) << next.messages()[0];
        EXPECT_NE(next.status().find(expected.size() == 1 ? "The list" : "2 lists"),
                  std::string::npos)
            << next.status();
        next.close();
    }
}

// ---- Kills -------------------------------------------------------------------------------

// Random edits of a list of thousands, then a kill at a random moment: right after a command
// was sent, once it was done, or once what it made was on the disk. The next start must bring
// back a state at least as new as the last one the test saw on the disk, and one that the
// list really went through. What it brings back is edited on in the next round.
TEST(RecoveryCrash, AKillAtAnyMomentKeepsEveryEditTheProgramHadTimeToKeep) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    const std::string state = tree.path("state");
    const fs::path folder = fs::path(state) / "vorlacue";
    const std::string source = tree.path("source.asx");
    // Titles whose order is the same in every locale, so that Load's order is known.
    List loaded;
    for (int i = 0; i < 20000; ++i) {
        char title[16];
        std::snprintf(title, sizeof title, "t%05d", i);
        loaded.push_back(entryFor(title));
    }
    ASSERT_TRUE(writeFile(source, playlistBytes(loaded)));

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto chance = [&](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };

    // What the round before left: the states that would do, and whether none may too.
    std::vector<List> acceptable;
    bool nothingAcceptable = false;
    int fresh = 0;
    int edits = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<std::pair<std::string, std::optional<List>>> before = recoveries(folder);
        Window window(state, round == 0 ? source : "");
        Model model;
        if (round == 0) {
            // Load is a step, and what it loaded needs no recovery.
            model.step(loaded);
            model.clean = 1;
            ASSERT_EQ(window.reported(), reportOf(loaded));
        } else {
            // What came back must be what a state of the last round was, no older than the
            // last one seen on the disk.
            bool matched = nothingAcceptable && window.reported() == reportOf({});
            List back;
            for (const List& candidate : acceptable) {
                if (!matched && window.reported() == reportOf(candidate)) {
                    matched = true;
                    back = candidate;
                }
            }
            ASSERT_TRUE(matched) << "came back: " << window.reported();
            if (!back.empty()) {
                model.step(back);
                model.clean.reset();
            }
            // Kept by this window before the files it came from went: wait for that, so a kill
            // now cannot bring it back twice.
            ASSERT_TRUE(waitForFolder(folder, [&] {
                for (const auto& [name, list] : recoveries(folder)) {
                    for (const auto& old : before) {
                        if (old.first == name) {
                            return false;
                        }
                    }
                }
                return true;
            })) << "the restored files never went";
        }
        // Every state the list went through, in the order it went through them, and whether it
        // needed no recovery: what a kill may leave is one of them.
        std::vector<std::pair<List, bool>> timeline = {{model.now(), model.clean == model.at}};
        std::optional<std::size_t> seenOnDisk;
        const int commands = 3 + static_cast<int>(pick(12));
        const int confirmAt = static_cast<int>(pick(static_cast<std::size_t>(commands)));
        std::string killed;
        for (int i = 0; i < commands; ++i) {
            const List& now = model.now();
            std::string command;
            List next = now;
            const int kind = static_cast<int>(pick(100));
            if (kind < 40 || now.empty()) {
                const std::string title = "r" + std::to_string(round) + "-" + std::to_string(i);
                command = "add " + title;
                next.push_back(entryFor(title));
            } else if (kind < 60) {
                const std::size_t at = pick(now.size());
                command = "delete " + std::to_string(at);
                next.erase(next.begin() + static_cast<std::ptrdiff_t>(at));
            } else if (kind < 75 && now.size() > 1) {
                const std::size_t at = 1 + pick(now.size() - 1);
                command = "up " + std::to_string(at);
                std::swap(next[at - 1], next[at]);
            } else if (kind < 88 && model.at > 0) {
                command = "undo";
            } else if (kind < 94 && model.at + 1 < model.states.size()) {
                command = "redo";
            } else {
                command = "clear";
                next.clear();
            }
            const bool last = i + 1 == commands;
            if (last && chance(35)) {
                // Killed while the command may still be running, or its change on its way.
                window.send(command);
                killed = "right after " + command;
            } else {
                window.run(command);
            }
            if (command == "undo") {
                --model.at;
            } else if (command == "redo") {
                ++model.at;
            } else if (next != now) {
                model.step(std::move(next));
            }
            ++edits;
            timeline.emplace_back(model.now(), model.clean == model.at);
            if (killed.empty()) {
                ASSERT_EQ(window.reported(), reportOf(model.now())) << command;
            }
            if (i == confirmAt && killed.empty() && model.clean != model.at &&
                !model.now().empty()) {
                const List& want = model.now();
                ASSERT_TRUE(waitForFolder(folder, [&] {
                    const auto found = recoveries(folder);
                    return found.size() == 1 && found[0].second == want;
                })) << "the change never reached the disk";
                seenOnDisk = timeline.size() - 1;
            }
        }
        if (killed.empty() && chance(50)) {
            // Killed while the last change may be on its way to the disk.
            killed = "after the last command";
        }
        window.kill();
        // Any state from the last seen on the disk on may come back (one not on the disk yet
        // is lost, as a change the program had no time to keep); with none seen, any state of
        // the round. Nothing comes back where such a state needed no recovery or was empty.
        acceptable.clear();
        nothingAcceptable = false;
        for (std::size_t t = seenOnDisk ? *seenOnDisk : 0; t < timeline.size(); ++t) {
            acceptable.push_back(timeline[t].first);
            nothingAcceptable =
                nothingAcceptable || timeline[t].second || timeline[t].first.empty();
        }
        fresh += seenOnDisk ? 1 : 0;
    }
    EXPECT_GE(fresh, 3) << "too few rounds saw a change on the disk before the kill";
    std::printf("%d edits in 12 rounds, %d of them killed after a change was seen on the disk\n",
                edits, fresh);
}

}  // namespace
}  // namespace vorlacue::testing
