// Entries whose file is gone are missing; those on a volume that is away are offline, as a
// person who took a disk out expects; web addresses are not looked at.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/text/text_codec.h"
#include "child_wait.h"
#include "document/missing_check.h"
#include "playlist/entry.h"
#include "sys/mounts.h"
#include "temp_tree.h"

using namespace vorlacue;
using namespace vorlacue::document;

namespace {

char letter(PathState state) {
    switch (state) {
        case PathState::Present:
            return 'P';
        case PathState::Missing:
            return 'M';
        case PathState::Offline:
            return 'O';
        case PathState::NotChecked:
            return 'W';
    }
    return '?';
}

std::string lettersOf(const CheckedList& checked) {
    std::string out;
    for (const PathState state : checked.states) {
        out += letter(state);
    }
    return out;
}

}  // namespace

// A folder bind-mounted into the tree and then unmounted leaves an empty folder where the
// music was: its entries are offline, while a file deleted beside it is missing. The mount
// is made in a mount namespace of a child's own, so the machine's mounts are never touched.
TEST(MissingCheck, EntriesOfAVolumeTakenAwayAreOfflineNotMissing) {
    const vorlacue::testing::TempTree tree;
    ASSERT_TRUE(tree.ok() && tree.folder("disk/Album") && tree.folder("mnt") &&
                tree.folder("home") && tree.file("disk/Album/a.mp3") &&
                tree.file("disk/Album/b.mp3") && tree.file("home/c.mp3"));
    EntryStore entries;
    for (const char* path : {"mnt/Album/a.mp3", "home/c.mp3", "mnt/Album/b.mp3", "home/gone.mp3"}) {
        entries.push_back(makeEntry(u"", decodeText(tree.path(path))));
    }
    entries.push_back(makeEntry(u"Radio", u"http://radio.example/stream"));
    entries.push_back(makeEntry(u"", u"C:/Music/a.mp3"));

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        const auto say = [&](const std::string& text, int code) {
            (void)!::write(report[1], text.data(), text.size());
            ::_exit(code);
        };
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            say(std::string("no mount namespace of its own: ") + std::strerror(errno), 77);
        }
        if (::mount(tree.path("disk").c_str(), tree.path("mnt").c_str(), nullptr, MS_BIND,
                    nullptr) != 0) {
            say(std::string("cannot bind-mount a folder: ") + std::strerror(errno), 77);
        }
        MissingCheck check;
        const std::atomic<bool> goOn{false};
        const std::optional<CheckedList> mounted = check.check(entries, goOn);
        if (::umount(tree.path("mnt").c_str()) != 0) {
            say(std::string("cannot unmount: ") + std::strerror(errno), 1);
        }
        const std::optional<CheckedList> away = check.check(entries, goOn);
        if (!mounted || !away) {
            say("a check that was not cancelled gave nothing", 1);
        }
        say(lettersOf(*mounted) + " " + lettersOf(*away) + " " + std::to_string(away->missing) +
                " " + std::to_string(away->offline),
            0);
    }
    ::close(report[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    const std::optional<int> status =
        vorlacue::testing::waitForChild(child, std::chrono::seconds(60));
    ASSERT_TRUE(status && WIFEXITED(*status)) << said;
    if (WEXITSTATUS(*status) == 77) {
        GTEST_SKIP() << "The test needs to mount: " << said;
    }
    ASSERT_EQ(WEXITSTATUS(*status), 0) << said;
    EXPECT_EQ(said, "PPPMWM OPOMWM 2 2");
}

// A check the next change of the list has made useless stops and says so.
TEST(MissingCheck, ACancelledCheckGivesNothing) {
    EntryStore entries;
    entries.push_back(makeEntry(u"", u"/nowhere/a.mp3"));
    MissingCheck check;
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(check.check(entries, cancelled).has_value());
}

// fstab's volumes as the system reads its table: blanks in names escaped, comments and swap
// left out.
TEST(MissingCheck, FstabNamesItsMountPoints) {
    const std::vector<Mount> mounts = parseFstab(
        "# <file system> <mount point> <type>\n"
        "UUID=1234 / ext4 errors=remount-ro 0 1\n"
        "/dev/sdb1\t/media/My\\040Music/ vfat user,noauto 0 0\n"
        "/dev/sda5 none swap sw 0 0\n"
        "nas:/music /mnt/nas nfs4 defaults 0 0\n"
        "  \n");
    ASSERT_EQ(mounts.size(), 3U);
    EXPECT_EQ(mounts[0].point, "/");
    EXPECT_EQ(mounts[1].point, "/media/My Music");
    EXPECT_EQ(mounts[1].type, "vfat");
    EXPECT_EQ(mounts[2].point, "/mnt/nas");
    EXPECT_TRUE(isNetworkType(mounts[2].type));
    EXPECT_FALSE(isNetworkType(mounts[1].type));
}

// A path longer than the system takes in one call still names its file: it is looked for a
// piece at a time, and not marked missing for its length.
TEST(MissingCheck, APathLongerThanTheSystemTakesAtOnceIsFound) {
    const vorlacue::testing::TempTree tree;
    ASSERT_TRUE(tree.ok());
    // Made a folder at a time, as no call takes the whole path.
    std::string deep;
    int folder = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < 40 && folder >= 0; ++level) {
        const std::string name(120, static_cast<char>('a' + level % 26));
        ASSERT_EQ(::mkdirat(folder, name.c_str(), 0700), 0);
        const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
        deep += name + "/";
    }
    ASSERT_GE(folder, 0);
    ::close(::openat(folder, "song.mp3", O_WRONLY | O_CREAT, 0600));
    ::close(folder);
    ASSERT_GT(tree.path(deep).size(), 4096U);
    EntryStore entries;
    entries.push_back(makeEntry(u"", decodeText(tree.path(deep + "song.mp3"))));
    entries.push_back(makeEntry(u"", decodeText(tree.path(deep + "gone.mp3"))));
    MissingCheck check;
    const std::atomic<bool> goOn{false};
    const std::optional<CheckedList> checked = check.check(entries, goOn);
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ(lettersOf(*checked), "PM");
}
