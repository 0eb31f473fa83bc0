/*
 * Opens the real main dialog and checks what a user meets: the layout at start, the Tab order,
 * Enter and Escape, the About box and closing, and then the application object that opens the
 * dialog. The dialog is modal, so runModal takes the checks as a lambda, runs them while the
 * dialog is up and returns how it ended. The MainApp test goes through the application instead and
 * queues its checks on a timer beforehand. Controls are found by id through GetDlgItem and read
 * through widgetText. A MessageBoxWatcher has to exist before the step that may open a box.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "app/main_app.h"
#include "app/main_dlg.h"
#include "res/resources.h"
#include "toolkit/dialog_builder.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

// Tries the kinds one after another. A widget of another kind, such as the list, gives the empty
// string, and so does a null pointer. In the layout test such a widget can therefore match only a
// template entry whose text is empty.
QString widgetText(QWidget* widget) {
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        return button->text();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        return group->title();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return edit->text();
    }
    return {};
}

}  // namespace

TEST(MainWindow, StartsEmptyWithEveryControlWhereTheTemplatePutsIt) {
    const vorlacue::res::DialogTemplate& tmpl =
        *vorlacue::res::findDialogTemplate(IDD_VORLACUE_DIALOG);
    CMainDlg dlg;
    runModal(dlg, [&] {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Untitled[*] \u2014 Vorlacue"));
        // Dialog units scale with the font, so they are taken from the font the running dialog
        // really uses; another font would shift every expected place.
        const CDialogUnits units(dlg.font());
        // The template's layout lies below the menu bar.
        QMenuBar* menu = dlg.GetMenu();
        ASSERT_NE(menu, nullptr);
        const int below = menu->height();
        EXPECT_GT(below, 0);
        EXPECT_EQ(menu->geometry().topLeft(), QPoint(0, 0));
        // The 154 units cover the template's controls only. The menu bar's height is already in
        // pixels, so it is added after the conversion, not before.
        EXPECT_EQ(dlg.minimumSize(), QSize(units.toPixelsX(137), units.toPixelsY(154) + below))
            << "the template's size is the smallest";
        EXPECT_GT(dlg.maximumWidth(), dlg.width()) << "the window must grow";
        // It opens larger (see WindowLayout); at its smallest, everything is where the
        // template says.
        const QRect opened = dlg.geometry();
        // The opening geometry had to be saved before this resize: the check for the middle of the
        // screen at the end needs it.
        dlg.resize(dlg.minimumSize());
        // The window system may apply a resize later, so the places are compared only once the new
        // size has arrived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.size() == dlg.minimumSize(); }));

        // Each control once, with its text, kind and place; statics and the group box too.
        std::vector<QWidget*> unclaimed;
        // Direct children only: the inner parts of a control, such as the list's viewport, belong
        // to the control and are not in the template.
        for (QWidget* child : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != menu) {
                unclaimed.push_back(child);
            }
        }
        for (const vorlacue::res::ControlTemplate& c : tmpl.controls) {
            const QString text = QString::fromStdU16String(std::u16string(c.text));
            SCOPED_TRACE(testing::Message() << c.id << " " << text.toStdString());
            // The template counts from below the menu bar. With a menu 20 pixels high, a control
            // whose units convert to a top of 30 is expected at 50.
            const QRect place = units.toPixels(c.x, c.y, c.cx, c.cy).translated(0, below);
            // Place and text must both match exactly, so two controls with the same text are told
            // apart by where they stand.
            auto found = std::find_if(unclaimed.begin(), unclaimed.end(), [&](QWidget* w) {
                return w->geometry() == place && widgetText(w) == text;
            });
            // Stops here when nothing matched, because the end iterator may be neither
            // dereferenced nor erased below.
            ASSERT_NE(found, unclaimed.end());
            // Entries without a positive id cannot be looked up by it; for them the match by place
            // and text is the whole check.
            if (c.id > 0) {
                EXPECT_EQ(*found, dlg.GetDlgItem(c.id));
                EXPECT_EQ((*found)->objectName(), QString::number(c.id));
            }
            // A widget answers for one template entry only. What is left after the loop is a
            // widget the template does not name.
            unclaimed.erase(found);
        }
        EXPECT_TRUE(unclaimed.empty()) << unclaimed.size() << " controls not in the template";

        // Nothing in the list or the fields at start.
        auto* list = qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->model()->rowCount(), 0);
        EXPECT_EQ(widgetText(dlg.GetDlgItem(IDC_TITLE)), QString());
        EXPECT_EQ(widgetText(dlg.GetDlgItem(IDC_PATH)), QString());
        EXPECT_TRUE(shownEntries(dlg).empty());
        EXPECT_TRUE(dlg.m_lastFolder.empty());

        // Both icons, and the window in the middle of the screen.
        const QList<QSize> sizes = dlg.windowIcon().availableSizes();
        EXPECT_TRUE(sizes.contains(QSize(32, 32)));
        EXPECT_TRUE(sizes.contains(QSize(16, 16)));
        // Leaves room for rounding when sizes are halved: one pixel off on each axis adds up to 2
        // and passes, 3 fails.
        EXPECT_LE((opened.center() - dlg.screen()->availableGeometry().center()).manhattanLength(),
                  2);
    });
}

TEST(MainWindow, TabVisitsTheControlsInTemplateOrder) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        // Down the window, and along each row.
        const int order[] = {IDC_LIST, IDC_CLEAR,  IDC_DELETE, IDC_UP,   IDC_SAVE,
                             IDC_LOAD, IDC_DOWN,   IDC_TITLE,  IDC_PATH, IDC_BROWSE,
                             IDC_ADD,  IDC_IMPORT, IDC_ABOUT,  IDC_LIST};
        // The list must have the focus before any key is pressed. The order names it again at its
        // end, so the thirteenth Tab must wrap round to it.
        EXPECT_EQ(QApplication::focusWidget(), dlg.GetDlgItem(order[0]));
        for (std::size_t i = 1; i < std::size(order); ++i) {
            // The key goes to whatever has the focus now, so each step starts from where the last
            // one really landed.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), dlg.GetDlgItem(order[i])) << "tab " << i;
        }
    });
}

// Enter in Title or Path adds the entry the fields hold, as Add does; Esc closes nothing.
TEST(MainWindow, EnterInTheFieldsAddsAndEscapeDoesNotClose) {
    CMainDlg dlg;
    const int result = runModal(dlg, [&] {
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        // Qt reports the main Return key and the keypad's Enter as different keys, so each is
        // tried, one in each field.
        const struct {
            int field;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            const char16_t* path;
        } cases[] = {{IDC_TITLE, Qt::Key_Return, Qt::NoModifier, u"/music/one.mp3"},
                     {IDC_PATH, Qt::Key_Enter, Qt::KeypadModifier, u"/music/two.mp3"}};
        std::vector<std::u16string> expected;
        for (const auto& c : cases) {
            // Both fields are filled again in each round, so the second round does not depend on
            // what adding leaves in them.
            typeInto(dlg, IDC_TITLE, QStringLiteral("Song"));
            typeInto(dlg, IDC_PATH, QString::fromStdU16String(c.path));
            dlg.GetDlgItem(c.field)->setFocus(Qt::TabFocusReason);
            QTest::keyClick(dlg.GetDlgItem(c.field), c.key, c.modifiers);
            expected.push_back(u"Song\t" + std::u16string(c.path));
            EXPECT_EQ(itemTexts(*qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST))),
                      expected);
        }
        // An empty path adds nothing, as Add with one does.
        typeInto(dlg, IDC_PATH, QString());
        QTest::keyClick(dlg.GetDlgItem(IDC_PATH), Qt::Key_Return);
        EXPECT_EQ(shownEntries(dlg), expected);
        QTest::keyClick(dlg.GetDlgItem(IDC_PATH), Qt::Key_Escape);
        // Sent to the dialog as well as to the field, since a plain QDialog is rejected by an
        // Escape that reaches it.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_TRUE(dlg.isVisible()) << "Esc closed the window";
    });
    // No step closed the dialog, so runModal reports that instead of a result such as the IDOK of
    // the closing test.
    EXPECT_EQ(result, kLeftOpen);
}

TEST(MainWindow, AboutShowsItsCaptionWithOneOkButtonAndChangesNothing) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        // An entry, a selection and a typed title are set up first, so that About has something it
        // could disturb.
        addEntry(dlg, QStringLiteral("a"), QStringLiteral("/a"));
        pickRow(dlg, 0);
        typeInto(dlg, IDC_TITLE, QStringLiteral("kept"));
        // The expectations sit in the callback and would go unchecked if no box came up; this flag
        // makes that a failure.
        bool answered = false;
        MessageBoxWatcher watcher([&](QMessageBox& box) {
            answered = true;
            EXPECT_EQ(box.windowTitle(), QStringLiteral("About Vorlacue"));
            EXPECT_FALSE(box.text().isEmpty());
            EXPECT_FALSE(box.text().contains(QLatin1Char('\n'))) << "the credit is one line";
            EXPECT_EQ(box.buttons().size(), 1);
            EXPECT_NE(box.button(QMessageBox::Ok), nullptr);
            EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
            EXPECT_EQ(box.parentWidget(), &dlg);
        });
        clickControl(dlg, IDC_ABOUT);
        EXPECT_TRUE(answered);
        EXPECT_EQ(shownEntries(dlg), std::vector<std::u16string>{u"a\t/a"});
        EXPECT_EQ(selectedRow(dlg), 0);
        EXPECT_EQ(widgetText(dlg.GetDlgItem(IDC_TITLE)), QStringLiteral("kept"));
    });
}

TEST(MainWindow, ClosingConfirmsAndDiscardsTheEntriesWithoutAsking) {
    CMainDlg dlg;
    MessageBoxWatcher watcher;
    const int result = runModal(dlg, [&] {
        dlg.m_list.append(u"a\t/a");
        dlg.m_list.append(u"b\t/b");
        typeInto(dlg, IDC_TITLE, QStringLiteral("typed title"));
        typeInto(dlg, IDC_PATH, QStringLiteral("/typed/path"));
        dlg.close();
    });
    // QDialog by itself treats closing as a rejection; this dialog must end as if OK had been
    // pressed.
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(watcher.seen(), 0) << "closing asked a question";
    // Confirming read the fields, as OK does.
    EXPECT_EQ(dlg.m_title, QStringLiteral("typed title"));
    EXPECT_EQ(dlg.m_path, QStringLiteral("/typed/path"));
}

TEST(MainApp, RunsTheMainDialogAsItsMainWindowAndEndsWithIt) {
    CMainApp app;
    CMainDlg* seen = nullptr;
    // InitInstance does not return while the dialog is open, so the checks are queued first and
    // run inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        seen = qobject_cast<CMainDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(app.m_pMainWnd, seen);
        EXPECT_EQ(seen->parentWidget(), nullptr);
        // Without this InitInstance would go on waiting.
        seen->close();
    });
    EXPECT_FALSE(app.InitInstance()) << "the program must end with the dialog";
    // Only the pointer's value is tested here; the dialog it named may be gone by now.
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(CWinApp::instance(), &app);

    // Run ends when the dialog does, without an event loop of its own; were it to enter
    // one, the fallback timer ends it with a status that fails the test.
    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            dialog->close();
        }
    });
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [] { QApplication::exit(99); });
    fallback.start(5000);
    EXPECT_EQ(app.Run(), 0);
}
