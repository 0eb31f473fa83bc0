#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string_view>

#include <QLineEdit>

#include "../temp_tree.h"
#include "app/main_dlg.h"
#include "base/text/text_codec.h"
#include "file_test_support.h"
#include "toolkit/qt_text.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

using Texts = std::vector<std::u16string>;

const std::string kHeader = "<ASX VERSION=\"3.0\">\n";
const std::string kTrailer = "</ASX>";

std::string record(const std::string& title, const std::string& path) {
    return "<entry>\n<title>" + title + "</title>\n<ref href=\"file://" + path +
           "\" />\n</entry>\n";
}

Texts listOf(CMainDlg& dlg) {
    return itemTexts(*qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST)));
}

void fill(CMainDlg& dlg, const Texts& texts) {
    dlg.m_list.removeAll();
    for (const std::u16string& text : texts) {
        dlg.m_list.append(text);
    }
}

struct Box {
    QString caption, text;
};

// Every message box shown while it lives, answered with OK.
class Boxes {
public:
    Boxes()
        : m_watcher([this](QMessageBox& box) {
              m_seen.push_back({box.windowTitle(), shownText(box)});
          }) {}
    const std::vector<Box>& seen() const { return m_seen; }

private:
    std::vector<Box> m_seen;
    MessageBoxWatcher m_watcher;
};

std::vector<std::string> leftovers(const std::string& folder) {
    std::vector<std::string> temps;
    for (const std::string& name : namesIn(folder)) {
        if (name.find("vorlacue-save") != std::string::npos) {
            temps.push_back(name);
        }
    }
    return temps;
}

}  // namespace

TEST(SaveCommand, RefusesAnEmptyListWithoutAskingForAFile) {
    TestPlugin plugin;
    CMainDlg dlg;
    runModal(dlg, [&] {
        Boxes boxes;
        FileDialogWatcher dialogs;
        clickControl(dlg, IDC_SAVE);
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].caption, QStringLiteral("Error"));
        EXPECT_EQ(boxes.seen()[0].text, QStringLiteral("No items to save!"));
        EXPECT_EQ(plugin.takeLog(), std::vector<std::string>{});
        EXPECT_EQ(dialogs.seen(), 0);
    });
}

// The bytes on the disk are exactly the layout's, foreign scripts and stray bytes included,
// and the file's name is the exact bytes the dialog gave, UTF-8 or not.
TEST(SaveCommand, WritesTheExactBytesUnderTheExactName) {
    const vorlacue::testing::TempTree tree;
    const std::string folder = tree.path("files");
    std::filesystem::create_directory(folder);
    TestPlugin plugin;
    CMainDlg dlg;
    runModal(dlg, [&] {
        fill(dlg, {u"Zebra & <Co>\t/music/z.mp3", u"\u65e5\u672c \u00fc\t/m/\u00fc.wma",
                   u"\t/no title", u"no path\t", u"Latin-1 \xDCE9\t/m/caf\xDCE9.mp3"});
        for (const std::string name : {"list.asx", "caf\xE9 \xFF.asx"}) {
            SCOPED_TRACE(name);
            Boxes boxes;
            plugin.answer(folder + "/" + name);
            clickControl(dlg, IDC_SAVE);
            EXPECT_EQ(readBytes(folder + "/" + name),
                      kHeader + record("Zebra & <Co>", "/music/z.mp3") +
                          record("\xE6\x97\xA5\xE6\x9C\xAC \xC3\xBC", "/m/\xC3\xBC.wma") +
                          record("", "/no title") + record("no path", "") +
                          record("Latin-1 \xE9", "/m/caf\xE9.mp3") + kTrailer);
            EXPECT_EQ(boxes.seen().size(), 0u);
        }
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"caf\xE9 \xFF.asx", "list.asx"}));
        // The list is not changed by saving.
        EXPECT_EQ(dlg.m_list.count(), 5);
        EXPECT_EQ(dlg.m_list.textAt(0), u"Zebra & <Co>\t/music/z.mp3");
    });
}

// Save, Clear, Load: the same entries, now sorted; and a file that a non-UTF-8 name leads to
// loads as well. Files without entries give an empty list and no complaint.
TEST(LoadCommand, LoadsWhatSaveWroteSortedAndEmptyFilesAsEmpty) {
    const vorlacue::testing::TempTree tree;
    const std::string folder = tree.path("files");
    std::filesystem::create_directory(folder);
    TestPlugin plugin;
    CMainDlg dlg;
    runModal(dlg, [&] {
        const Texts entries{u"zz\t/z.mp3", u"Bee\t/b\xDCE9.mp3", u"apple\t/a.mp3", u"Bee\t/a.mp3"};
        fill(dlg, entries);
        Boxes boxes;
        const std::string path = folder + "/round \xE9trip.asx";
        plugin.answer(path);
        clickControl(dlg, IDC_SAVE);
        clickControl(dlg, IDC_CLEAR);
        ASSERT_EQ(dlg.m_list.count(), 0);
        clickControl(dlg, IDC_LOAD);
        EXPECT_EQ(listOf(dlg),
                  (Texts{u"apple\t/a.mp3", u"Bee\t/a.mp3", u"Bee\t/b\xDCE9.mp3", u"zz\t/z.mp3"}));
        EXPECT_EQ(plugin.takeLog(),
                  (std::vector<std::string>{"load", "save", "unload", "load", "open", "unload"}));
        // Load is one step of the history: Undo gives the list back as it was before.
        dlg.m_list.history().undo();
        EXPECT_EQ(dlg.m_list.count(), 0);
        dlg.m_list.history().redo();
        EXPECT_EQ(dlg.m_list.count(), 4);

        // Windows line ends and a last line end change nothing.
        writeBytes(folder + "/crlf.asx", kHeader +
                                             "<entry>\r\n<title>T</title>\r\n"
                                             "<ref href=\"file:///t.mp3\" />\r\n</entry>\r\n"
                                             "</ASX>\r\n");
        plugin.answer(folder + "/crlf.asx");
        clickControl(dlg, IDC_LOAD);
        EXPECT_EQ(listOf(dlg), Texts{u"T\t/t.mp3"});

        for (const std::string& content : {std::string(), kHeader + kTrailer}) {
            writeBytes(folder + "/empty.asx", content);
            plugin.answer(folder + "/empty.asx");
            clickControl(dlg, IDC_LOAD);
            EXPECT_EQ(dlg.m_list.count(), 0);
        }
        EXPECT_EQ(boxes.seen().size(), 0u);
    });
}

// A file that cannot be read leaves the list as it was, selection included, and the user is
// told which file and why.
namespace {

struct LoadFailure {
    std::string path, reason;
};

// Each load fails, keeping the list and its selection, and tells which file and why.
void expectLoadsFail(const std::vector<LoadFailure>& cases) {
    TestPlugin plugin;
    CMainDlg dlg;
    runModal(dlg, [&] {
        fill(dlg, {u"b\t/b", u"a\t/a"});
        dlg.m_list.select(1);
        for (const LoadFailure& c : cases) {
            SCOPED_TRACE(c.path);
            Boxes boxes;
            plugin.answer(c.path);
            clickControl(dlg, IDC_LOAD);
            EXPECT_EQ(listOf(dlg), (Texts{u"b\t/b", u"a\t/a"}));
            EXPECT_EQ(dlg.m_list.currentSelection(), 1);
            ASSERT_EQ(boxes.seen().size(), 1u);
            EXPECT_EQ(boxes.seen()[0].caption, QStringLiteral("Error"));
            EXPECT_EQ(boxes.seen()[0].text,
                      QStringLiteral("Could not load \"%1\".\n%2.")
                          .arg(QString::fromStdString(c.path), QString::fromStdString(c.reason)));
        }
    });
}

}  // namespace

TEST(LoadCommand, AFileThatCannotBeReadLeavesTheList) {
    const vorlacue::testing::TempTree tree;
    const std::string folder = tree.path("files");
    std::filesystem::create_directory(folder);
    ASSERT_EQ(mkfifo((folder + "/fifo.asx").c_str(), 0600), 0);
    std::filesystem::create_directory(folder + "/folder.asx");
    expectLoadsFail({
        {folder + "/missing.asx", "No such file or directory"},
        {folder + "/folder.asx", "It is not a regular file"},
        {folder + "/fifo.asx", "It is not a regular file"},
        // Opens, then fails to read.
        {"/proc/self/mem", "Input/output error"},
    });
}

// A message names the file whole on one line: a long name is not wrapped at its spaces or
// slashes, and a line feed or tab in it shows as its symbol instead of breaking the message.
TEST(LoadCommand, TheMessageShowsThePathWholeOnOneLine) {
    const vorlacue::testing::TempTree tree;
    const std::string folder = tree.path("");
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"folder with spaces/another folder/missing.asx",
         "folder with spaces/another folder/missing.asx"},
        {"two\nlines\tand a tab.asx", "two\u240Alines\u2409and a tab.asx"},
    };
    CMainDlg dlg;
    runModal(dlg, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            QString text;
            int lines = 0;
            MessageBoxWatcher watcher([&](QMessageBox& box) {
                text = shownText(box);
                // The lines the box's text takes on the screen, as laid out for showing.
                auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                ASSERT_NE(label, nullptr);
                box.layout()->activate();
                lines = label->height() / label->fontMetrics().lineSpacing();
            });
            EXPECT_FALSE(
                dlg.loadPlaylistFile(FilePath::fromText(vorlacue::decodeText(folder + c.name))));
            EXPECT_EQ(text.toStdString(),
                      "Could not load \"" + folder + c.shown + "\".\nNo such file or directory.");
            EXPECT_EQ(lines, 2);
        }
    });
}

TEST(LoadCommand, AFileTheUserMayNotReadLeavesTheList) {
    if (!runsAsOrdinaryUser()) {
        return;
    }
    const vorlacue::testing::TempTree tree;
    const std::string secret = tree.path("secret.asx");
    writeBytes(secret, kHeader + record("t", "/p") + kTrailer);
    chmod(secret.c_str(), 0);
    expectLoadsFail({{secret, "Permission denied"}});
}

namespace {

// Makes the situations the save faults need. Mounts happen in a mount namespace of this
// process alone, so they vanish with it; where that is not allowed, a full disk is made
// with a file size limit instead and a read-only folder with permission bits, which bind
// everybody but root.
class FaultMaker {
public:
    FaultMaker() {
        m_canMount = unshare(CLONE_NEWNS) == 0 &&
                     mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FaultMaker() {
        for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it) {
            (*it)();
        }
    }

    // A folder where no more bytes fit: a small file system of its own, or, for files made
    // by this process, a file size limit of room bytes.
    bool makeFull(const std::string& folder, bool mountIt, std::size_t room) {
        if (mountIt) {
            if (!m_canMount) {
                return false;
            }
            const std::string options = "size=" + std::to_string(64 * 1024);
            if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
                return false;
            }
            m_undo.push_back([folder] { umount2(folder.c_str(), MNT_DETACH); });
            m_filler = folder + "/filler";
            return true;
        }
        m_sizeLimit = std::max<std::size_t>(room, 1);
        return true;
    }
    // Called once the old file is in place.
    void fillUp() {
        if (!m_filler.empty()) {
            const int fd = open(m_filler.c_str(), O_WRONLY | O_CREAT, 0600);
            const std::string block(4096, 'f');
            while (write(fd, block.data(), block.size()) > 0) {
            }
            close(fd);
        }
        if (m_sizeLimit > 0) {
            getrlimit(RLIMIT_FSIZE, &m_oldLimit);
            rlimit limit = m_oldLimit;
            limit.rlim_cur = m_sizeLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
            m_undo.push_back([this] { setrlimit(RLIMIT_FSIZE, &m_oldLimit); });
        }
    }
    const std::string& filler() const { return m_filler; }

    bool makeReadOnly(const std::string& folder, std::string& skip) {
        if (m_canMount) {
            if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                      nullptr) == 0) {
                m_undo.push_back([folder] { umount2(folder.c_str(), MNT_DETACH); });
                return true;
            }
        }
        if (geteuid() != 0) {
            chmod(folder.c_str(), 0555);
            m_undo.push_back([folder] { chmod(folder.c_str(), 0755); });
            return true;
        }
        skip = "root may write any folder, and mounting is not allowed here";
        return false;
    }

private:
    bool m_canMount = false;
    std::string m_filler;
    std::size_t m_sizeLimit = 0;
    rlimit m_oldLimit{};
    std::vector<std::function<void()>> m_undo;
};

}  // namespace

namespace {

// A case only an ordinary user meets: root may write any file.
constexpr std::string_view kNotWritable = "a file the user may not write";

// Each way a save can go wrong: the old file stays byte for byte (or the whole new one is in
// place), no temporary file is left, and the user is told. The cases that need an ordinary
// user run apart from the others, which need root where the test mounts file systems.
void checkSaves(bool ordinaryUserCases) {
    const std::string oldBytes = kHeader + record("old", "/old.mp3") + kTrailer;
    Texts big;
    for (int i = 0; i < 2000; ++i) {
        big.push_back(u"A title long enough to fill the disk quickly " +
                      std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u"\t/music/" +
                      std::u16string(40, u'p') + u".mp3");
    }
    const Texts small{u"new\t/new.mp3"};
    const std::string smallBytes = kHeader + record("new", "/new.mp3") + kTrailer;

    enum class Outcome { Kept, Replaced };
    struct Case {
        const char* name;
        const Texts* entries;
        Outcome outcome;
        const char* reason;  // in the message, for a failure
        // Makes the situation in the folder; returns the name to save under, "" to skip.
        std::function<std::string(const std::string&, FaultMaker&, std::string&)> setUp;
        // Extra checks afterwards.
        std::function<void(const std::string&)> check = {};
        // Names of the case's own that look like a temporary file.
        std::vector<std::string> planted = {};
    };
    const auto oldFileIn = [&](const std::string& folder) {
        writeBytes(folder + "/list.asx", oldBytes);
        return folder + "/list.asx";
    };
    const auto fullDisk = [&](bool mountIt, std::size_t room) {
        return
            [&, mountIt, room](const std::string& folder, FaultMaker& faults, std::string& skip) {
                if (!faults.makeFull(folder, mountIt, room)) {
                    skip = "cannot mount a small file system here";
                    return std::string();
                }
                const std::string path = oldFileIn(folder);
                faults.fillUp();
                return path;
            };
    };
    const Case cases[] = {
        {"a full disk, more than one write buffer", &big, Outcome::Kept, "No space left",
         fullDisk(true, 0)},
        {"a full disk, a playlist that fits one write buffer", &small, Outcome::Kept,
         "No space left", fullDisk(true, 0)},
        {"a file size limit, more than one write buffer", &big, Outcome::Kept, "File too large",
         fullDisk(false, 4096)},
        {"a file size limit, a playlist that fits one write buffer", &small, Outcome::Kept,
         "File too large", fullDisk(false, smallBytes.size() / 2)},
        // Replaced in place, as the rename would cut it from its second name: the old bytes
        // go back into the file from the backup, and the backup goes.
        {"a file size limit, a file with a second name", &big, Outcome::Kept, "File too large",
         [&](const std::string& folder, FaultMaker& faults, std::string&) {
             const std::string path = oldFileIn(folder);
             std::filesystem::create_hard_link(path, folder + "/second.asx");
             faults.makeFull(folder, false, 4096);
             faults.fillUp();
             return path;
         },
         [&](const std::string& folder) {
             EXPECT_EQ(readBytes(folder + "/second.asx"), oldBytes);
             EXPECT_EQ(std::filesystem::hard_link_count(folder + "/list.asx"), 2u);
         }},
        {"a folder that cannot be written", &small, Outcome::Kept, nullptr,
         [&](const std::string& folder, FaultMaker& faults, std::string& skip) {
             const std::string path = oldFileIn(folder);
             return faults.makeReadOnly(folder, skip) ? path : std::string();
         }},
        {"a device", &small, Outcome::Kept, "It is not a regular file",
         [](const std::string&, FaultMaker&, std::string&) { return std::string("/dev/null"); },
         [](const std::string&) { EXPECT_EQ(leftovers("/dev"), std::vector<std::string>{}); }},
        {"a link to a device", &small, Outcome::Kept, "It is not a regular file",
         [](const std::string& folder, FaultMaker&, std::string&) {
             std::filesystem::create_symlink("/dev/null", folder + "/list.asx");
             return folder + "/list.asx";
         },
         [](const std::string& folder) {
             EXPECT_EQ(std::filesystem::read_symlink(folder + "/list.asx"), "/dev/null");
         }},
        {"a folder", &small, Outcome::Kept, "It is not a regular file",
         [](const std::string& folder, FaultMaker&, std::string&) {
             std::filesystem::create_directory(folder + "/list.asx");
             return folder + "/list.asx";
         }},
        {"a symbolic link to a playlist", &small, Outcome::Replaced, nullptr,
         [&](const std::string& folder, FaultMaker&, std::string&) {
             std::filesystem::create_directory(folder + "/real");
             writeBytes(folder + "/real/list.asx", oldBytes);
             std::filesystem::create_symlink("real/list.asx", folder + "/link.asx");
             return folder + "/link.asx";
         },
         [&](const std::string& folder) {
             EXPECT_EQ(std::filesystem::read_symlink(folder + "/link.asx"), "real/list.asx");
             EXPECT_EQ(readBytes(folder + "/real/list.asx"), smallBytes);
             EXPECT_EQ(namesIn(folder + "/real"), std::vector<std::string>{"list.asx"});
         }},
        {"a dangling symbolic link", &small, Outcome::Replaced, nullptr,
         [&](const std::string& folder, FaultMaker&, std::string&) {
             std::filesystem::create_symlink("new.asx", folder + "/link.asx");
             return folder + "/link.asx";
         },
         [&](const std::string& folder) {
             EXPECT_EQ(std::filesystem::read_symlink(folder + "/link.asx"), "new.asx");
             EXPECT_EQ(readBytes(folder + "/new.asx"), smallBytes);
         }},
        {"a file with mode 0640", &small, Outcome::Replaced, nullptr,
         [&](const std::string& folder, FaultMaker&, std::string&) {
             const std::string path = oldFileIn(folder);
             chmod(path.c_str(), 0640);
             return path;
         },
         [&](const std::string& folder) {
             struct stat st {};
             ASSERT_EQ(stat((folder + "/list.asx").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0640u);
         }},
        {kNotWritable.data(), &small, Outcome::Kept, "Permission denied",
         [&](const std::string& folder, FaultMaker&, std::string&) {
             const std::string path = oldFileIn(folder);
             chmod(path.c_str(), 0444);
             return path;
         }},
        {"a name as long as the file system allows", &small, Outcome::Replaced, nullptr,
         [](const std::string& folder, FaultMaker&, std::string&) {
             return folder + "/" + std::string(251, 'n') + ".asx";
         }},
        // Not this save's own, so it may be another's, still being written: it stays.
        {"a file under a name a temporary file could have",
         &small,
         Outcome::Replaced,
         nullptr,
         [&](const std::string& folder, FaultMaker&, std::string&) {
             writeBytes(folder + "/.list.asx.vorlacue-save", "half a pla");
             return oldFileIn(folder);
         },
         [](const std::string& folder) {
             EXPECT_EQ(readBytes(folder + "/.list.asx.vorlacue-save"), "half a pla");
         },
         {".list.asx.vorlacue-save"}},
    };

    std::string skipped;
    for (const Case& c : cases) {
        if ((c.name == kNotWritable) != ordinaryUserCases) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const vorlacue::testing::TempTree tree;
        const std::string folder = tree.path("target");
        std::filesystem::create_directory(folder);
        std::string skip;
        std::string path;
        {
            FaultMaker faults;
            path = c.setUp(folder, faults, skip);
            if (path.empty()) {
                skipped += std::string("\n") + c.name + ": " + skip;
                continue;
            }
            CMainDlg dlg;
            runModal(dlg, [&] {
                fill(dlg, *c.entries);
                Boxes boxes;
                const bool saved = dlg.savePlaylistFile(FilePath::fromBytes(path));
                EXPECT_EQ(saved, c.outcome == Outcome::Replaced);
                EXPECT_EQ(boxes.seen().size(), saved ? 0u : 1u);
                if (!saved && !boxes.seen().empty()) {
                    EXPECT_EQ(boxes.seen()[0].caption, QStringLiteral("Error"));
                    const QString text = boxes.seen()[0].text;
                    EXPECT_TRUE(text.startsWith(QStringLiteral("Could not save \"%1\".\n")
                                                    .arg(QString::fromStdString(path))))
                        << text.toStdString();
                    if (c.reason != nullptr) {
                        EXPECT_TRUE(text.contains(QLatin1String(c.reason))) << text.toStdString();
                    }
                }
            });
            EXPECT_EQ(leftovers(folder), c.planted);
            if (!faults.filler().empty()) {
                std::remove(faults.filler().c_str());
            }
            if (c.outcome == Outcome::Kept && path.rfind(folder, 0) == 0 &&
                std::filesystem::is_regular_file(path)) {
                EXPECT_EQ(readBytes(path), oldBytes);
            }
            if (c.outcome == Outcome::Replaced && std::filesystem::is_regular_file(path)) {
                EXPECT_EQ(readBytes(path), smallBytes);
            }
        }
        if (c.check) {
            c.check(folder);
        }
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << "these cases could not be made here:" << skipped;
    }
}

}  // namespace

// A file that another process keeps locked: the window goes on answering while it waits, with
// the wait cursor, then the box with the busy one; a close meanwhile waits for the save to end,
// and Cancel leaves the file as it was.
TEST(SaveCommand, ALockedFileLeavesTheWindowAnsweringAndACloseWaitsForTheSave) {
    const vorlacue::testing::TempTree tree;
    const std::string path = tree.path("locked.asx");
    const std::string old = kHeader + record("old", "/old.mp3") + kTrailer;
    writeBytes(path, old);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd >= 0 && flock(fd, LOCK_SH) == 0) {
            (void)!write(ready[1], "1", 1);
            for (;;) {
                pause();
            }
        }
        _exit(1);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);

    CMainDlg dlg;
    const int result = runModal(dlg, [&] {
        fill(dlg, {u"new\t/new.mp3"});
        dlg.m_list.markUnmodified();
        int cursorWhileWaiting = -1;
        int cursorWithTheBox = -1;
        bool openAfterClose = false;
        const auto cursor = [] {
            const QCursor* shown = QApplication::overrideCursor();
            return shown != nullptr ? static_cast<int>(shown->shape()) : -1;
        };
        MessageBoxWatcher boxes([&](QMessageBox& box) {
            cursorWithTheBox = cursor();
            dlg.close();
            openAfterClose = dlg.isVisible();
            if (QAbstractButton* cancel = box.button(QMessageBox::Cancel)) {
                cancel->click();
            }
        });
        // Runs only if the window's thread still handles events while the save waits.
        QTimer::singleShot(0, &dlg, [&] { cursorWhileWaiting = cursor(); });
        EXPECT_FALSE(dlg.savePlaylistFile(FilePath::fromBytes(path)));
        EXPECT_EQ(boxes.seen(), 1);
        EXPECT_EQ(cursorWhileWaiting, Qt::WaitCursor);
        EXPECT_EQ(cursorWithTheBox, Qt::BusyCursor);
        EXPECT_TRUE(openAfterClose);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(readBytes(path), old);
        QTRY_VERIFY(!dlg.isVisible());
    });
    EXPECT_EQ(result, IDOK);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
}

TEST(SaveCommand, NeverLeavesADamagedFile) {
    checkSaves(false);
}

TEST(SaveCommand, NeverLeavesADamagedFileAsAnOrdinaryUser) {
    if (runsAsOrdinaryUser()) {
        checkSaves(true);
    }
}

// Browse fills Title and Path from the chosen file, replacing what was typed, and the next
// Browse starts in its folder; a file in the root leaves no folder to start in.
TEST(BrowseCommand, FillsTheFieldsAndRemembersTheFolder) {
    struct Case {
        std::string chosen;
        QString title, folder;
    };
    const Case cases[] = {
        {"/Storage Card/Music/Song.mp3", QStringLiteral("Song"),
         QStringLiteral("/Storage Card/Music")},
        {"/music/Live.at.Home.mp3", QStringLiteral("Live.at.Home"), QStringLiteral("/music")},
        {"/music/README", QString(), QStringLiteral("/music")},
        {"/My.Music/Track", QString(), QStringLiteral("/My.Music")},
        {"/a.wma", QStringLiteral("a"), QString()},
        {"/music/.wma", QString(), QStringLiteral("/music")},
        {"/caf\xE9/\xFFsong.mp3", QString::fromUtf16(u"\xDCFFsong"),
         QString::fromUtf16(u"/caf\xDCE9")},
    };
    TestPlugin plugin;
    CMainDlg dlg;
    runModal(dlg, [&] {
        std::u16string expectedStart;  // the first Browse starts in an empty folder text
        for (const Case& c : cases) {
            SCOPED_TRACE(c.chosen);
            typeInto(dlg, IDC_TITLE, QStringLiteral("typed"));
            typeInto(dlg, IDC_PATH, QStringLiteral("/typed"));
            plugin.answer(c.chosen);
            clickControl(dlg, IDC_BROWSE);
            EXPECT_EQ(unitsOf(plugin.request()["lpstrInitialDir"]), expectedStart);
            auto* title = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_TITLE));
            auto* path = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_PATH));
            EXPECT_EQ(title->text(), c.title);
            EXPECT_EQ(path->text().toStdU16String(), vorlacue::decodeText(c.chosen));
            EXPECT_EQ(toQString(dlg.m_lastFolder.text()), c.folder);
            EXPECT_EQ(dlg.m_lastFolder.bytes(), c.chosen.substr(0, c.chosen.rfind('/')));
            expectedStart = c.folder.toStdU16String();
        }
        EXPECT_EQ(dlg.m_list.count(), 0);
    });
}
