// The repairs as the user meets them in the window: Find Moved Files with its folders and its
// doubtful matches, Rewrite Paths with its preview, Remove Duplicates with its groups; each
// change one step that Undo takes back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QTest>
#include <string>
#include <vector>

#include "../temp_tree.h"
#include "app/main_dlg.h"
#include "app/repair_dlgs.h"
#include "base/text/text_codec.h"
#include "toolkit/qt_text.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

using Texts = std::vector<std::u16string>;

// Copies every entry, in row order, into strings of its own, so a result taken before an undo
// stays as it was when the list changes afterwards.
Texts listed(CMainDlg& dlg) {
    Texts texts;
    for (std::size_t i = 0; i < dlg.m_list.store().size(); ++i) {
        texts.emplace_back(dlg.m_list.store().at(i));
    }
    return texts;
}

// The tests call this before they read history().count(), so whatever filling the list adds to the
// history is not counted as a step of the command under test.
void fill(CMainDlg& dlg, const Texts& texts) {
    dlg.m_list.removeAll();
    for (const std::u16string& text : texts) {
        dlg.m_list.append(text);
    }
}

// A control that is missing or is no item view gives the one row "(no list)", so the comparison in
// the test fails with a readable text instead of following a null pointer.
Texts rowsOf(CDialog& dialog, int id) {
    auto* view = qobject_cast<QAbstractItemView*>(dialog.GetDlgItem(id));
    return view != nullptr ? itemTexts(*view) : Texts{u"(no list)"};
}

// A radio button clicked on its mark, as the user clicks it: a click past the end of its
// text hits nothing.
void clickButton(CDialog& dialog, int id) {
    // The cast to the common button class lets this serve radio buttons as well as others. When
    // the assertion fails it leaves only this helper, not the test that called it.
    auto* button = qobject_cast<QAbstractButton*>(dialog.GetDlgItem(id));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

QString labelOf(CDialog& dialog, int id) {
    auto* label = qobject_cast<QLabel*>(dialog.GetDlgItem(id));
    return label != nullptr ? label->text() : QStringLiteral("(no label)");
}

// The temporary tree hands out its paths as bytes while the list holds UTF-16, so every expected
// entry passes through here before it is compared.
std::u16string u16(const std::string& bytes) {
    return decodeText(bytes);
}

TEST(RepairCommands, AreInTheEditMenu) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        QStringList edit;
        for (QAction* menu : dlg.GetMenu()->actions()) {
            // The title is compared with its mnemonic mark. If no menu had this exact title, the
            // gathered list would stay empty and each of the three checks below would fail.
            if (menu->text() == QStringLiteral("&Edit")) {
                for (QAction* item : menu->menu()->actions()) {
                    edit << item->text();
                }
            }
        }
        for (QAction* action :
             {dlg.m_findMovedAction, dlg.m_rewritePathsAction, dlg.m_removeDuplicatesAction}) {
            EXPECT_TRUE(edit.contains(action->text())) << action->text().toStdString();
        }
    });
}

// The folders last searched are offered; the sure matches are made at once as one step, and
// of the doubtful entry's candidates the one picked is made as another.
TEST(RepairCommands, FindMovedFilesRelinksTheSureOnesAndThePickedOne) {
    const vorlacue::testing::TempTree tree;
    ASSERT_TRUE(tree.ok());
    // One keeps its name, Two comes back with another extension, and Intro exists in two folders,
    // neither of them the D/z its entry names. Nothing is made for the entry Gone.
    for (const char* file : {"new/Music/A/Hits/01 - One.flac", "new/Music/A/Hits/02 - Two.opus",
                             "new/Music/B/x/01 - Intro.flac", "new/Music/C/y/01 - Intro.flac"}) {
        // Cuts off the file name: "new/Music/B/x/01 - Intro.flac" gives the folder
        // "new/Music/B/x". The folder has to be there before its file, and A/Hits is asked for
        // twice, so an existing folder must count as success.
        const std::string path(file);
        ASSERT_TRUE(tree.folder(path.substr(0, path.rfind('/'))) && tree.file(path));
    }
    // Nothing is ever created under old/, which is what makes all four entries missing. The
    // strings are joined without a separator, so root() has to end in a slash.
    const std::string old = tree.root() + "old/Music/";
    const std::string now = tree.root() + "new/Music/";
    // The order matters below: before[2] is the doubtful entry, which the dialog calls 3 because
    // it counts from one, and before[3] is the one that stays missing.
    const Texts before = {
        u"One\t" + u16(old + "A/Hits/01 - One.flac"),
        u"Two\t" + u16(old + "A/Hits/02 - Two.flac"),
        u"Intro\t" + u16(old + "D/z/01 - Intro.flac"),
        u"Gone\t" + u16(old + "A/Hits/03 - Gone.flac"),
    };
    QSettings().setValue(QStringLiteral("findMoved/folders"),
                         QStringList{QString::fromStdString(tree.path("new/"))});
    CMainDlg dlg;
    runModal(dlg, [&] {
        fill(dlg, before);
        const int steps = dlg.m_list.history().count();
        Texts folders;
        // Both watchers have to exist before the action is triggered, because the dialogs open and
        // close within that call. What they show is copied into locals for the checks that follow.
        ModalWatcher folderDialog(CFindMovedDlg::staticMetaObject, [&](QDialog& shown) {
            CDialog& dialog = static_cast<CDialog&>(shown);
            folders = rowsOf(dialog, IDC_MOVED_FOLDERS);
            clickControl(dialog, IDOK);
        });
        Texts entries;
        Texts candidates;
        ModalWatcher choices(CMovedChoicesDlg::staticMetaObject, [&](QDialog& shown) {
            CDialog& dialog = static_cast<CDialog&>(shown);
            // Both lists are read before anything is clicked, so they show the dialog as it
            // opened.
            entries = rowsOf(dialog, IDC_MOVED_ENTRIES);
            candidates = rowsOf(dialog, IDC_MOVED_CANDIDATES);
            // The second candidate, picked and accepted.
            auto* view = qobject_cast<QAbstractItemView*>(dialog.GetDlgItem(IDC_MOVED_CANDIDATES));
            ASSERT_NE(view, nullptr);
            // Items count from zero, so this is the candidate in C/y. Taking one that is not first
            // shows that the user's pick decides, not the order of the list.
            clickItem(*view, 1);
            clickControl(dialog, IDC_MOVED_ACCEPT);
            clickControl(dialog, IDOK);
        });
        dlg.m_findMovedAction->trigger();
        EXPECT_EQ(folders, Texts{u16(tree.path("new/"))});
        // Only Intro is asked about. One and Two were settled without a question, and Gone has no
        // candidate to offer.
        EXPECT_EQ(entries, Texts{u"?  3: " + u16(old + "D/z/01 - Intro.flac")});
        const std::u16string rule = u"  (same name, in other folders)";
        EXPECT_EQ(candidates, (Texts{u16(now + "B/x/01 - Intro.flac") + rule,
                                     u16(now + "C/y/01 - Intro.flac") + rule}));
        // Only the path after the tab changes; the titles stay, and Two takes the new extension
        // .opus with its new path.
        const Texts after = {
            u"One\t" + u16(now + "A/Hits/01 - One.flac"),
            u"Two\t" + u16(now + "A/Hits/02 - Two.opus"),
            u"Intro\t" + u16(now + "C/y/01 - Intro.flac"),
            before[3],
        };
        EXPECT_EQ(listed(dlg), after);
        // One step holds both sure matches together, the other the single pick.
        EXPECT_EQ(dlg.m_list.history().count(), steps + 2);
        // Two sure matches and one chosen make 3 of the 4, which leaves Gone as the 1 still
        // missing.
        EXPECT_EQ(
            labelOf(dlg, IDC_STATUS),
            QStringLiteral("3 of 4 missing entries found again (1 chosen); 1 still missing."));
        // The pick was made last, so it is undone first: row three returns to its old path while
        // One and Two keep their new ones.
        dlg.m_list.history().undo();
        Texts sureOnly = after;
        sureOnly[2] = before[2];
        EXPECT_EQ(listed(dlg), sureOnly);
        dlg.m_list.history().undo();
        EXPECT_EQ(listed(dlg), before);
    });
}

TEST(RepairCommands, RewritePathsShowsWhatItDoesAndDoesItAsOneStep) {
    const vorlacue::testing::TempTree tree;
    ASSERT_TRUE(tree.ok());
    // Only a.mp3 exists, and only in the new place; b.mp3 exists nowhere. Both are still
    // rewritten, and the difference shows only in the count of existing files.
    ASSERT_TRUE(tree.folder("mnt/Music") && tree.file("mnt/Music/a.mp3"));
    const std::string old = tree.root() + "home/Music/";
    // The address in the third entry also contains /home/Music/, but it does not begin with the
    // old folder, so it must come through untouched.
    const Texts before = {u"A\t" + u16(old + "a.mp3"), u"B\t" + u16(old + "b.mp3"),
                          u"C\thttp://host/home/Music/c.mp3"};
    // Removes the whole group of keys, so nothing kept from an earlier run decides what the dialog
    // starts with.
    QSettings().remove(QStringLiteral("rewrite"));
    CMainDlg dlg;
    runModal(dlg, [&] {
        fill(dlg, before);
        const int steps = dlg.m_list.history().count();
        QString refused;
        QString counted;
        Texts preview;
        ModalWatcher rewrite(CRewritePathsDlg::staticMetaObject, [&](QDialog& shown) {
            CDialog& dialog = static_cast<CDialog&>(shown);
            clickButton(dialog, IDC_REWRITE_PATTERN);
            // The parenthesis is never closed, which makes this an invalid regular expression.
            typeInto(dialog, IDC_REWRITE_FROM, QStringLiteral("(home"));
            typeInto(dialog, IDC_REWRITE_TO, QStringLiteral("mnt"));
            // A pattern that is none keeps the dialog open and says why.
            clickControl(dialog, IDOK);
            ASSERT_TRUE(dialog.isVisible());
            // The refusal appears in the same label as the count, so it has to be copied before
            // the next input replaces it.
            refused = labelOf(dialog, IDC_REWRITE_COUNT);
            clickButton(dialog, IDC_REWRITE_FOLDER);
            // The old folder is typed with a slash at its end and the new one without, yet the
            // results must have exactly one slash before the file name.
            typeInto(dialog, IDC_REWRITE_FROM, QString::fromStdString(old));
            typeInto(dialog, IDC_REWRITE_TO, QString::fromStdString(tree.path("mnt/Music")));
            // Waits for the count to catch up with the typing. The preview is read only after
            // that, so it belongs to the same input.
            QTRY_VERIFY(labelOf(dialog, IDC_REWRITE_COUNT).startsWith(QStringLiteral("2 of")));
            counted = labelOf(dialog, IDC_REWRITE_COUNT);
            preview = rowsOf(dialog, IDC_REWRITE_PREVIEW);
            clickControl(dialog, IDOK);
        });
        dlg.m_rewritePathsAction->trigger();
        EXPECT_TRUE(refused.startsWith(QStringLiteral("The pattern is not a regular expression")))
            << refused.toStdString();
        EXPECT_EQ(counted,
                  QStringLiteral("2 of 3 paths rewritten; 1 of them name an existing file."));
        const std::string now = tree.root() + "mnt/Music/";
        // Only the paths that change have a row here; the web address is absent.
        EXPECT_EQ(preview, (Texts{u16(old + "a.mp3") + u"\t\u2192 " + u16(now + "a.mp3"),
                                  u16(old + "b.mp3") + u"\t\u2192 " + u16(now + "b.mp3")}));
        EXPECT_EQ(listed(dlg),
                  (Texts{u"A\t" + u16(now + "a.mp3"), u"B\t" + u16(now + "b.mp3"), before[2]}));
        EXPECT_EQ(dlg.m_list.history().count(), steps + 1);
        dlg.m_list.history().undo();
        EXPECT_EQ(listed(dlg), before);
    });
}

TEST(RepairCommands, RemoveDuplicatesListsTheGroupsAndKeepsTheFirstOfEach) {
    // The doubled slash and the "/./" are other spellings of /m/a.mp3, while B is repeated letter
    // for letter. The titles all differ, so only the paths can make entries duplicates.
    const Texts before = {u"A\t/m/a.mp3", u"B\t/m/b.mp3", u"A again\t/m//a.mp3",
                          u"B again\t/m/b.mp3", u"A thrice\t/m/./a.mp3"};
    CMainDlg dlg;
    runModal(dlg, [&] {
        fill(dlg, before);
        Texts groups;
        QString summary;
        ModalWatcher remove(CRemoveDuplicatesDlg::staticMetaObject, [&](QDialog& shown) {
            CDialog& dialog = static_cast<CDialog&>(shown);
            groups = rowsOf(dialog, IDC_DUPLICATES_GROUPS);
            summary = labelOf(dialog, IDC_DUPLICATES_SUMMARY);
            clickControl(dialog, IDOK);
        });
        dlg.m_removeDuplicatesAction->trigger();
        // Rows count from one, and each group goes by the path as its first row spells it.
        EXPECT_EQ(groups, (Texts{u"Rows 1, 3, 5: /m/a.mp3", u"Rows 2, 4: /m/b.mp3"}));
        // Five entries in two groups keep two, so three go.
        EXPECT_TRUE(summary.startsWith(QStringLiteral("3 of the entries")))
            << summary.toStdString();
        EXPECT_EQ(listed(dlg), (Texts{before[0], before[1]}));
        // A single undo has to bring all three removed entries back to their old rows.
        dlg.m_list.history().undo();
        EXPECT_EQ(listed(dlg), before);
    });
}

}  // namespace
