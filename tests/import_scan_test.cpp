#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/text/text_codec.h"
#include "base/threads/work_split.h"
#include "child_wait.h"
#include "import/scan/folder_scan.h"
#include "list_reference.h"
#include "list_texts.h"
#include "playlist/entry.h"
#include "playlist/memory_list.h"
#include "temp_tree.h"
#include "tests/reference/asx_reference.h"

namespace vorlacue {
namespace {

using testing::TempTree;

// The scan of a folder of the tree, and the entries expected, written relative to the tree:
// "title\tpath" with the tree's root put in front of path.
struct Scanned {
    Texts got;
    Texts expected;
};

Scanned scan(const TempTree& tree, const std::string& folder, bool recurse,
             const std::vector<std::string>& expected) {
    Scanned s;
    s.got = textsOf(scanFolder(FilePath::fromBytes(tree.path(folder)), recurse));
    for (const std::string& e : expected) {
        const std::size_t tab = e.find('\t');
        s.expected.push_back(decodeText(e.substr(0, tab + 1) + tree.root() + e.substr(tab + 1)));
    }
    return s;
}

TEST(FolderScan, BreadthFirstInNaturalOrderEveryFileWhateverItsType) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    for (const char* folder : {"Top/Mid/Low", "Top/Disc 10/Inner", "Top/Disc 2", "Empty"}) {
        ASSERT_TRUE(tree.folder(folder));
    }
    for (const char* file :
         {"Top/song1.mp3", "Top/Mid/song2.mp3", "Top/Mid/Low/song3.mp3", "Top/Track 10.wma",
          "Top/Track 2.wma", "Top/README", "Top/.mp3", "Top/cover.jpg", "Top/notes.txt",
          "Top/Disc 10/a.mp3", "Top/Disc 10/Inner/deep.mp3", "Top/Disc 2/b.mp3"}) {
        ASSERT_TRUE(tree.file(file));
    }
    struct Case {
        const char* name;
        std::string folder;
        bool recurse;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"recursive: the folder's own files, then each level below, subfolders in order",
         "Top/",
         true,
         {"\tTop/.mp3", "cover\tTop/cover.jpg", "notes\tTop/notes.txt", "\tTop/README",
          "song1\tTop/song1.mp3", "Track 2\tTop/Track 2.wma", "Track 10\tTop/Track 10.wma",
          "b\tTop/Disc 2/b.mp3", "a\tTop/Disc 10/a.mp3", "song2\tTop/Mid/song2.mp3",
          "deep\tTop/Disc 10/Inner/deep.mp3", "song3\tTop/Mid/Low/song3.mp3"}},
        {"without recursion only the folder's own files",
         "Top/",
         false,
         {"\tTop/.mp3", "cover\tTop/cover.jpg", "notes\tTop/notes.txt", "\tTop/README",
          "song1\tTop/song1.mp3", "Track 2\tTop/Track 2.wma", "Track 10\tTop/Track 10.wma"}},
        {"the example: song1, song2, song3",
         "Top/Mid/",
         true,
         {"song2\tTop/Mid/song2.mp3", "song3\tTop/Mid/Low/song3.mp3"}},
        {"an empty folder adds nothing", "Empty/", true, {}},
        {"a folder that is gone adds nothing", "Gone/", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Scanned s = scan(tree, c.folder, c.recurse, c.expected);
        EXPECT_EQ(s.got, s.expected);
    }
}

TEST(FolderScan, LinksAreWhatTheyPointToAndEachFolderIsReadOnce) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.folder("Top/A/Sub"));
    ASSERT_TRUE(tree.file("Top/A/x.mp3"));
    ASSERT_TRUE(tree.file("Top/A/Sub/y.mp3"));
    ASSERT_TRUE(tree.link("..", "Top/A/Sub/Up"));  // a loop back to A
    ASSERT_TRUE(tree.link("../..", "Top/A/Sub/Top again"));
    ASSERT_TRUE(tree.link("A", "Top/B"));  // A reached a second way
    ASSERT_TRUE(tree.link("A/x.mp3", "Top/Linked.mp3"));
    ASSERT_TRUE(tree.link("nowhere.mp3", "Top/Dangling.mp3"));

    const Scanned s = scan(tree, "Top/", true,
                           {"Dangling\tTop/Dangling.mp3", "Linked\tTop/Linked.mp3",
                            "x\tTop/A/x.mp3", "y\tTop/A/Sub/y.mp3"});
    EXPECT_EQ(s.got, s.expected);

    // Top, A and Sub are read; B, Up and Top again lead to folders read already.
    FolderScan stepped(FilePath::fromBytes(tree.path("Top/")), true);
    while (stepped.step()) {
    }
    EXPECT_EQ(stepped.foldersRead(), 3u);
    EXPECT_EQ(stepped.unreadableFolders(), 0u);
    EXPECT_EQ(stepped.filesFound(), 4u);
}

// Folders are read by several threads, a batch at a time; what they add must not depend on
// how many there are. The tree has more folders than one batch takes, and links that lead
// back and sideways across batches.
TEST(FolderScan, TheSameEntriesInTheSameOrderWhateverTheNumberOfThreads) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    for (int a = 0; a < 30; ++a) {
        for (int b = 0; b < 25; ++b) {
            const std::string folder =
                "Root/Artist " + std::to_string(a) + "/Album " + std::to_string(b);
            ASSERT_TRUE(tree.folder(folder));
            ASSERT_TRUE(tree.file(folder + "/" + std::to_string(25 - b) + " Track.mp3"));
        }
        ASSERT_TRUE(tree.link("../Artist " + std::to_string((a * 7) % 30),
                              "Root/Artist " + std::to_string(a) + "/See also"));
    }
    ASSERT_TRUE(tree.link("Artist 3/Album 4", "Root/Favourite"));
    ASSERT_TRUE(tree.link(tree.path("Root"), "Root/Artist 9/Album 9/Everything"));
    ASSERT_TRUE(tree.link("Nowhere", "Root/Artist 1/Gone"));

    const FilePath root = FilePath::fromBytes(tree.path("Root/"));
    const Texts one = textsOf(scanFolder(root, true, 1));
    EXPECT_EQ(one.size(), 30u * 25u + 1);  // the dangling link is a file
    for (unsigned threads : {2u, 3u, 8u, 0u}) {
        EXPECT_EQ(textsOf(scanFolder(root, true, threads)), one) << threads << " threads";
    }
}

// The scan as a user without special rights: run in a child process that gives up root,
// where the tests run as root (for whom permission bits stop nothing).
struct Outcome {
    std::size_t unreadable = 0;
    Texts entries;
};

Outcome scanAsUser(const FilePath& folder) {
    if (::geteuid() != 0) {
        FolderScan scan(folder, true);
        while (scan.step()) {
        }
        return {scan.unreadableFolders(), textsOf(scan.takeEntries())};
    }
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
            ::_exit(2);
        }
        FolderScan scan(folder, true);
        while (scan.step()) {
        }
        std::string out = std::to_string(scan.unreadableFolders()) + '\n';
        const EntryStore found = scan.takeEntries();
        for (std::size_t i = 0; i < found.size(); ++i) {
            out += encodeText(found.at(i)) + '\n';
        }
        const bool written =
            ::write(pipeFds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(pipeFds[1]);
    std::string in;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        in.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the scan as an unprivileged user failed: " << status;
        return {};
    }
    Outcome outcome;
    std::size_t line = in.find('\n');
    outcome.unreadable = std::stoul(in.substr(0, line));
    for (std::size_t next; (next = in.find('\n', line + 1)) != std::string::npos; line = next) {
        outcome.entries.push_back(decodeText(in.substr(line + 1, next - line - 1)));
    }
    return outcome;
}

TEST(FolderScan, AnUnreadableFolderContributesNothing) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.folder("Top/Locked/Below"));
    ASSERT_TRUE(tree.folder("Top/Open"));
    ASSERT_TRUE(tree.file("Top/Locked/hidden.mp3"));
    ASSERT_TRUE(tree.file("Top/Locked/Below/deeper.mp3"));
    ASSERT_TRUE(tree.file("Top/Open/seen.mp3"));
    // Readable by all but the one folder; the child that gives up root must get in.
    for (const char* folder : {"", "Top", "Top/Open", "Top/Locked/Below"}) {
        ASSERT_EQ(::chmod(tree.path(folder).c_str(), 0755), 0);
    }
    ASSERT_EQ(::chmod(tree.path("Top/Locked").c_str(), 0), 0);

    const Outcome outcome = scanAsUser(FilePath::fromBytes(tree.path("Top/")));
    EXPECT_EQ(outcome.entries, Texts{decodeText("seen\t" + tree.path("Top/Open/seen.mp3"))});
    EXPECT_EQ(outcome.unreadable, 1u);
}

// An ordinary user whose processes may hold three threads in all. The scan and the sort ask
// for more than that; they get fewer, and end with the same result as on one thread.
TEST(FolderScan, ARefusedThreadLeavesScanAndSortToTheOthers) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || ::geteuid() != 0) {
        GTEST_SKIP() << "needs root and the user nobody";
    }
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    for (int a = 0; a < 40; ++a) {
        for (int b = 0; b < 5; ++b) {
            const std::string folder = "A" + std::to_string(a) + "/B" + std::to_string(b);
            ASSERT_TRUE(tree.folder(folder));
            ASSERT_TRUE(tree.file(folder + "/t" + std::to_string(b) + ".mp3"));
        }
    }
    const FilePath root = FilePath::fromBytes(tree.root());
    const Texts scanned = textsOf(scanFolder(root, true, 1));
    ASSERT_EQ(scanned.size(), 200u);
    std::mt19937 random(5);
    const Texts unsorted = randomEntries(random, 100000);
    Texts sorted = unsorted;
    std::stable_sort(sorted.begin(), sorted.end(), entryLess);

    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit few{3, 3};
        if (::setrlimit(RLIMIT_NPROC, &few) != 0 || ::setgroups(0, nullptr) != 0 ||
            ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
            ::_exit(10);
        }
        if (WorkSplit(kMostThreads).threads() >= kMostThreads) {
            ::_exit(11);  // the limit refused nothing, so nothing was tried
        }
        if (textsOf(scanFolder(root, true, kMostThreads)) != scanned) {
            ::_exit(12);
        }
        EntryStore store = storeOf(unsorted);
        store.sortStable();
        ::_exit(textsOf(store) == sorted ? 0 : 13);
    }
    ASSERT_GT(child, 0);
    const std::optional<int> status = testing::waitForChild(child, std::chrono::seconds(120));
    ASSERT_TRUE(status) << "no end within 120 s";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// A name that is not UTF-8 goes through the playlist file and back as the same bytes, so the
// loaded entry still opens the file.
TEST(FolderScan, NamesThatAreNotUtf8SurviveSaveAndLoad) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    const std::string folder = "M\xfcsik";              // Latin-1
    const std::string file = "\x93Quote\x94 \xc3.mp3";  // Windows-1252, a cut UTF-8 sequence
    ASSERT_TRUE(tree.folder(folder));
    ASSERT_TRUE(tree.file(folder + "/" + file));

    MemoryList list;
    list.append(scanFolder(FilePath::fromBytes(tree.root()), true).at(0));
    ASSERT_EQ(list.count(), 1);
    FileBytes saved;
    writePlaylist(list, saved);
    MemoryList loaded;
    readPlaylist(decodeText(std::string_view(saved.data(), saved.size())), loaded);
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(loaded.textAt(0), list.textAt(0));

    const std::string path = encodeText(splitEntry(loaded.textAt(0)).path);
    EXPECT_EQ(path, tree.path(folder + "/" + file));
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    ::close(fd);
}

}  // namespace
}  // namespace vorlacue
