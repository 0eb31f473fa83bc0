// An edit repaints the rows it changed and no others, at any window size, and rows that only
// move (a scroll, the rows below a Delete) are moved rather than painted; what is on screen
// afterwards is what a full repaint would draw.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../temp_tree.h"
#include "app/edit_entry_dlg.h"
#include "app/main_dlg.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

// The rows each paint of the list's viewport covered, read from the paint events' regions.
class RowPaints : public QObject {
public:
    explicit RowPaints(QAbstractItemView& view) : m_view(view) {
        view.viewport()->installEventFilter(this);
    }
    std::set<int> take() {
        // Every change the step queued, and every paint it asked for, done.
        EXPECT_TRUE(deliverPendingEvents());
        return std::exchange(m_rows, {});
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const int height = m_view.visualRect(m_view.model()->index(0, 0)).height();
            const int offset = m_view.verticalScrollBar()->value();
            // A row counts as painted when its middle line is: the edges of its neighbours,
            // which its glyphs may reach into, are painted with it.
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) {
                for (int row = (r.top() + offset) / height; row <= (r.bottom() + offset) / height;
                     ++row) {
                    const int middle = row * height - offset + height / 2;
                    if (middle >= r.top() && middle <= r.bottom()) {
                        m_rows.insert(row);
                    }
                }
            }
        }
        return false;
    }

private:
    QAbstractItemView& m_view;
    std::set<int> m_rows;
};

// What each row on screen shows: its text, whether it is selected, whether it has the focus.
using Picture = std::vector<std::tuple<QString, bool, bool>>;

Picture pictureOf(QAbstractItemView& view) {
    Picture picture;
    const int height = view.visualRect(view.model()->index(0, 0)).height();
    const int offset = view.verticalScrollBar()->value();
    for (int row = offset / height; row <= (offset + view.viewport()->height() - 1) / height;
         ++row) {
        const QModelIndex index = view.model()->index(row, 0);
        picture.emplace_back(index.data().toString(), view.selectionModel()->isSelected(index),
                             index.isValid() && index == view.currentIndex() && view.hasFocus());
    }
    return picture;
}

// The rows whose picture differs; the view is not scrolled between the two.
std::set<int> changed(const Picture& before, const Picture& after, int top) {
    std::set<int> rows;
    for (std::size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
        if (i >= before.size() || i >= after.size() || before[i] != after[i]) {
            rows.insert(top + static_cast<int>(i));
        }
    }
    return rows;
}

std::set<int> rowsFrom(int first, int last) {
    std::set<int> rows;
    for (int row = first; row <= last; ++row) {
        rows.insert(row);
    }
    return rows;
}

// What the screen shows of the viewport, against the viewport drawn afresh.
bool screenShowsWhatAFullRepaintDraws(QWidget& viewport) {
    const QImage fresh = viewport.grab().toImage();
    const QPoint at = viewport.mapTo(viewport.window(), QPoint(0, 0));
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(viewport.window()->winId(), at.x(), at.y(),
                                          viewport.width(), viewport.height())
                             .toImage();
    return shown.convertToFormat(QImage::Format_RGB32) ==
           fresh.convertToFormat(QImage::Format_RGB32);
}

void triggerAction(CMainDlg& dlg, const QString& startOfText) {
    for (QAction* action : dlg.findChildren<QAction*>()) {
        if (QString(action->text()).remove(QLatin1Char('&')).startsWith(startOfText) &&
            action->isEnabled()) {
            action->trigger();
            return;
        }
    }
    ADD_FAILURE() << "no enabled action " << startOfText.toStdString();
}

}  // namespace

TEST(Repaint, EditsRepaintOnlyTheRowsTheyChange) {
    const vorlacue::testing::TempTree tree;
    // Numbers of four digits, so the order Load sorts them in is theirs.
    std::vector<std::u16string> entries;
    for (int i = 0; i < 1000; ++i) {
        const std::u16string n =
            QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')).toStdU16String();
        // Accents above and descenders below reach into the neighbouring rows.
        entries.push_back(u"Ölçü Ångström gypsy " + n + u"\t/m/" + n + u".mp3");
    }
    for (const QSize size : {QSize(), QSize(800, 600), QSize(1400, 1000)}) {
        SCOPED_TRACE(size.isEmpty() ? "default size" : std::to_string(size.width()));
        CMainDlg dlg;
        runModal(dlg, [&] {
            if (!size.isEmpty()) {
                dlg.resize(size);
            }
            auto& view = *qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
            ASSERT_TRUE(loadEntries(dlg, tree.root(), entries));
            ASSERT_EQ(shownEntries(dlg), entries);
            const int height = view.visualRect(view.model()->index(0, 0)).height();
            const int shown = view.viewport()->height() / height;  // rows wholly on screen
            ASSERT_GE(shown, 2);
            // The entry a row below the top, so UP and DOWN stay on screen.
            const int s = 1;
            pickRow(dlg, s);
            // The look at which entries name no file, after each step, marks every row once;
            // the edits below change no row's mark.
            clickControl(dlg, IDC_UP);
            clickControl(dlg, IDC_DOWN);
            const auto* missing = qobject_cast<QLabel*>(dlg.GetDlgItem(IDC_MISSING_COUNT));
            ASSERT_NE(missing, nullptr);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return missing->text() == QStringLiteral("1000 missing"); }, 60000));
            RowPaints paints(view);
            paints.take();
            Picture before = pictureOf(view);
            // The rows painted are exactly those whose picture changed.
            const auto paintedChanged = [&](const char* what) {
                const std::set<int> painted = paints.take();
                const Picture after = pictureOf(view);
                EXPECT_EQ(painted, changed(before, after, 0)) << what;
                before = after;
                return painted;
            };
            const int bottom = (view.viewport()->height() - 1) / height;

            clickControl(dlg, IDC_UP);
            EXPECT_EQ(paintedChanged("UP"), rowsFrom(s - 1, s));
            clickControl(dlg, IDC_DOWN);
            EXPECT_EQ(paintedChanged("DOWN"), rowsFrom(s - 1, s));
            triggerAction(dlg, QStringLiteral("Undo"));
            EXPECT_EQ(paintedChanged("undo of DOWN"), rowsFrom(s - 1, s));
            triggerAction(dlg, QStringLiteral("Redo"));
            EXPECT_EQ(paintedChanged("redo of DOWN"), rowsFrom(s - 1, s));
            EXPECT_TRUE(screenShowsWhatAFullRepaintDraws(*view.viewport()));
            paints.take();  // the fresh drawing's own paint

            // Add goes after the last entry, far below the screen: no row changes.
            typeInto(dlg, IDC_TITLE, QStringLiteral("Added"));
            typeInto(dlg, IDC_PATH, QStringLiteral("/m/added.mp3"));
            paintedChanged("typing");
            clickControl(dlg, IDC_ADD);
            EXPECT_EQ(paintedChanged("Add"), std::set<int>());
            triggerAction(dlg, QStringLiteral("Undo"));
            EXPECT_EQ(paintedChanged("undo of Add"), std::set<int>());

            {
                ModalWatcher watcher(CEditEntryDlg::staticMetaObject, [&](QDialog& edit) {
                    CDialog& box = static_cast<CDialog&>(edit);
                    typeInto(box, IDC_TITLE, QStringLiteral("Edited"));
                    clickControl(box, IDOK);
                });
                // The double-click's own selection paints first.
                const QPoint at = view.visualRect(view.model()->index(s, 0)).center();
                QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
                paintedChanged("the click");
                QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
                EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.seen() == 1; }));
            }
            // The dialog takes the activation from the window and gives it back, which
            // repaints the window whole; the edit's own change is the redo's below.
            paints.take();
            before = pictureOf(view);
            EXPECT_EQ(shownEntries(dlg)[s], u"Edited\t/m/0001.mp3");
            EXPECT_TRUE(screenShowsWhatAFullRepaintDraws(*view.viewport()));
            paints.take();
            triggerAction(dlg, QStringLiteral("Undo"));
            EXPECT_EQ(paintedChanged("undo of Edit Entry"), rowsFrom(s, s));
            triggerAction(dlg, QStringLiteral("Redo"));
            EXPECT_EQ(paintedChanged("redo of Edit Entry"), rowsFrom(s, s));

            // Delete moves every row below it up by one: they are moved, not painted, and only
            // what comes in at the bottom is (with the row above it where the last one shows
            // only in part). Its undo moves them back down and paints the entry it brings back.
            pickRow(dlg, s);
            paintedChanged("select");
            const int viewHeight = view.viewport()->height();
            std::set<int> cameIn;  // the rows mostly in the last row's height of the screen
            for (const int row : {bottom - 1, bottom}) {
                if (row * height + height / 2 >= viewHeight - height) {
                    cameIn.insert(row);
                }
            }
            clickControl(dlg, IDC_DELETE);
            EXPECT_EQ(paints.take(), cameIn) << "Delete";
            EXPECT_TRUE(screenShowsWhatAFullRepaintDraws(*view.viewport()));
            paints.take();
            triggerAction(dlg, QStringLiteral("Undo"));
            EXPECT_EQ(paints.take(), rowsFrom(s, s)) << "undo of Delete";
            EXPECT_TRUE(screenShowsWhatAFullRepaintDraws(*view.viewport()));
            paints.take();

            // UP on the top row and DOWN on the last whole one scroll by a row: the rows on
            // screen move, and only the row that comes into view and the one the entry left
            // are painted (and the edge of the row at the far end, where the last row shows
            // only in part).
            const int top = 500;
            view.verticalScrollBar()->setValue(top * height);
            pickRow(dlg, top);
            paints.take();
            clickControl(dlg, IDC_UP);
            EXPECT_EQ(view.verticalScrollBar()->value(), (top - 1) * height);
            std::set<int> upPainted = paints.take();
            upPainted.erase((view.verticalScrollBar()->value() + viewHeight - 1) / height);
            EXPECT_EQ(upPainted, rowsFrom(top - 1, top)) << "UP at the top";
            EXPECT_TRUE(screenShowsWhatAFullRepaintDraws(*view.viewport()));
            paints.take();
            const int last = top - 1 + shown - 1;
            pickRow(dlg, last);
            paints.take();
            clickControl(dlg, IDC_DOWN);
            const std::set<int> downPainted = paints.take();
            EXPECT_LE(downPainted.size(), 3u) << "DOWN at the bottom";
            EXPECT_TRUE(downPainted.count(last) == 1 && downPainted.count(last + 1) == 1);
            EXPECT_TRUE(screenShowsWhatAFullRepaintDraws(*view.viewport()));
            paints.take();
        });
    }
}
