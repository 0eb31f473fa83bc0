// The walk that every writer of a chosen file, and the recovery folder, reaches its folder
// by: as alice, through layouts another user planted in sticky folders everyone may write to
// (folders of the test's own, not the machine's /tmp), judged against where the kernel would
// have let each path lead with its protection for such folders on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"
#include "playlists.h"
#include "sys/safe_path.h"
#include "temp_tree.h"

namespace vorlacue::testing {
namespace {

struct Walked {
    int error = -1;
    std::string folderPath;
    std::string name;
    // The folder the descriptor holds, by device and inode, to judge it by more than its text.
    dev_t dev = 0;
    ino_t ino = 0;
};

// Runs the walk as user and brings back where it ended.
Walked walkAs(const TestUser& user, const std::function<ResolvedPath()>& walk) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return {};
    }
    const int status = runAs(user, [&] {
        ::close(pipe[0]);
        const ResolvedPath got = walk();
        struct stat st {};
        if (got) {
            ::fstat(got.folder.get(), &st);
        }
        const std::string out = std::to_string(got.error) + '\n' + got.folderPath + '\n' +
                                got.name + '\n' + std::to_string(st.st_dev) + '\n' +
                                std::to_string(st.st_ino) + '\n';
        return ::write(pipe[1], out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 1;
    });
    ::close(pipe[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    Walked walked;
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(text.substr(at, end - at));
    }
    if (status != 0 || lines.size() != 5) {
        return walked;
    }
    walked.error = std::stoi(lines[0]);
    walked.folderPath = lines[1];
    walked.name = lines[2];
    walked.dev = static_cast<dev_t>(std::stoull(lines[3]));
    walked.ino = static_cast<ino_t>(std::stoull(lines[4]));
    return walked;
}

// A tree for alice, with two sticky folders everyone may write to (one root's, one nobody's),
// a folder of bob's that is not sticky, and alice's Music.
class SafePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tree.ok() || !alice || !bob || !nobody || ::geteuid() != 0) {
            GTEST_SKIP() << "needs root and the users vorlacue-alice, vorlacue-bob and nobody "
                            "(scripts/test_users.sh)";
        }
        ::chmod(tree.root().c_str(), 0755);
        root = tree.root();
        folder("sticky", 0, 01777);
        folder("sticky2", nobody->uid, 01777);
        folder("bob", bob->uid, 0755);
        folder("alice", alice->uid, 0755);
        folder("alice/Music", alice->uid, 0755);
        ASSERT_TRUE(writeFile(root + "alice/Music/x.asx", "precious"));
        ASSERT_EQ(::chown((root + "alice/Music/x.asx").c_str(), alice->uid, alice->gid), 0);
    }
    void folder(const std::string& name, uid_t owner, mode_t mode) {
        ASSERT_TRUE(tree.folder(name));
        ASSERT_EQ(::chown(tree.path(name).c_str(), owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod(tree.path(name).c_str(), mode), 0);
    }
    // A link at name (below the root) to target, made by user.
    void link(const TestUser& user, const std::string& target, const std::string& name) {
        const std::string at = root + name;
        ASSERT_EQ(runAs(user, [&] { return ::symlink(target.c_str(), at.c_str()) == 0 ? 0 : 1; }),
                  0)
            << name;
    }
    struct stat statOf(const std::string& name) const {
        struct stat st {};
        EXPECT_EQ(::stat((root + name).c_str(), &st), 0) << name;
        return st;
    }

    TempTree tree;
    std::string root;
    std::optional<TestUser> alice = findUser("vorlacue-alice");
    std::optional<TestUser> bob = findUser("vorlacue-bob");
    std::optional<TestUser> nobody = findUser("nobody");
    const TestUser rootUser{0, 0, {0}};
};

TEST_F(SafePathTest, LinksAreFollowedWhereTheKernelsProtectionWouldFollowThem) {
    const std::string music = root + "alice/Music";
    link(*bob, music, "sticky/bobs");
    link(*alice, music, "sticky/alices");
    link(rootUser, music, "sticky/owners");
    link(*nobody, music, "sticky2/owners");
    link(rootUser, music, "sticky2/roots");
    link(*bob, music, "bob/his");
    link(*bob, music + "/x.asx", "sticky/bobs-file");
    link(*alice, music + "/x.asx", "sticky/alices-file");
    link(*alice, music + "/new.asx", "sticky/alices-new");
    // Chains: alice's own links whose targets run through a link of bob's.
    link(*bob, music, "sticky2/bobs");
    link(*alice, "../sticky2", "sticky/to-sticky2");
    link(*alice, root + "sticky2/bobs", "sticky/via-bobs");
    link(*alice, root + "sticky2/owners", "sticky/via-owners");
    link(*alice, root + "bob/his/", "sticky/via-his");

    struct Case {
        std::string path;
        bool followed;
        std::string name = "x.asx";
    };
    const Case cases[] = {
        {"sticky/bobs/x.asx", false},
        {"sticky/alices/x.asx", true},
        {"sticky/owners/x.asx", true},
        {"sticky2/owners/x.asx", true},
        // Root is neither alice nor the owner of nobody's folder.
        {"sticky2/roots/x.asx", false},
        // Outside a sticky folder the folder's owner decides what its names mean.
        {"bob/his/x.asx", true},
        {"sticky/bobs-file", false},
        {"sticky/alices-file", true},
        {"sticky/alices-new", true, "new.asx"},
        {"sticky/to-sticky2/bobs/x.asx", false},
        {"sticky/to-sticky2/owners/x.asx", true},
        {"sticky/via-bobs/x.asx", false},
        {"sticky/via-owners/x.asx", true},
        {"sticky/via-his/x.asx", true},
        {"sticky/to-sticky2/../sticky/alices/x.asx", true},
        {"sticky/bobs/", false},
        {"sticky/alices/", true, "."},
    };
    const struct stat musicStat = statOf("alice/Music");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Walked got =
            walkAs(*alice, [&] { return resolveForWriting(FilePath::fromBytes(root + c.path)); });
        if (c.followed) {
            ASSERT_EQ(got.error, 0);
            EXPECT_EQ(got.folderPath, music);
            EXPECT_EQ(got.name, c.name);
            EXPECT_TRUE(got.dev == musicStat.st_dev && got.ino == musicStat.st_ino);
        } else {
            EXPECT_EQ(got.error, EACCES);
        }
    }
    // Bob's own walk follows his links: the rule is about who follows them.
    EXPECT_EQ(
        walkAs(*bob,
               [&] { return resolveForWriting(FilePath::fromBytes(root + "sticky/bobs/x.asx")); })
            .error,
        0);
}

TEST_F(SafePathTest, WalksEndWithTheKernelsErrors) {
    folder("alice/chain", alice->uid, 0755);
    // Links l1 .. l41, each to the next; l41 names a folder.
    for (int i = 1; i <= 41; ++i) {
        link(*alice, i == 41 ? root + "alice/Music" : "l" + std::to_string(i + 1),
             "alice/chain/l" + std::to_string(i));
    }
    link(*alice, "self", "alice/chain/self");
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {"alice/chain/l2/x.asx", 0},  // 40 links
        {"alice/chain/l1/x.asx", ELOOP},      {"alice/chain/self", ELOOP},
        {"alice/chain/self/x.asx", ELOOP},    {"alice/none/x.asx", ENOENT},
        {"alice/Music/x.asx/y.asx", ENOTDIR}, {"", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string path = c.path.empty() ? "" : root + c.path;
        EXPECT_EQ(
            walkAs(*alice, [&] { return resolveForWriting(FilePath::fromBytes(path)); }).error,
            c.error);
    }
    // What is written is in the folder the walk ended in, by that name.
    const Walked relative = walkAs(*alice, [&] {
        if (::chdir((root + "alice").c_str()) != 0) {
            return ResolvedPath{};
        }
        return resolveForWriting(FilePath::fromBytes("chain/../Music//./x.asx"));
    });
    EXPECT_EQ(relative.error, 0);
    EXPECT_EQ(relative.folderPath, "Music");
    EXPECT_EQ(relative.name, "x.asx");
}

TEST_F(SafePathTest, MissingFoldersAreMadeForTheUserAloneAndNeverThroughAPlantedLink) {
    const std::string music = root + "alice/Music";
    link(*bob, root + "alice", "sticky/state");
    link(*alice, root + "alice", "sticky/mystate");
    const Walked refused = walkAs(*alice, [&] {
        return openFolderSafely(FilePath::fromBytes(root + "sticky/state/made/vorlacue"),
                                MissingFolders::Make);
    });
    EXPECT_EQ(refused.error, EACCES);
    struct stat st {};
    EXPECT_NE(::lstat((root + "alice/made").c_str(), &st), 0) << "made through bob's link";

    const Walked made = walkAs(*alice, [&] {
        return openFolderSafely(FilePath::fromBytes(root + "sticky/mystate/made/vorlacue"),
                                MissingFolders::Make);
    });
    ASSERT_EQ(made.error, 0);
    EXPECT_EQ(made.folderPath, root + "alice/made/vorlacue");
    for (const char* name : {"alice/made", "alice/made/vorlacue"}) {
        const struct stat folder = statOf(name);
        EXPECT_EQ(folder.st_uid, alice->uid) << name;
        EXPECT_EQ(folder.st_mode & 07777, 0700u) << name;
    }
    // Without Make nothing is made.
    EXPECT_EQ(
        walkAs(*alice,
               [&] { return openFolderSafely(FilePath::fromBytes(root + "alice/other/vorlacue")); })
            .error,
        ENOENT);
    EXPECT_NE(::lstat((root + "alice/other").c_str(), &st), 0);
}

}  // namespace
}  // namespace vorlacue::testing
