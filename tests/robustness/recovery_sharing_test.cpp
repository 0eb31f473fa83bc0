// The recovery folder as a second user meets it: with the state folder in a sticky folder
// everyone may write to, another user plants links and recovery files of his own there. The
// real window runs in the driver as the user it is done to.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "playlist/formats/recovery.h"
#include "playlists.h"
#include "temp_tree.h"

namespace vorlacue::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const char* const kAlice = "vorlacue-alice";
const char* const kBob = "vorlacue-bob";

struct Users {
    TempTree tree;
    std::optional<TestUser> alice = findUser(kAlice);
    std::optional<TestUser> bob = findUser(kBob);

    Users() { ::chmod(tree.root().c_str(), 0755); }
    bool usable() const { return tree.ok() && alice && bob && ::geteuid() == 0; }
    std::string folder(const std::string& name, uid_t owner, mode_t mode) {
        tree.folder(name);
        const std::string path = tree.path(name);
        EXPECT_EQ(::chown(path.c_str(), owner, owner == 0 ? 0 : alice->gid), 0);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }
};

#define SKIP_WITHOUT_USERS(users)                                                \
    if (!(users).usable()) {                                                     \
        GTEST_SKIP() << "needs root and the users " << kAlice << " and " << kBob \
                     << " (scripts/test_users.sh)";                              \
    }

struct Outcome {
    long entries = -1;
    std::vector<std::string> messages;
    std::string output;
};

Outcome parsed(const ChildResult& result) {
    Outcome run;
    run.output = result.output;
    std::size_t at = 0;
    while (at < result.output.size()) {
        const std::size_t end = std::min(result.output.find('\n', at), result.output.size());
        const std::string line = result.output.substr(at, end - at);
        if (line.rfind("entries ", 0) == 0) {
            run.entries = std::stol(line.substr(8));
        } else if (line.rfind("message ", 0) == 0) {
            run.messages.push_back(line.substr(8));
        }
        at = end + 1;
    }
    return run;
}

// The user's window loads source, adds an entry and is closed with it unsaved.
Outcome closeUnsaved(const std::string& user, const std::string& source, const std::string& state) {
    ChildProcess child({VORLACUE_DRIVER, "close", source, "--state", state}, {.user = user});
    std::string line;
    while (child.readLine(line, 60s) && line != "ready") {
    }
    EXPECT_EQ(line, "ready");
    child.send("\n");
    return parsed(child.wait(60s));
}

// The user's next start without a file.
Outcome startWithoutFile(const std::string& user, const std::string& state) {
    return parsed(
        runChild({VORLACUE_DRIVER, "recover", "-", "--state", state}, 60s, {.user = user}));
}

std::string recoveryBytes(const std::vector<std::u16string>& texts) {
    EntryStore store;
    for (const std::u16string& text : texts) {
        store.push_back(text);
    }
    std::string bytes;
    writeRecoveryInPieces(store, 1 << 16, [&](std::string_view piece) {
        bytes.append(piece);
        return true;
    });
    return bytes;
}

// What a folder holds and how it is set: names with their bytes, and its mode.
struct Snapshot {
    std::set<std::pair<std::string, std::string>> files;
    mode_t mode = 0;
    bool operator==(const Snapshot&) const = default;
};
Snapshot snapshot(const std::string& folder) {
    Snapshot s;
    struct stat st {};
    ::stat(folder.c_str(), &st);
    s.mode = st.st_mode & 07777;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        s.files.insert({e.path().filename().string(), readFile(e.path().string())});
    }
    return s;
}

// A link in the shared folder leads the state folder elsewhere. Planted by another user, it
// is not followed, and nothing where it leads is read, moved or changed; the user's own is.
TEST(RecoveryOtherUsers, ALinkPlantedInASharedFolderIsNotFollowed) {
    Users u;
    SKIP_WITHOUT_USERS(u);
    const TestUser root{0, 0, {0}};
    const std::string shared = u.folder("shared", 0, 01777);
    const std::string source = u.tree.path("source.asx");
    ASSERT_TRUE(writeFile(source, playlistBytes(musicEntries(1000, 1))));
    ::chmod(source.c_str(), 0644);
    const struct Case {
        const char* name;
        const TestUser* planter;
        bool statePlanted;  // the state folder itself is the link, not the folder in it
        mode_t aimedMode;
        bool followed;
    } cases[] = {
        {"to her Music, by another user", &*u.bob, false, 0755, false},
        {"to her private folder, by another user", &*u.bob, false, 0700, false},
        {"as the state folder, by another user", &*u.bob, true, 0755, false},
        {"her own", &*u.alice, false, 0700, true},
        {"the shared folder owner's", &root, false, 0700, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string music =
            u.folder("alice-" + std::to_string(++round), u.alice->uid, c.aimedMode);
        ASSERT_TRUE(writeFile(music + "/recovery", "precious"));
        ASSERT_EQ(::chown((music + "/recovery").c_str(), u.alice->uid, u.alice->gid), 0);
        const std::string link = shared + "/" + (c.statePlanted ? "state" : "vorlacue");
        const std::string state = c.statePlanted ? link : shared;
        // As the state folder, the link leads to a folder whose "vorlacue" is her Music.
        std::string aimed = music;
        if (c.statePlanted) {
            aimed = u.folder("alice-home-" + std::to_string(round), u.alice->uid, 0755);
            fs::rename(music, aimed + "/vorlacue");
        }
        const std::string inside = c.statePlanted ? aimed + "/vorlacue" : music;
        fs::remove(link);
        ASSERT_EQ(runAs(*c.planter, [&] { return ::symlink(aimed.c_str(), link.c_str()); }), 0);
        if (c.followed) {
            // Her own folder, with no file of the program's in it yet.
            fs::remove(inside + "/recovery");
        }
        const Snapshot before = snapshot(inside);

        const Outcome closed = closeUnsaved(kAlice, source, state);
        const Outcome next = startWithoutFile(kAlice, state);
        if (c.followed) {
            EXPECT_EQ(closed.messages, std::vector<std::string>{}) << closed.output;
            EXPECT_EQ(next.entries, 1001) << next.output;
        } else {
            EXPECT_EQ(snapshot(inside), before) << "her folder was touched";
            ASSERT_EQ(closed.messages.size(), 1u) << closed.output;
            EXPECT_NE(closed.messages[0].find("cannot be kept"), std::string::npos);
            EXPECT_NE(closed.messages[0].find("a link another user made"), std::string::npos)
                << closed.messages[0];
            ASSERT_EQ(next.messages.size(), 1u) << next.output;
            EXPECT_NE(next.messages[0].find("a link another user made"), std::string::npos)
                << next.messages[0];
            EXPECT_EQ(next.entries, 0);
        }
        fs::remove(link);
    }
}

// A recovery file another user made is never shown as the user's unsaved list: not in a
// folder of his, not through a link, not even inside her own folder.
TEST(RecoveryOtherUsers, AnotherUsersRecoveryFileIsNeverShown) {
    Users u;
    SKIP_WITHOUT_USERS(u);
    const std::string bait = recoveryBytes({u"bait\t/bait.mp3"});
    const struct Case {
        const char* name;
        // Makes what the user's state folder holds, as bob or root would.
        std::function<void(const std::string& shared, const std::string& bobs)> plant;
    } cases[] = {
        {"his folder as hers",
         [&](const std::string& shared, const std::string&) {
             ASSERT_EQ(runAs(*u.bob,
                             [&] {
                                 const std::string own = shared + "/vorlacue";
                                 return ::mkdir(own.c_str(), 0755) == 0 &&
                                                writeFile(own + "/recovery", bait)
                                            ? 0
                                            : 1;
                             }),
                       0);
         }},
        {"his folder, linked from the shared one",
         [&](const std::string& shared, const std::string& bobs) {
             ASSERT_EQ(runAs(*u.bob,
                             [&] {
                                 return writeFile(bobs + "/recovery", bait) &&
                                                ::symlink(bobs.c_str(),
                                                          (shared + "/vorlacue").c_str()) == 0
                                            ? 0
                                            : 1;
                             }),
                       0);
         }},
        {"a link to his file in her folder",
         [&](const std::string& shared, const std::string& bobs) {
             ASSERT_EQ(runAs(*u.bob, [&] { return writeFile(bobs + "/recovery", bait) ? 0 : 1; }),
                       0);
             const std::string own = shared + "/vorlacue";
             ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
             ASSERT_EQ(::symlink((bobs + "/recovery").c_str(), (own + "/recovery").c_str()), 0);
             ASSERT_EQ(::lchown((own + "/recovery").c_str(), u.alice->uid, u.alice->gid), 0);
             ASSERT_EQ(::chown(own.c_str(), u.alice->uid, u.alice->gid), 0);
         }},
        {"his file in her folder",
         [&](const std::string& shared, const std::string&) {
             const std::string own = shared + "/vorlacue";
             ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
             ASSERT_TRUE(writeFile(own + "/recovery", bait));
             ASSERT_EQ(::chown((own + "/recovery").c_str(), u.bob->uid, u.bob->gid), 0);
             ASSERT_EQ(::chown(own.c_str(), u.alice->uid, u.alice->gid), 0);
         }},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shared = u.folder("shared-" + std::to_string(++round), 0, 01777);
        const std::string bobs = u.folder("bob-" + std::to_string(round), u.bob->uid, 0755);
        c.plant(shared, bobs);
        const Outcome next = startWithoutFile(kAlice, shared);
        EXPECT_EQ(next.entries, 0) << next.output;
        EXPECT_EQ(next.messages.size(), 1u) << next.output;
        EXPECT_EQ(next.output.find("bait"), std::string::npos);
        // His files are his: nothing of them moved.
        if (fs::exists(bobs + "/recovery")) {
            EXPECT_EQ(readFile(bobs + "/recovery"), bait);
        }
    }
}

}  // namespace
}  // namespace vorlacue::testing
