// A list closed unsaved comes back at the next start: each window here is the next run, with
// the state folder the test's main gave the whole run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUndoStack>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/list_history.h"
#include "app/main_dlg.h"
#include "playlist/formats/recovery.h"
#include "temp_tree.h"
#include "toolkit/qt_text.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

using Texts = std::vector<std::u16string>;
namespace fs = std::filesystem;

fs::path stateFolder() {
    // Reads the variable on each call, so the folder follows a change made by a test. With the
    // variable empty the path would be the relative "vorlacue", and the fixture deletes this
    // folder whole, so it has to be set first.
    return fs::path(qgetenv("XDG_STATE_HOME").toStdString()) / "vorlacue";
}

// The windows' recovery files in the state folder, by name.
std::vector<std::string> windowFiles() {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(stateFolder(), error)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("window-", 0) == 0 && name.find('.') == std::string::npos) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string bytesOf(const fs::path& path) {
    // A file that cannot be opened gives an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The list's entries themselves: the view shortens a long one for display.
Texts entriesOf(const CMainDlg& dlg) {
    Texts texts;
    for (int i = 0; i < dlg.m_list.count(); ++i) {
        texts.emplace_back(dlg.m_list.textAt(i));
    }
    return texts;
}

QAbstractItemView& listView(CMainDlg& dlg) {
    // Works only once the dialog has its controls: a missing or different control would make the
    // cast null.
    return *qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
}

void pressKey(CMainDlg& dlg, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // Shortcuts such as Ctrl+Z need an active window. If activation fails, the assert leaves only
    // this helper and no key is sent.
    if (!dlg.isActiveWindow()) {
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }
    QTest::keyClick(&listView(dlg), key, modifiers);
}

// Entries an ASX file would not give back as they were.
const Texts& hardEntries() {
    // In turn: XML markup and a quote, an empty title with an empty path, texts that look like
    // file addresses, unpaired surrogate halves that are not valid UTF-16, characters beyond ASCII
    // with one outside the 16-bit range, and an entry of 40006 code units (40000 + 6).
    static const Texts texts = {
        u"Tom & Jerry <live></title></entry>\t/music/a\"b</entry>.mp3",
        u"\t",
        u"file://x\tfile:///y",
        u"lone \xD800 half\t/bytes \xDC80\xDCFF",
        u"\u4E2D\u6587 \U0001F3B5\t/\u00E9t\u00E9.wav",
        std::u16string(40000, u't') + u"\t/long",
    };
    return texts;
}

// A run that changes the list and closes through the caption's button, as the user does.
void closeWith(const Texts& texts) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        dlg.restoreUnsavedList();
        {
            // The step covers the removal and the appends, and its block ends before close(), so
            // the list is complete and the step finished when the window decides whether something
            // is unsaved.
            ListStep step(dlg.m_list, QStringLiteral("Add"));
            dlg.m_list.removeAll();
            for (const std::u16string& text : texts) {
                dlg.m_list.append(text);
            }
        }
        dlg.close();
        EXPECT_FALSE(dlg.isVisible());
    });
}

class Recovery : public ::testing::Test {
protected:
    // Done before and after, so no test sees another's recovery file; a folder that is not there
    // is no error to remove_all.
    void SetUp() override { fs::remove_all(stateFolder()); }
    void TearDown() override { fs::remove_all(stateFolder()); }
};

TEST_F(Recovery, AListClosedUnsavedComesBackAtTheNextStartAsOneStep) {
    CMainDlg first;
    runModal(first, [&] {
        first.restoreUnsavedList();
        EXPECT_EQ(first.m_list.count(), 0);
        {
            ListStep step(first.m_list, QStringLiteral("Add"));
            for (const std::u16string& text : hardEntries()) {
                first.m_list.append(text);
            }
        }
        first.close();
        EXPECT_FALSE(first.isVisible());
    });
    const std::vector<std::string> kept = windowFiles();
    ASSERT_EQ(kept.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(stateFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((stateFolder() / kept[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    CMainDlg next;
    runModal(next, [&] {
        // Said once, without a box, in the line below the list.
        MessageBoxWatcher boxes;
        next.restoreUnsavedList();
        EXPECT_EQ(boxes.seen(), 0);
        auto* status = qobject_cast<QLabel*>(next.GetDlgItem(IDC_STATUS));
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->isVisible());
        EXPECT_TRUE(status->text().contains(QStringLiteral("came back")))
            << status->text().toStdString();
        EXPECT_LT(next.GetDlgItem(IDC_LIST)->geometry().bottom(), status->geometry().top());
        EXPECT_TRUE(entriesOf(next) == hardEntries());
        EXPECT_EQ(next.m_list.history().count(), 1);
        // Restored, not yet saved: this window keeps it now, and the one it came from goes.
        QTRY_VERIFY(windowFiles().size() == 1 && windowFiles() != kept);
        pressKey(next, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(next.m_list.count(), 0);
        // The line goes with the next change.
        EXPECT_FALSE(status->isVisible());
        pressKey(next, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(entriesOf(next) == hardEntries());
    });
}

// Whatever leaves the list as it was last saved or loaded, or as it started, leaves no
// recovery file behind.
TEST_F(Recovery, SaveOrAClosingWithNothingUnsavedRemovesTheFile) {
    const vorlacue::testing::TempTree tree;
    ASSERT_TRUE(tree.ok());
    const QString playlist = QString::fromStdString(tree.path("saved.asx"));
    const struct Case {
        const char* name;
        std::function<void(CMainDlg&)> then;
        bool kept;
    } cases[] = {
        {"saved",
         [&](CMainDlg& dlg) {
             EXPECT_TRUE(dlg.savePlaylistFile(FilePath::fromText(toU16View(playlist))));
         },
         false},
        {"the restore taken back",
         [](CMainDlg& dlg) { pressKey(dlg, Qt::Key_Z, Qt::ControlModifier); }, false},
        {"loaded",
         [&](CMainDlg& dlg) {
             EXPECT_TRUE(dlg.loadPlaylistFile(FilePath::fromText(toU16View(playlist))));
         },
         false},
        {"saved, then changed",
         [&](CMainDlg& dlg) {
             EXPECT_TRUE(dlg.savePlaylistFile(FilePath::fromText(toU16View(playlist))));
             ListStep step(dlg.m_list, QStringLiteral("Delete"));
             dlg.m_list.deleteAt(0);
         },
         true},
        {"saved, changed, and the change taken back",
         [&](CMainDlg& dlg) {
             EXPECT_TRUE(dlg.savePlaylistFile(FilePath::fromText(toU16View(playlist))));
             {
                 ListStep step(dlg.m_list, QStringLiteral("Delete"));
                 dlg.m_list.deleteAt(0);
             }
             pressKey(dlg, Qt::Key_Z, Qt::ControlModifier);
         },
         false},
        {"nothing done", [](CMainDlg&) {}, true},
    };
    {
        CMainDlg dlg;
        runModal(dlg, [&] {
            dlg.m_list.append(u"on disk\t/on/disk.mp3");
            EXPECT_TRUE(dlg.savePlaylistFile(FilePath::fromText(toU16View(playlist))));
        });
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(stateFolder());
        closeWith({u"a\t/a.mp3", u"b\t/b.mp3"});
        ASSERT_EQ(windowFiles().size(), 1u);
        CMainDlg dlg;
        runModal(dlg, [&] {
            MessageBoxWatcher boxes;
            dlg.restoreUnsavedList();
            ASSERT_EQ(dlg.m_list.count(), 2);
            c.then(dlg);
            if (c.name == std::string("saved")) {
                // Saved, this window's recovery goes, and so does the one it came from.
                QTRY_VERIFY(windowFiles().empty());
            }
            dlg.close();
            EXPECT_FALSE(dlg.isVisible());
        });
        EXPECT_EQ(windowFiles().size(), c.kept ? 1u : 0u);
        if (c.kept) {
            // What is kept is this window's list, once.
            CMainDlg next;
            runModal(next, [&] {
                MessageBoxWatcher boxes;
                next.restoreUnsavedList();
                EXPECT_EQ(next.m_list.count(), c.name == std::string("nothing done") ? 2 : 1);
            });
        }
    }
}

// A run that opens a file leaves the recovery of a window that is gone for the next start
// without one, and keeps its own unsaved list beside it.
TEST_F(Recovery, AStartWithAFileLeavesAnEarlierRunsRecoveryAlone) {
    const vorlacue::testing::TempTree tree;
    ASSERT_TRUE(tree.ok());
    const std::string playlist = tree.path("p.asx");
    std::ofstream(playlist) << "<ASX VERSION=\"3.0\">\n<entry>\n<title>x</title>\n"
                               "<ref href=\"file:///x.mp3\" />\n</entry>\n</ASX>\n";
    closeWith({u"earlier\t/earlier.mp3"});
    const std::vector<std::string> earlierName = windowFiles();
    ASSERT_EQ(earlierName.size(), 1u);
    const std::string earlier = bytesOf(stateFolder() / earlierName[0]);
    for (const bool changed : {false, true}) {
        CMainDlg dlg;
        runModal(dlg, [&] {
            EXPECT_TRUE(dlg.loadPlaylistFile(FilePath::fromBytes(playlist)));
            if (changed) {
                ListStep step(dlg.m_list, QStringLiteral("Add"));
                dlg.m_list.append(u"mine\t/mine.mp3");
            }
            dlg.close();
        });
        EXPECT_EQ(bytesOf(stateFolder() / earlierName[0]), earlier);
        EXPECT_EQ(windowFiles().size(), changed ? 2u : 1u);
    }
    CMainDlg next;
    runModal(next, [&] {
        MessageBoxWatcher boxes;
        next.restoreUnsavedList();
        EXPECT_EQ(boxes.seen(), 0);
        const QString text = qobject_cast<QLabel*>(next.GetDlgItem(IDC_STATUS))->text();
        EXPECT_TRUE(text.contains(QStringLiteral("2 lists"))) << text.toStdString();
        // The oldest first, each one step.
        EXPECT_EQ(entriesOf(next),
                  (Texts{u"earlier\t/earlier.mp3", u"x\t/x.mp3", u"mine\t/mine.mp3"}));
        EXPECT_EQ(next.m_list.history().count(), 2);
    });
}

// The single recovery file of the versions before windows kept their own comes back once,
// as a window's would: after that it is the new window's to keep.
TEST_F(Recovery, TheFileOfEarlierVersionsComesBackOnce) {
    fs::create_directories(stateFolder());
    fs::permissions(stateFolder(), fs::perms::owner_all);
    // Version 1: the list, with no size and no check over its header.
    std::string first = std::string("vorlacue recovery\n") + std::string("\x01\x00\x00\x00", 4) +
                        std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8) +
                        std::string("\x02\x00\x00\x00\x00\x00\x00\x00", 8) +
                        std::string("A\x00\x02\x01", 4);
    std::uint64_t a = 1, b = 0;
    for (const std::uint64_t v : {1u, 2u, 0x41u, 0x102u}) {
        a += v;
        b += a;
    }
    for (int i = 0; i < 8; ++i) {
        first += static_cast<char>((b ^ (a << 32) ^ (a >> 32)) >> (8 * i));
    }
    std::ofstream(stateFolder() / "recovery", std::ios::binary) << first;
    for (int start = 0; start < 2; ++start) {
        CMainDlg dlg;
        runModal(dlg, [&] {
            MessageBoxWatcher boxes;
            dlg.restoreUnsavedList();
            // Told in the line below the list, not in a box.
            EXPECT_EQ(boxes.seen(), 0);
            EXPECT_TRUE(dlg.GetDlgItem(IDC_STATUS)->isVisible());
            EXPECT_EQ(entriesOf(dlg), Texts{u"A\u0102"});
            QTRY_VERIFY(!fs::exists(stateFolder() / "recovery") && windowFiles().size() == 1);
            dlg.close();
        });
    }
}

// A window that restored the list of one that was gone, and ended before that one's file
// went, names it in its own: the next start brings the list back once.
TEST_F(Recovery, AListTakenInByAWindowThatEndedComesBackOnce) {
    fs::create_directories(stateFolder());
    fs::permissions(stateFolder(), fs::perms::owner_all);
    EntryStore list;
    list.push_back(u"kept\t/kept.mp3");
    std::string bytes;
    writeRecoveryInPieces(list, 1 << 16, [&](std::string_view piece) {
        bytes.append(piece);
        return true;
    });
    std::ofstream(stateFolder() / "window-gone", std::ios::binary) << bytes;
    JournalRecord taken;
    taken.kind = JournalRecord::Kind::TakenIn;
    taken.entries.push_back(u"window-gone");
    appendJournalRecord(taken, bytes);
    std::ofstream(stateFolder() / "window-restorer", std::ios::binary) << bytes;
    CMainDlg dlg;
    runModal(dlg, [&] {
        MessageBoxWatcher boxes;
        dlg.restoreUnsavedList();
        EXPECT_EQ(entriesOf(dlg), Texts{u"kept\t/kept.mp3"});
        QTRY_VERIFY(windowFiles().size() == 1 && !fs::exists(stateFolder() / "window-gone") &&
                    !fs::exists(stateFolder() / "window-restorer"));
        dlg.close();
    });
}

// A recovery file that is not whole gives a message, is set aside and restores nothing.
TEST_F(Recovery, ADamagedFileGivesAMessageAndIsNotUsed) {
    closeWith({u"a\t/a.mp3", u"b\t/b.mp3"});
    ASSERT_EQ(windowFiles().size(), 1u);
    const std::string good = bytesOf(stateFolder() / windowFiles()[0]);
    fs::remove_all(stateFolder());
    std::string flipped = good;
    flipped[56] ^= 0x20;
    std::string length = good;
    length[46] ^= 0x40;
    const struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "It is cut short"},
        {"cut short", good.substr(0, good.size() - 5), "It is cut short"},
        {"a byte changed", flipped, "checksum"},
        {"a length changed", length, "It is damaged: the length of an entry runs past"},
        {"a playlist", "<ASX VERSION=\"3.0\">\n</ASX>\n", "It is not a recovery file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(stateFolder());
        fs::permissions(stateFolder(), fs::perms::owner_all);
        std::ofstream(stateFolder() / "window-damaged", std::ios::binary | std::ios::trunc)
            << c.bytes;
        CMainDlg dlg;
        runModal(dlg, [&] {
            QString text;
            MessageBoxWatcher boxes([&](QMessageBox& box) { text = box.text(); });
            dlg.restoreUnsavedList();
            EXPECT_EQ(boxes.seen(), 1);
            EXPECT_TRUE(text.contains(QString::fromLatin1(c.reason))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("window-damaged.damaged")))
                << text.toStdString();
            EXPECT_EQ(dlg.m_list.count(), 0);
            EXPECT_FALSE(dlg.m_list.history().canUndo());
        });
        EXPECT_EQ(windowFiles(), std::vector<std::string>{});
        EXPECT_EQ(bytesOf(stateFolder() / "window-damaged.damaged"), c.bytes);
        fs::remove_all(stateFolder());
    }
}

// The file a message names stays whole on one line of the box, however long it is and
// whatever its name holds (spaces, a newline), where the box would otherwise wrap it.
TEST_F(Recovery, AMessageShowsThePathWholeOnOneLine) {
    const vorlacue::testing::TempTree tree;
    ASSERT_TRUE(tree.ok());
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    const std::string state = tree.path("my state\nfolder");
    const fs::path folder = fs::path(state) / "vorlacue";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    // A recovery file of the versions that kept one, cut short.
    std::ofstream(folder / "recovery", std::ios::binary) << "vorlacue recovery\n";
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(state));
    QString shown = QString::fromStdString((folder / "recovery.damaged").string());
    shown.replace(QLatin1Char('\n'), QChar(0x240A));
    CMainDlg dlg;
    runModal(dlg, [&] {
        QString text;
        MessageBoxWatcher boxes([&](QMessageBox& box) { text = box.text(); });
        dlg.restoreUnsavedList();
        ASSERT_EQ(boxes.seen(), 1);
        // Laid out as the box's label lays it out, at a width narrower than the path.
        QTextDocument document;
        if (Qt::mightBeRichText(text)) {
            document.setHtml(text);
        } else {
            document.setPlainText(text);
        }
        document.setTextWidth(300);
        document.documentLayout()->documentSize();
        int lines = -1;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (block.text().replace(QChar::Nbsp, QLatin1Char(' ')).contains(shown)) {
                lines = block.layout()->lineCount();
            }
        }
        EXPECT_EQ(lines, 1) << text.toStdString();
    });
    qputenv("XDG_STATE_HOME", saved);
}

// Where the list cannot be kept, closing says so and leaves the window open once; closing
// again discards it.
TEST_F(Recovery, AClosingThatCannotKeepTheListSaysSoOnce) {
    const vorlacue::testing::TempTree tree;
    ASSERT_TRUE(tree.ok());
    // Put back at the end: TearDown and later tests find the state folder through this variable.
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    // A file where the state folder should be: no user, root included, can make it.
    const std::string blocked = tree.path("not-a-folder");
    std::ofstream(blocked) << "x";
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(blocked));
    CMainDlg dlg;
    runModal(dlg, [&] {
        {
            ListStep step(dlg.m_list, QStringLiteral("Add"));
            dlg.m_list.append(u"a\t/a.mp3");
        }
        QString text;
        MessageBoxWatcher boxes([&](QMessageBox& box) { text = box.text(); });
        dlg.close();
        EXPECT_EQ(boxes.seen(), 1);
        EXPECT_TRUE(text.contains(QStringLiteral("cannot be kept"))) << text.toStdString();
        EXPECT_TRUE(dlg.isVisible());
        // The count of messages stays at 1: this time the window closes without a second message
        // and the list is lost.
        dlg.close();
        EXPECT_EQ(boxes.seen(), 1);
        EXPECT_FALSE(dlg.isVisible());
    });
    qputenv("XDG_STATE_HOME", saved);
}

}  // namespace
