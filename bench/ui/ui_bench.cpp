// The playlist list with 100,000 entries, in the real main window on the offscreen platform:
//   - one bulk add sorted into the empty list, until the list has painted, against
//     QListWidget::addItems with uniform item sizes for the same strings (goal: half its time);
//   - UP, DOWN, Delete and Add on the middle of the list, each until painted (goal: median
//     at most 2 ms);
//   - the heap the filled list holds (goal: at most 2.5 times the entries' UTF-16 bytes).
// Prints the figures and, for each goal, whether it was met.
#include <malloc.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "playlist/entry_store.h"
#include "playlist/list_order.h"

namespace {

constexpr int kEntries = 100000;
constexpr int kFillRuns = 5;
constexpr int kEditRuns = 101;

std::u16string number(int value, int digits) {
    std::u16string text(static_cast<std::size_t>(digits), u'0');
    for (int i = digits - 1; i >= 0; --i, value /= 10) {
        text[static_cast<std::size_t>(i)] = static_cast<char16_t>(u'0' + value % 10);
    }
    return text;
}

// "NN - Track Name 12345" TAB "/home/user/Music/Artist 0123/Album 04/NN - Track Name 12345.mp3",
// in an order a playlist file might have them: not sorted.
std::vector<std::u16string> makeEntries() {
    std::vector<std::u16string> entries;
    entries.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        const std::u16string title =
            number(i % 20 + 1, 2) + u" - Track Name " + number((i * 7919) % 100000, 5);
        entries.push_back(title + u"\t/home/user/Music/Artist " + number(i / 200, 4) + u"/Album " +
                          number(i / 20 % 10, 2) + u"/" + title + u".mp3");
    }
    std::shuffle(entries.begin(), entries.end(), std::mt19937(42));
    return entries;
}

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Notes each paint of a widget's viewport.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* viewport) { viewport->installEventFilter(this); }
    void arm() { m_painted = false; }
    // Processes events until the next paint is done; false if none came within a second.
    bool wait() {
        QElapsedTimer limit;
        limit.start();
        while (!m_painted && limit.elapsed() < 1000) {
            QApplication::processEvents();
        }
        return m_painted;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            m_painted = true;
        }
        return false;
    }

private:
    bool m_painted = false;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double ms(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Figures {
    double fillOurs = 0, fillWidget = 0, fillPresorted = 0, sortAlone = 0;
    double up = 0, down = 0, del = 0, add = 0;
    double upHandler = 0, downHandler = 0, delHandler = 0, addHandler = 0;
    std::size_t textBytes = 0, heldBytes = 0, storeBytes = 0, heldAfterEdits = 0;
    bool painted = true;
};

void measure(CMainDlg& dlg, const std::vector<std::u16string>& entries, Figures& f) {
    auto* view = qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
    PaintWatch watch(view->viewport());
    vorlacue::EntryStore source;
    for (const std::u16string& e : entries) {
        source.push_back(e);
        f.textBytes += e.size() * sizeof(char16_t);
    }

    // Bulk fill, ours: entries in file order, and entries already in list order (a file this
    // program saved from a loaded list).
    vorlacue::EntryStore presorted;
    {
        std::vector<std::u16string> ordered = entries;
        std::stable_sort(ordered.begin(), ordered.end(), vorlacue::entryLess);
        for (const std::u16string& e : ordered) {
            presorted.push_back(e);
        }
    }
    std::vector<double> runs;
    auto fill = [&](const vorlacue::EntryStore& from) {
        runs.clear();
        for (int run = 0; run < kFillRuns; ++run) {
            dlg.m_list.removeAll();
            QApplication::processEvents();
            malloc_trim(0);
            const std::size_t before = heapInUse();
            vorlacue::EntryStore copy = from;
            watch.arm();
            QElapsedTimer timer;
            timer.start();
            dlg.m_list.replaceSorted(std::move(copy));
            f.painted &= watch.wait();
            runs.push_back(ms(timer));
            f.heldBytes = std::max(f.heldBytes, heapInUse() - before);
            f.storeBytes = dlg.m_list.store().heapBytes();
        }
        return median(runs);
    };
    f.fillPresorted = fill(presorted);
    {
        vorlacue::EntryStore copy = source;
        QElapsedTimer timer;
        timer.start();
        copy.sortStable();
        f.sortAlone = ms(timer);
    }
    f.fillOurs = fill(source);

    // Bulk fill, the stock widget, the same size, the same strings.
    {
        QStringList strings;
        strings.reserve(kEntries);
        for (const std::u16string& e : entries) {
            strings.push_back(QString::fromStdU16String(e));
        }
        QListWidget widget;
        widget.setUniformItemSizes(true);
        widget.resize(view->size());
        widget.show();
        PaintWatch widgetWatch(widget.viewport());
        widgetWatch.wait();
        runs.clear();
        for (int run = 0; run < kFillRuns; ++run) {
            widget.clear();
            QApplication::processEvents();
            widgetWatch.arm();
            QElapsedTimer timer;
            timer.start();
            widget.addItems(strings);
            f.painted &= widgetWatch.wait();
            runs.push_back(ms(timer));
        }
        f.fillWidget = median(runs);
    }

    // Edits in the middle, through the buttons, as the user gives them.
    auto* title = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_TITLE));
    auto* path = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_PATH));
    title->setText(QStringLiteral("99 - Added Track"));
    path->setText(QStringLiteral("/home/user/Music/Added/99 - Added Track.mp3"));
    auto edit = [&](int id, double& whole, double& handler) {
        std::vector<double> total, own;
        auto* button = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id));
        for (int run = 0; run < kEditRuns; ++run) {
            dlg.m_list.select(dlg.m_list.count() / 2);
            watch.arm();
            watch.wait();
            watch.arm();
            QElapsedTimer timer;
            timer.start();
            button->click();
            own.push_back(ms(timer));
            f.painted &= watch.wait();
            total.push_back(ms(timer));
        }
        whole = median(total);
        handler = median(own);
    };
    edit(IDC_UP, f.up, f.upHandler);
    edit(IDC_DOWN, f.down, f.downHandler);
    edit(IDC_DELETE, f.del, f.delHandler);
    edit(IDC_ADD, f.add, f.addHandler);
    f.heldAfterEdits = dlg.m_list.store().heapBytes();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const std::vector<std::u16string> entries = makeEntries();
    Figures f;
    CMainDlg dlg;
    QTimer::singleShot(0, &dlg, [&] {
        measure(dlg, entries, f);
        dlg.close();
    });
    dlg.DoModal();

    const double fillRatio = f.fillOurs / f.fillWidget;
    const double heldRatio = static_cast<double>(f.heldBytes) / static_cast<double>(f.textBytes);
    std::printf("%d entries, %.1f MB of UTF-16 text\n", kEntries, f.textBytes / 1e6);
    std::printf(
        "bulk fill until painted (median of %d): list control %.1f ms, QListWidget "
        "%.1f ms, ratio %.2f (goal <= 0.50)\n",
        kFillRuns, f.fillOurs, f.fillWidget, fillRatio);
    std::printf(
        "  of which EntryStore::sortStable alone %.1f ms; entries already in list order: "
        "%.1f ms, ratio %.2f\n",
        f.sortAlone, f.fillPresorted, f.fillPresorted / f.fillWidget);
    std::printf("edits in the middle until painted (median of %d), handler alone in brackets:\n",
                kEditRuns);
    std::printf(
        "  UP %.3f ms (%.3f)  DOWN %.3f ms (%.3f)  Delete %.3f ms (%.3f)  Add %.3f ms "
        "(%.3f)  (goal <= 2 ms)\n",
        f.up, f.upHandler, f.down, f.downHandler, f.del, f.delHandler, f.add, f.addHandler);
    std::printf(
        "heap held by the filled list: %.2f MB, %.2f x the text (goal <= 2.5); "
        "entry store %.2f MB (%.2f x); store after the edits %.2f MB (%.2f x)\n",
        f.heldBytes / 1e6, heldRatio, f.storeBytes / 1e6,
        static_cast<double>(f.storeBytes) / static_cast<double>(f.textBytes),
        f.heldAfterEdits / 1e6,
        static_cast<double>(f.heldAfterEdits) / static_cast<double>(f.textBytes));
    if (!f.painted) {
        std::printf("a view did not paint within a second: the figures are not valid\n");
    }
    const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    std::printf(
        "goals: bulk fill of sorted entries %s (of entries in file order %s), edits %s, "
        "memory %s\n",
        verdict(f.fillPresorted / f.fillWidget <= 0.5), verdict(fillRatio <= 0.5),
        verdict(std::max({f.up, f.down, f.del, f.add}) <= 2.0), verdict(heldRatio <= 2.5));
    return 0;
}
