/*
 * Plays the user at the Edit Entry dialog and checks what reaches the main list. In the tests that
 * go through CMainDlg, the body of runModal fills the list and sets up a ModalWatcher before the
 * double-click, because the watcher's callback is what meets the dialog when it opens. Texts noted
 * in that callback are compared afterwards, together with the watcher's count and the rows of the
 * list. One test runs CEditEntryDlg directly, to check the exchange between its members and its
 * fields without a list around it.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <optional>

#include "app/edit_entry_dlg.h"
#include "app/main_dlg.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

using Texts = std::vector<std::u16string>;

// visualRect answers in viewport coordinates, so the row is scrolled into view first and the
// events go to the viewport, not to the view itself. The plain click comes first, as the first
// half of a user's double-click on that row.
void doubleClickRow(QAbstractItemView& view, int row) {
    const QModelIndex index = view.model()->index(row, 0);
    view.scrollTo(index);
    const QPoint at = view.visualRect(index).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// The dialog has to be a CDialog and id has to name a line edit in it; neither cast is checked
// here.
QLineEdit& field(QDialog& dialog, int id) {
    return *qobject_cast<QLineEdit*>(static_cast<CDialog&>(dialog).GetDlgItem(id));
}

}  // namespace

// Double-clicking the third of three entries, changing the fields (or not) and ending the
// dialog each way it can end.
TEST(EditEntry, ReplacesTheEntryInPlaceOnOkAndChangesNothingOtherwise) {
    enum class End { OkButton, EnterKey, CancelButton, EscKey };
    struct Case {
        const char* name;
        // An empty optional leaves the field alone, while QString() holds a value and so clears
        // it. That is how "unchanged" and "an emptied path" differ in the table.
        std::optional<QString> title, path;  // typed when given
        End end;
        // The whole row as the list shows it, title, TAB, path. With both fields emptied the TAB
        // alone remains.
        std::u16string third;
        // The selected row once the dialog has ended, -1 for none: the cases ending in OK or Enter
        // expect the selection gone, Cancel and Esc expect row 2 still selected.
        int selectedAfter;
    };
    const Case cases[] = {
        {"a new title keeps its place",
         QStringLiteral("New title"),
         {},
         End::OkButton,
         u"New title\t/music/c.mp3",
         -1},
        {"unchanged and confirmed with Enter", {}, {}, End::EnterKey, u"c\t/music/c.mp3", -1},
        {"an emptied path is taken as typed", {}, QString(), End::OkButton, u"c\t", -1},
        {"both emptied", QString(), QString(), End::OkButton, u"\t", -1},
        {"a TAB-free path typed anew",
         {},
         QStringLiteral("/other/d.wma"),
         End::EnterKey,
         u"c\t/other/d.wma",
         -1},
        {"Cancel keeps entry and selection",
         QStringLiteral("Lost"),
         {},
         End::CancelButton,
         u"c\t/music/c.mp3",
         2},
        {"Esc keeps entry and selection",
         QStringLiteral("Lost"),
         {},
         End::EscKey,
         u"c\t/music/c.mp3",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new main dialog for each case, so that no edit or selection is carried over to the
        // next one.
        CMainDlg dlg;
        runModal(dlg, [&] {
            addEntries(dlg, {u"a\t/music/a.mp3", u"b\t/music/b.mp3", u"c\t/music/c.mp3"});
            // Read before anything is typed, to show that the dialog opened with the texts of the
            // double-clicked entry.
            QString shownTitle, shownPath;
            ModalWatcher watcher(CEditEntryDlg::staticMetaObject, [&](QDialog& edit) {
                shownTitle = field(edit, IDC_TITLE).text();
                shownPath = field(edit, IDC_EDIT_PATH).text();
                CDialog& box = static_cast<CDialog&>(edit);
                if (c.title) {
                    typeInto(box, IDC_TITLE, *c.title);
                }
                if (c.path) {
                    typeInto(box, IDC_EDIT_PATH, *c.path);
                }
                // The two keys go to different fields, Enter to the title and Esc to the path, so
                // both are pressed from inside a line edit rather than on a button.
                switch (c.end) {
                    case End::OkButton:
                        clickControl(box, IDOK);
                        break;
                    case End::CancelButton:
                        clickControl(box, IDCANCEL);
                        break;
                    case End::EnterKey:
                        QTest::keyClick(&field(edit, IDC_TITLE), Qt::Key_Return);
                        break;
                    case End::EscKey:
                        QTest::keyClick(&field(edit, IDC_EDIT_PATH), Qt::Key_Escape);
                        break;
                }
                // Whichever way was taken, the dialog must be gone before the callback returns.
                EXPECT_FALSE(edit.isVisible());
            });
            doubleClickRow(listViewOf(dlg), 2);
            EXPECT_EQ(watcher.seen(), 1);
            EXPECT_EQ(shownTitle, QStringLiteral("c"));
            EXPECT_EQ(shownPath, QStringLiteral("/music/c.mp3"));
            // All three rows are compared, so an entry that was moved, appended or written over a
            // neighbour would show up here as well.
            EXPECT_EQ(itemTexts(listViewOf(dlg)),
                      (Texts{u"a\t/music/a.mp3", u"b\t/music/b.mp3", c.third}));
            EXPECT_EQ(selectedRow(dlg), c.selectedAfter);
            EXPECT_EQ(listViewOf(dlg).selectionModel()->hasSelection(), c.selectedAfter != -1);
        });
    }
}

TEST(EditEntry, ADoubleClickWithNothingSelectedOpensNothing) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        addEntry(dlg, QStringLiteral("a"), QStringLiteral("/a.mp3"));
        // The callback does nothing; the watcher is here only to count dialogs, and the count has
        // to stay 0.
        ModalWatcher watcher(CEditEntryDlg::staticMetaObject, [](QDialog&) {});
        QAbstractItemView& view = listViewOf(dlg);
        // Below the only entry: the click selects nothing.
        const QPoint below(5, view.viewport()->height() - 3);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, below);
        // Needed before checking that nothing happened: a dialog opened from a queued event would
        // otherwise come after the checks and go unnoticed.
        ASSERT_TRUE(deliverPendingEvents());  // anything the double-click queued
        EXPECT_EQ(selectedRow(dlg), -1);
        EXPECT_EQ(watcher.seen(), 0);
        EXPECT_EQ(itemTexts(view), Texts{u"a\t/a.mp3"});
    });
}

TEST(EditEntry, FieldsAreExchangedAndTheTemplateIsTheEditEntryDialog) {
    CEditEntryDlg edit;
    // Set before the dialog runs, since the fields are expected to show these values as soon as it
    // is open.
    edit.m_title = QStringLiteral("Title");
    edit.m_path = QStringLiteral("/p.mp3");
    const int result = runModal(edit, [&] {
        EXPECT_EQ(edit.windowTitle(), QStringLiteral("Edit Entry"));
        EXPECT_EQ(field(edit, IDC_TITLE).text(), QStringLiteral("Title"));
        EXPECT_EQ(field(edit, IDC_EDIT_PATH).text(), QStringLiteral("/p.mp3"));
        typeInto(edit, IDC_TITLE, QStringLiteral("Changed"));
        // Nothing reaches the members before OK.
        EXPECT_EQ(edit.m_title, QStringLiteral("Title"));
        clickControl(edit, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(edit.m_title, QStringLiteral("Changed"));
    // The path field was never touched, so OK has to bring back the same text it was given.
    EXPECT_EQ(edit.m_path, QStringLiteral("/p.mp3"));
}

// The title field has the focus with its text selected, so typing replaces it at once.
TEST(EditEntry, OpensWithTheTitleSelectedForTyping) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        addEntry(dlg, QStringLiteral("Old title"), QStringLiteral("/music/a.mp3"));
        // Set on the callback's last line, so it also shows that the callback ran to its end.
        bool checked = false;
        ModalWatcher watcher(CEditEntryDlg::staticMetaObject, [&](QDialog& edit) {
            // QApplication::focusWidget() gives a widget only while a window of the program is
            // active, so the dialog is activated and waited for before the focus is checked.
            edit.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&edit));
            QLineEdit& title = field(edit, IDC_TITLE);
            EXPECT_EQ(QApplication::focusWidget(), &title);
            EXPECT_EQ(title.selectedText(), QStringLiteral("Old title"));
            // The keys go to whatever has the focus, not to the title field by name. "New" can
            // only end up as the whole title if that field had the focus and its old text was
            // selected.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("New"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            checked = true;
        });
        doubleClickRow(listViewOf(dlg), 0);
        EXPECT_TRUE(checked);
        EXPECT_EQ(itemTexts(listViewOf(dlg)), Texts{u"New\t/music/a.mp3"});
    });
}

// Titles and paths longer than a line edit holds by default come back whole, through Add
// and through Edit Entry confirmed without a change.
TEST(EditEntry, TitlesAndPathsOfAnyLengthComeBackWhole) {
    // QLineEdit holds 32767 characters unless told otherwise. Both texts are longer, 40000 and
    // 50001 with the slash, so a field left at the default would cut them.
    const QString longTitle(40000, QLatin1Char('t'));
    const QString longPath = QStringLiteral("/") + QString(50000, QLatin1Char('p'));
    CMainDlg dlg;
    runModal(dlg, [&] {
        qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_TITLE))->setText(longTitle);
        qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_PATH))->setText(longPath);
        clickControl(dlg, IDC_ADD);
        const std::u16string whole = (longTitle + QLatin1Char('\t') + longPath).toStdU16String();
        std::vector<std::u16string> shown = shownEntries(dlg);
        ASSERT_EQ(shown.size(), 1u);
        // The length is compared first and the text inside EXPECT_TRUE, so that a failure prints
        // two numbers instead of two rows of 90002 characters.
        EXPECT_EQ(shown[0].size(), whole.size());
        EXPECT_TRUE(shown[0] == whole);

        QString shownTitle;
        ModalWatcher watcher(CEditEntryDlg::staticMetaObject, [&](QDialog& edit) {
            shownTitle = field(edit, IDC_TITLE).text();
            // Confirmed untouched, so the entry is written back from what the fields hold; a field
            // that had cut its text would shorten the entry here.
            clickControl(static_cast<CDialog&>(edit), IDOK);
        });
        doubleClickRow(listViewOf(dlg), 0);
        EXPECT_EQ(watcher.seen(), 1);
        EXPECT_EQ(shownTitle.size(), longTitle.size());
        shown = shownEntries(dlg);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].size(), whole.size());
        EXPECT_TRUE(shown[0] == whole);
    });
}
