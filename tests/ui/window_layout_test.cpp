// The windows grow with their frame, remember their size, and can be used from the keyboard
// and by assistive technology.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "app/edit_entry_dlg.h"
#include "app/main_app.h"
#include "app/main_dlg.h"
#include "import/import_folder_dlg.h"
#include "res/resources.h"
#include "toolkit/dialog_builder.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

// Resizing a shown window reaches it through the window system, a moment later.
bool resizeTo(QWidget& window, QSize size) {
    // The wait ends once the window has the requested size, raised in width and height to the
    // minimum: asking for half the smallest size waits for the smallest. The result is false if
    // that size hasn't arrived when qWaitFor times out, so callers assert on it before they look
    // at any geometry.
    window.resize(size);
    return QTest::qWaitFor([&] { return window.size() == size.expandedTo(window.minimumSize()); });
}

// Clears all settings of the program, not just window sizes. The tests call it first so that a
// dialog opens as on a first start, and last so that their own sizes don't reach the next test. A
// failed ASSERT inside a lambda leaves just that lambda, so the closing call is still reached.
void forgetSizes() {
    QSettings().clear();
}

// How a control of the main window follows the window's growth.
enum class Follows {
    Nothing,
    Bottom,
    BottomRight,
    BottomCentre,
    // Moves down with the lower edge and stretches across, while the height stays the same.
    BottomAcross,
    Everything,
    Centre,  // keeps its distance to the middle, across; stays where it is down
    Across,  // stretches across, stays where it is down
};

// Gives the place expected for a control that was at `at` before the window grew by dx and dy.
// translated() moves a rectangle and keeps its size, adjusted() moves its edges one by one.
// BottomAcross with dx 30 and dy 40 turns x 10, y 100, 50 by 20 into x 10, y 140, 80 by 20.
QRect followed(QRect at, Follows how, int dx, int dy) {
    switch (how) {
        case Follows::Nothing:
            return at;
        case Follows::Bottom:
            return at.translated(0, dy);
        case Follows::BottomRight:
            return at.translated(dx, dy);
        case Follows::BottomCentre:
            // Integer division drops the odd pixel: a growth of 151 moves the control by 75. The
            // layout under test has to round the same way, because the rectangles are compared
            // exactly.
            return at.translated(dx / 2, dy);
        case Follows::BottomAcross:
            return at.adjusted(0, dy, dx, dy);
        case Follows::Everything:
            return at.adjusted(0, 0, dx, dy);
        case Follows::Centre:
            return at.translated(dx / 2, 0);
        case Follows::Across:
            return at.adjusted(0, 0, dx, 0);
    }
    // Reached just for a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new enumerator lacks its case.
    return at;
}

// Looks up a control by id and converts its dialog units to pixels. The units must be made from
// the font of the dialog being tested, or the result won't match its controls. The rectangle is
// relative to the template's own top left corner, so a menu bar's height is for the caller to add.
QRect templatePlace(const CDialogUnits& units, const vorlacue::res::DialogTemplate& tmpl, int id) {
    for (const vorlacue::res::ControlTemplate& c : tmpl.controls) {
        if (c.id == id) {
            return units.toPixels(c.x, c.y, c.cx, c.cy);
        }
    }
    // ADD_FAILURE records the failure and carries on, which a function with a return value needs:
    // the fatal ASSERT macros return without one. The caller gets a null rectangle.
    ADD_FAILURE() << "no control " << id;
    return {};
}

}  // namespace

TEST(WindowLayout, TheListTakesTheRoomAndTheRestKeepsItsArrangementBelowIt) {
    forgetSizes();
    const vorlacue::res::DialogTemplate& tmpl =
        *vorlacue::res::findDialogTemplate(IDD_VORLACUE_DIALOG);
    // The expected behaviour by control id. The loop below walks this table, so a control that
    // isn't listed here has its place unchecked.
    const std::map<int, Follows> follows = {
        {IDC_LIST, Follows::Everything},    {IDC_BROWSE, Follows::BottomRight},
        {IDC_TITLE, Follows::BottomAcross}, {IDC_PATH, Follows::BottomAcross},
        {IDC_ADD, Follows::BottomCentre},   {IDC_CLEAR, Follows::Bottom},
        {IDC_SAVE, Follows::Bottom},        {IDC_LOAD, Follows::Bottom},
        {IDC_DELETE, Follows::Bottom},      {IDC_UP, Follows::BottomRight},
        {IDC_DOWN, Follows::BottomRight},   {IDC_IMPORT, Follows::Bottom},
        {IDC_ABOUT, Follows::BottomRight},
    };
    CMainDlg dlg;
    runModal(dlg, [&] {
        const CDialogUnits units(dlg.font());
        // The template's layout lies below the menu bar.
        const int below = dlg.GetMenu()->height();
        const QSize smallest(units.toPixelsX(tmpl.cx), units.toPixelsY(tmpl.cy) + below);
        EXPECT_EQ(dlg.minimumSize(), smallest);

        // Smaller than the template: the window stays at its smallest.
        ASSERT_TRUE(resizeTo(dlg, smallest / 2));
        // The request was half of this, so the window must have stopped at its minimum in both
        // directions.
        EXPECT_EQ(dlg.size(), smallest);

        // Grows both ways, then down alone, then across alone by an odd width. Sizes are counted
        // from the smallest and not from the previous step, so the window also shrinks on the way,
        // and a layout that added up its shifts from one resize to the next would fail.
        for (const QSize growth : {QSize(300, 200), QSize(0, 120), QSize(151, 0)}) {
            SCOPED_TRACE(testing::Message() << growth.width() << "x" << growth.height());
            ASSERT_TRUE(resizeTo(dlg, smallest + growth));
            const int dx = growth.width();
            const int dy = growth.height();
            for (const auto& [id, how] : follows) {
                SCOPED_TRACE(id);
                // The template's rectangle is first moved below the menu bar and then given the
                // growth; the menu bar's height doesn't change the distance a control travels.
                const QRect want =
                    followed(templatePlace(units, tmpl, id).translated(0, below), how, dx, dy);
                EXPECT_EQ(dlg.GetDlgItem(id)->geometry(), want);
                EXPECT_TRUE(dlg.rect().contains(dlg.GetDlgItem(id)->geometry()));
            }
            // The buttons below the list stay below it.
            const QRect list = dlg.GetDlgItem(IDC_LIST)->geometry();
            // QRect::bottom() is the last pixel row inside the list, so a button that starts on
            // the very next row already passes.
            for (int id : {IDC_CLEAR, IDC_DELETE, IDC_UP}) {
                EXPECT_GT(dlg.GetDlgItem(id)->y(), list.bottom());
            }
        }
    });
    forgetSizes();
}

// With no size remembered the window opens with room for about fifteen rows and a path of a
// music library in full beside its title, within the screen; the template's size stays the
// smallest, and the size the user gives it is remembered as before.
TEST(WindowLayout, AFirstStartShowsFifteenRowsAndWholePaths) {
    forgetSizes();
    const vorlacue::res::DialogTemplate& tmpl =
        *vorlacue::res::findDialogTemplate(IDD_VORLACUE_DIALOG);
    CMainDlg dlg;
    runModal(dlg, [&] {
        // The row height is measured on a real row, so the list needs an entry. The same path
        // serves below as the text that has to fit.
        addEntry(dlg, QStringLiteral("07 - Night Song"),
                 QStringLiteral("/home/user/Music/Caf\u00E9 00012/Road 07/07 - Night Song.mp3"));
        const CDialogUnits units(dlg.font());
        EXPECT_EQ(dlg.minimumSize(), QSize(units.toPixelsX(tmpl.cx),
                                           units.toPixelsY(tmpl.cy) + dlg.GetMenu()->height()));
        auto* view = qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
        const int row = view->visualRect(view->model()->index(0, 0)).height();
        ASSERT_GT(row, 0);
        // Whole rows only: a viewport of 310 pixels with rows of 20 gives 15. The limits around
        // fifteen leave room for differences in fonts and styles.
        const int rows = view->viewport()->height() / row;
        EXPECT_GE(rows, 14);
        EXPECT_LE(rows, 17);
        // The path column is the list's right 60%.
        const int pathColumn = view->viewport()->width() * 60 / 100;
        EXPECT_GE(pathColumn, view->fontMetrics().horizontalAdvance(
                                  QStringLiteral("/home/user/Music/Caf\u00E9 00012/Road 07/07 - "
                                                 "Night Song.mp3")));
        const QScreen* screen = dlg.screen();
        ASSERT_NE(screen, nullptr);
        // frameGeometry() includes the title bar and borders, so the whole window has to fit into
        // the part of the screen that panels leave free.
        EXPECT_TRUE(screen->availableGeometry().contains(dlg.frameGeometry()))
            << dlg.frameGeometry().width() << "x" << dlg.frameGeometry().height();
    });
    forgetSizes();
}

TEST(WindowLayout, TheSizeIsRememberedFromOneRunToTheNext) {
    forgetSizes();
    // Plays one run of the program: a new CMainApp, the steps on its dialog, then closing it.
    // Nothing but the settings carries over between runs.
    const auto run = [](const std::function<void(CMainDlg&)>& steps) {
        CMainApp app;
        // Set before InitInstance, which shows the dialog and returns after it's closed; the timer
        // fires from the event loop running in between, when the dialog is the active modal
        // widget. The lambda refers to `steps` in this call, so it has to run before the call
        // ends.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<CMainDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
            steps(*dlg);
            dlg->close();
        });
        app.InitInstance();
    };
    // Filled in by the first run and used by the later ones and by the table of cases, so that run
    // has to come first.
    QSize smallest;
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    run([&](CMainDlg& dlg) {
        smallest = dlg.minimumSize();
        const vorlacue::res::DialogTemplate& tmpl =
            *vorlacue::res::findDialogTemplate(IDD_VORLACUE_DIALOG);
        const CDialogUnits units(dlg.font());
        // boundedTo takes the smaller width and the smaller height separately, so on a small
        // screen the first size is cut to the free area.
        EXPECT_EQ(dlg.size(), QSize(units.toPixelsX(tmpl.firstCx),
                                    units.toPixelsY(tmpl.firstCy) + dlg.GetMenu()->height())
                                  .boundedTo(screen))
            << "the first run opens at the template's first size";
        // The size left here when the dialog closes is the one the second run has to open with.
        ASSERT_TRUE(resizeTo(dlg, smallest + QSize(210, 90)));
    });
    // In the desktop's configuration folder, under the program's own name.
    const QString file = QSettings().fileName();
    EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    // section(0, -3) drops the last two parts of the path: "/home/user/.config" becomes "/home".
    // The file has to lie somewhere under what remains.
    EXPECT_TRUE(file.startsWith(QStandardPaths::writableLocation(QStandardPaths::ConfigLocation)
                                    .section(QLatin1Char('/'), 0, -3)));
    EXPECT_EQ(QFileInfo(file).dir().dirName(), QStringLiteral("vorlacue"));

    run([&](CMainDlg& dlg) { EXPECT_EQ(dlg.size(), smallest + QSize(210, 90)); });

    // A size kept for another font or a bigger screen: within the smallest and the screen.
    const struct {
        QSize kept;
        QSize shown;
    } cases[] = {
        {QSize(10, 10), smallest},
        {QSize(100000, 100000), screen},
        {QSize(smallest.width() + 5, 1), QSize(smallest.width() + 5, smallest.height())},
    };
    // Width and height are limited independently. The third case keeps its width, 5 above the
    // smallest, while its height of 1 is raised to the smallest height.
    for (const auto& c : cases) {
        // Written right before the run, because closing the dialog remembers a size again and
        // would replace a value stored earlier. The key must be the one the dialog reads, made
        // from its template id.
        QSettings().setValue(QStringLiteral("dialog%1/size").arg(IDD_VORLACUE_DIALOG), c.kept);
        run([&](CMainDlg& dlg) {
            EXPECT_EQ(dlg.size(), c.shown) << c.kept.width() << "x" << c.kept.height();
            // A window as large as the free area has no room left for its frame, so its position
            // isn't compared.
            if (c.shown != screen) {
                // Within the frame's width and the rounding of odd sizes.
                const QPoint off = dlg.frameGeometry().center() -
                                   QGuiApplication::primaryScreen()->availableGeometry().center();
                // manhattanLength() adds the distances across and down: an offset of 2 and -1
                // counts as 3 and passes, 3 and 2 count as 5 and fail.
                EXPECT_LE(off.manhattanLength(), 4) << "not centred at its remembered size";
            }
        });
    }
    forgetSizes();
}

TEST(WindowLayout, AMaximisedWindowOpensMaximisedAndKeepsItsOwnSize) {
    forgetSizes();
    // Both runs share this one application object, so InitInstance is called on it twice.
    CMainApp app;
    const auto run = [&](const std::function<void(CMainDlg&)>& steps) {
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<CMainDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
            steps(*dlg);
            dlg->close();
        });
        app.InitInstance();
    };
    QSize own;
    run([&](CMainDlg& dlg) {
        ASSERT_TRUE(resizeTo(dlg, dlg.minimumSize() + QSize(40, 30)));
        // Taken before maximising, since size() then reports the maximised size.
        own = dlg.size();
        dlg.showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isMaximized(); }));
    });
    run([&](CMainDlg& dlg) {
        EXPECT_TRUE(dlg.isMaximized());
        // Leaving the maximised state must bring back the size from before it in the earlier run,
        // so the settings have to hold that size as well as the state.
        dlg.showNormal();
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.size() == own; }))
            << dlg.width() << "x" << dlg.height();
    });
    forgetSizes();
}

TEST(Access, EveryControlOfTheMainWindowHasANameFromItsTextOrItsLabel) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        const std::map<int, QString> names = {
            {IDC_LIST, QStringLiteral("Playlist")}, {IDC_TITLE, QStringLiteral("Title")},
            {IDC_PATH, QStringLiteral("Path")},     {IDC_BROWSE, QStringLiteral("Browse")},
            {IDC_ADD, QStringLiteral("Add")},       {IDC_UP, QStringLiteral("UP")},
            {IDC_ABOUT, QStringLiteral("About")},
        };
        for (const auto& [id, name] : names) {
            // What a screen reader is told.
            QAccessibleInterface* access =
                QAccessible::queryAccessibleInterface(dlg.GetDlgItem(id));
            ASSERT_NE(access, nullptr) << id;
            // Compared exactly, so letter case counts: "Up" would not pass for "UP".
            EXPECT_EQ(access->text(QAccessible::Name), name) << id;
        }
        // Catches controls that the table doesn't list, and prints the class of a nameless one.
        // Widgets nested inside a control, such as a list's viewport, are not looked at.
        for (QWidget* child : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            EXPECT_FALSE(child->accessibleName().isEmpty()) << child->metaObject()->className();
        }
    });
}

TEST(Access, EditEntryAndImportFolderNameTheirFieldsAndTree) {
    const struct {
        // Makes the dialog when its turn comes, so one exists at a time. It's held as a CDialog so
        // that both classes share the loop, and it's destroyed at the end of the loop's body,
        // after runModal has returned.
        std::function<std::unique_ptr<CDialog>()> make;
        std::map<int, QString> names;
    } dialogs[] = {
        {[] { return std::make_unique<CEditEntryDlg>(); },
         {{IDC_TITLE, QStringLiteral("Title")},
          {IDC_EDIT_PATH, QStringLiteral("Path")},
          {IDOK, QStringLiteral("OK")},
          {IDCANCEL, QStringLiteral("Cancel")}}},
        {[] { return std::make_unique<CImportFolderDlg>(); },
         {{IDC_TREE, QStringLiteral("Folders")},
          {IDC_RECURSE, QStringLiteral("Recurse  Subdirectories")}}},
    };
    for (const auto& d : dialogs) {
        const std::unique_ptr<CDialog> dlg = d.make();
        runModal(*dlg, [&] {
            for (const auto& [id, name] : d.names) {
                QAccessibleInterface* access =
                    QAccessible::queryAccessibleInterface(dlg->GetDlgItem(id));
                ASSERT_NE(access, nullptr) << id;
                // The match is exact here too, down to the two spaces in the check box's text.
                EXPECT_EQ(access->text(QAccessible::Name), name) << id;
            }
            for (QWidget* child : dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                EXPECT_FALSE(child->accessibleName().isEmpty()) << child->metaObject()->className();
            }
        });
    }
}

TEST(Access, AFieldIsNamedByTheStaticBesideItOrJustAboveIt) {
    using vorlacue::res::ControlKind;
    using vorlacue::res::ControlTemplate;
    // The four numbers after the text are x, y, width and height in dialog units. Control 0 ends
    // at x 22 and control 1 starts at 24, so they count as neighbours. Control 2 ends at y 38 and
    // control 3 starts at 40, close enough for a label above; control 4 ends at 68 and control 5
    // starts at 80, which is too far. The order matters, as the cases refer to positions in this
    // array.
    constexpr ControlTemplate kControls[] = {
        {1, ControlKind::Static, u"&Beside:", 2, 10, 20, 8, 0},          // 0
        {2, ControlKind::Edit, u"", 24, 8, 60, 12, 0},                   // 1: beside 0
        {3, ControlKind::Static, u"Above:", 2, 30, 30, 8, 0},            // 2
        {4, ControlKind::Edit, u"", 2, 40, 60, 12, 0},                   // 3: above 2
        {5, ControlKind::Static, u"Far away:", 2, 60, 30, 8, 0},         // 4
        {6, ControlKind::ListBox, u"", 2, 80, 60, 40, 0},                // 5: too far below 4
        {7, ControlKind::ListBox, u"", 70, 80, 60, 40, 0, 0, u"Named"},  // 6: its own name
        {8, ControlKind::PushButton, u"Go", 24, 30, 30, 10, 0},          // 7: its text
        {9, ControlKind::Static, u"", 90, 8, 20, 8, 0},                  // 8: no text
        {10, ControlKind::Edit, u"", 112, 8, 20, 12, 0},                 // 9: nothing
    };
    const struct {
        std::size_t index;
        // The position of the static that names the control; the array's size stands for none.
        std::size_t label;
        QString name;
    } cases[] = {
        {1, 0, QStringLiteral("Beside")},
        {3, 2, QStringLiteral("Above")},
        {5, std::size(kControls), {}},
        {6, std::size(kControls), QStringLiteral("Named")},
        {7, std::size(kControls), QStringLiteral("Go")},
        {9, std::size(kControls), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(labelOf(kControls, c.index), c.label) << c.index;
        // The name drops the label's mnemonic sign and its colon: "&Beside:" is announced as
        // "Beside". A control's own name or text serves without any label.
        EXPECT_EQ(accessibleNameOf(kControls, c.index), c.name) << c.index;
    }
}

TEST(HighDpi, TheIconHasSharpImagesForScaledScreensAndLargeViews) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        const QIcon icon = dlg.windowIcon();
        // The ratio of 1.0 makes the result independent of the screen's scaling, and the common
        // pixel format makes pixel values comparable between images.
        const QImage art32 =
            icon.pixmap(QSize(32, 32), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage art16 =
            icon.pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(art32.size(), QSize(32, 32));
        // Which drawing each size repeats, and how many times: whole pixels only.
        const struct {
            int size;
            const QImage* art;
        } cases[] = {{24, &art16}, {48, &art16},  {64, &art32},
                     {96, &art32}, {128, &art32}, {256, &art32}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.size);
            // A pixmap could also be scaled down from a bigger image on request; this asks for a
            // stored image of exactly this size.
            ASSERT_TRUE(icon.availableSizes().contains(QSize(c.size, c.size)));
            const QImage image = icon.pixmap(QSize(c.size, c.size), 1.0)
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(image.size(), QSize(c.size, c.size));
            int wrong = 0;
            for (int y = 0; y < c.size; ++y) {
                for (int x = 0; x < c.size; ++x) {
                    // Finds the source pixel by rounding down. At 48 from 16, columns 0 to 2 read
                    // source column 0 and column 3 reads 1. At 24 from 16, columns 0 to 5 read 0,
                    // 0, 1, 2, 2, 3: source columns are used twice and once in turn, without
                    // blending.
                    const int sx = x * c.art->width() / c.size;
                    const int sy = y * c.art->height() / c.size;
                    // Mismatches are counted, not reported one by one, so a bad image gives a
                    // single failure with its count instead of up to 65536 at size 256.
                    wrong += image.pixel(x, y) != c.art->pixel(sx, sy);
                }
            }
            EXPECT_EQ(wrong, 0);
        }
        // At 200%, the title bar's 16 and 32 pixels come from the 32 and 64 pixel images.
        const QImage doubled = icon.pixmap(QSize(32, 32), 2.0).toImage();
        EXPECT_EQ(doubled.size(), QSize(64, 64));
        // FastTransformation repeats pixels without smoothing, so a blurred enlargement would not
        // be equal.
        EXPECT_EQ(doubled.convertToFormat(QImage::Format_ARGB32),
                  art32.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    });
}

TEST(WindowLayout, EditEntryAndImportFolderGiveTheirFieldsAndTreeTheRoom) {
    forgetSizes();
    const struct {
        int templateId;
        std::function<std::unique_ptr<CDialog>()> make;
        std::map<int, Follows> follows;
    } dialogs[] = {
        {IDD_EDIT_ENTRY,
         [] { return std::make_unique<CEditEntryDlg>(); },
         {{IDOK, Follows::Centre},
          {IDCANCEL, Follows::Centre},
          {IDC_TITLE, Follows::Across},
          {IDC_EDIT_PATH, Follows::Across}}},
        {IDD_IMPORT_FOLDER,
         [] { return std::make_unique<CImportFolderDlg>(); },
         {{IDOK, Follows::BottomCentre},
          {IDCANCEL, Follows::BottomCentre},
          {IDC_TREE, Follows::Everything},
          {IDC_RECURSE, Follows::BottomCentre}}},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.templateId);
        const vorlacue::res::DialogTemplate& tmpl =
            *vorlacue::res::findDialogTemplate(d.templateId);
        const std::unique_ptr<CDialog> dlg = d.make();
        runModal(*dlg, [&] {
            const CDialogUnits units(dlg->font());
            // No menu bar height is added here, unlike for the main window.
            const QSize smallest(units.toPixelsX(tmpl.cx), units.toPixelsY(tmpl.cy));
            EXPECT_EQ(dlg->minimumSize(), smallest);
            // With the settings cleared, these dialogs open at their smallest size, so the places
            // recorded next are those before any growth.
            EXPECT_EQ(dlg->size(), smallest);
            // Where the template puts them; a check box as wide as its text needs.
            std::map<int, QRect> before;
            for (const auto& [id, how] : d.follows) {
                before[id] = dlg->GetDlgItem(id)->geometry();
                const QRect place = templatePlace(units, tmpl, id);
                EXPECT_EQ(before[id].topLeft(), place.topLeft()) << id;
                // A control may be wider than in the template, which is why the growth is checked
                // against the measured places and not against the template's.
                EXPECT_GE(before[id].width(), place.width()) << id;
                EXPECT_LE(before[id].right(), dlg->width()) << id;
            }
            const QSize growth(260, 140);
            ASSERT_TRUE(resizeTo(*dlg, smallest + growth));
            for (const auto& [id, how] : d.follows) {
                // With a growth of 260 by 140, a Centre control moves 130 across and not down,
                // while a BottomCentre one moves 130 across and 140 down.
                EXPECT_EQ(dlg->GetDlgItem(id)->geometry(),
                          followed(before[id], how, growth.width(), growth.height()))
                    << id;
            }
            // qobject_cast gives null for a null pointer as well as for another type of widget, so
            // a dialog without this check box skips the test of its width.
            if (auto* box = qobject_cast<QCheckBox*>(dlg->GetDlgItem(IDC_RECURSE))) {
                EXPECT_GE(box->width(), box->sizeHint().width()) << "the box's text is cut off";
            }
        });
    }
    forgetSizes();
}
