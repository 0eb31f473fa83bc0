// An edit repaints the rows it changed and no others, at any window size; and what is on
// screen afterwards is what a full repaint would draw.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <set>
#include <string>
#include <tuple>
#include <vector>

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
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) {
                for (int row = (r.top() + offset) / height; row <= (r.bottom() + offset) / height;
                     ++row) {
                    m_rows.insert(row);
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
    for (const QSize size : {QSize(), QSize(800, 600), QSize(1400, 1000)}) {
        SCOPED_TRACE(size.isEmpty() ? "default size" : std::to_string(size.width()));
        CMainDlg dlg;
        runModal(dlg, [&] {
            if (!size.isEmpty()) {
                dlg.resize(size);
            }
            auto& view = *qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
            for (int i = 0; i < 1000; ++i) {
                const std::u16string n = QString::number(i).toStdU16String();
                dlg.m_list.append(u"Title " + n + u"\t/m/" + n + u".mp3");
            }
            const int height = view.visualRect(view.model()->index(0, 0)).height();
            const int shown = view.viewport()->height() / height;  // rows wholly on screen
            ASSERT_GE(shown, 2);
            // The entry a row below the top, so UP and DOWN stay on screen.
            const int s = 1;
            dlg.m_list.select(s);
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
            EXPECT_EQ(dlg.m_list.textAt(s), u"Edited\t/m/1.mp3");
            EXPECT_TRUE(screenShowsWhatAFullRepaintDraws(*view.viewport()));
            paints.take();
            triggerAction(dlg, QStringLiteral("Undo"));
            EXPECT_EQ(paintedChanged("undo of Edit Entry"), rowsFrom(s, s));
            triggerAction(dlg, QStringLiteral("Redo"));
            EXPECT_EQ(paintedChanged("redo of Edit Entry"), rowsFrom(s, s));

            // Delete changes its row and every row below it on screen, none above.
            dlg.m_list.select(s);
            paintedChanged("select");
            clickControl(dlg, IDC_DELETE);
            EXPECT_EQ(paintedChanged("Delete"), rowsFrom(s, bottom));
            triggerAction(dlg, QStringLiteral("Undo"));
            EXPECT_EQ(paintedChanged("undo of Delete"), rowsFrom(s, bottom));
            EXPECT_TRUE(screenShowsWhatAFullRepaintDraws(*view.viewport()));
            paints.take();  // the fresh drawing's own paint
        });
    }
}
