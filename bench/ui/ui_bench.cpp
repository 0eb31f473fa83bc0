// The playlist list control in the real main window on the offscreen platform, on generated
// playlists (scripts/bench_data.sh makes them; the folder is the first argument, else
// $VORLACUE_BENCH_DATA, else build-bench/data):
//   - Load's fill of the list, the sort included, until the list has painted, against
//     QListWidget::addItems with uniform item sizes for the same strings in the same order
//     (goal: half its time), on the mixed and ascii files in shuffled and album order, and on
//     a file this program saved, whose entries are in list order already (goal: a fifth).
//     Each run is a first fill in a fresh window or widget, the heap trimmed before each.
//   - UP and DOWN at random places, 100,000 of them by default (second argument; "edits" as
//     the third measures the edits alone), at the default size, 800x600 and 1400x1000, then
//     Delete and Add, each until painted: median, worst and the 99.9th percentile (goals: every
//     one at most 2 ms, 99.9% within 1 ms).
//   - the heap the entry store holds after the Load and after the edits (goals: at most 1.3
//     and 2 times the entries' UTF-16 bytes).
#include <malloc.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../bench_support.h"
#include "app/main_dlg.h"
#include "base/text/text_codec.h"
#include "playlist/entry_store.h"
#include "playlist/memory_list.h"
#include "tests/reference/asx_reference.h"
#include "toolkit/qt_text.h"
#include "ui_support.h"

using namespace vorlacue;

namespace {

constexpr int kFillRuns = 7;

using bench::ms;
using bench::PaintWatch;
using bench::readFile;

bool g_painted = true;

// The time the calling thread has run, in milliseconds.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
// The list's size in the window, which the stock widget is given too.
QSize g_viewSize;

QAbstractItemView* listView(CMainDlg& dlg) {
    return qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
}

// Runs body inside a fresh main window's modal loop.
template <class Body>
void inWindow(Body&& body) {
    CMainDlg dlg;
    QTimer::singleShot(0, &dlg, [&] {
        body(dlg);
        dlg.close();
    });
    dlg.DoModal();
}

// Load's fill of a fresh window's list, and the stock widget's addItems of the same strings,
// run after run, side by side.
struct Fill {
    Stats ours, widget, sort;
};

Fill measureFill(const vorlacue::EntryStore& entries) {
    QStringList strings;
    strings.reserve(static_cast<qsizetype>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        strings.push_back(toQString(entries.at(i)));
    }
    std::vector<double> ours, widget, sort;
    for (int run = 0; run < kFillRuns; ++run) {
        {
            // The part of the fill that is the sort and the layout after it.
            vorlacue::EntryStore copy = entries;
            malloc_trim(0);
            QElapsedTimer timer;
            timer.start();
            copy.sortStable();
            sort.push_back(ms(timer));
        }
        inWindow([&](CMainDlg& dlg) {
            PaintWatch watch(listView(dlg)->viewport());
            watch.wait();
            g_viewSize = listView(dlg)->size();
            vorlacue::EntryStore copy = entries;
            malloc_trim(0);
            watch.arm();
            QElapsedTimer timer;
            timer.start();
            dlg.m_list.replaceSorted(std::move(copy));
            g_painted &= watch.wait();
            ours.push_back(ms(timer));
        });
        {
            QListWidget list;
            list.setUniformItemSizes(true);
            list.resize(g_viewSize);
            list.show();
            PaintWatch watch(list.viewport());
            watch.wait();
            malloc_trim(0);
            watch.arm();
            QElapsedTimer timer;
            timer.start();
            list.addItems(strings);
            g_painted &= watch.wait();
            widget.push_back(ms(timer));
        }
    }
    return {stats(ours), stats(widget), stats(sort)};
}

std::size_t textBytes(const vorlacue::EntryStore& store) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < store.size(); ++i) {
        bytes += store.at(i).size() * sizeof(char16_t);
    }
    return bytes;
}

struct Edits {
    Stats up, down, del, add, undo;
    // The window's thread's own time for the same edits, which a busy machine does not
    // lengthen as it does the time until painted.
    Stats moveCpu, editCpu;
    double afterLoad = 0, afterEdits = 0, peak = 0;
    int moves = 0;
};

// Edits through the buttons, as the user gives them, each until the list has painted, in a
// window of the given size (empty: as it opens).
Edits measureEdits(const vorlacue::EntryStore& entries, int moves, QSize size) {
    Edits e;
    e.moves = moves;
    inWindow([&](CMainDlg& dlg) {
        if (!size.isEmpty()) {
            dlg.resize(size);
        }
        QAbstractItemView* view = listView(dlg);
        PaintWatch watch({view->viewport(), view->verticalScrollBar()});
        dlg.m_list.replaceSorted(vorlacue::EntryStore(entries));
        watch.wait();
        const double text = static_cast<double>(textBytes(dlg.m_list.store()));
        e.afterLoad = static_cast<double>(dlg.m_list.store().heapBytes()) / text;
        std::mt19937 random(42);
        std::vector<double> moveCpu, editCpu;
        const auto click = [&](int id, int select) {
            // A selection that changes paints; one already there paints nothing to wait for.
            if (dlg.m_list.currentSelection() != select) {
                dlg.m_list.select(select);
                watch.arm();
                watch.wait();
            }
            auto* button = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id));
            watch.arm();
            const double cpuBefore = threadCpuMs();
            QElapsedTimer timer;
            timer.start();
            button->click();
            g_painted &= watch.wait();
            const double wall = ms(timer);
            (id == IDC_UP || id == IDC_DOWN ? moveCpu : editCpu)
                .push_back(threadCpuMs() - cpuBefore);
            return wall;
        };
        std::vector<double> up, down;
        const int n = dlg.m_list.count();
        moveCpu.reserve(static_cast<std::size_t>(moves));
        for (int i = 0; i < moves; ++i) {
            const int at = 1 + static_cast<int>(random() % static_cast<unsigned>(n - 2));
            if (random() % 2 == 0) {
                up.push_back(click(IDC_UP, at));
            } else {
                down.push_back(click(IDC_DOWN, at));
            }
            e.peak = std::max(e.peak, static_cast<double>(dlg.m_list.store().heapBytes()) / text);
        }
        e.afterEdits = static_cast<double>(dlg.m_list.store().heapBytes()) / text;
        e.up = stats(up);
        e.down = stats(down);
        auto* title = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_TITLE));
        auto* path = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_PATH));
        title->setText(QStringLiteral("99 - Added Track"));
        path->setText(QStringLiteral("/home/user/Music/Added/99 - Added Track.mp3"));
        std::vector<double> del, add;
        for (int i = 0; i < 1001; ++i) {
            del.push_back(click(IDC_DELETE, dlg.m_list.count() / 2));
            add.push_back(click(IDC_ADD, dlg.m_list.count() / 2));
        }
        e.del = stats(del);
        e.add = stats(add);
        e.moveCpu = stats(moveCpu);
        e.editCpu = stats(editCpu);
        // Undo takes back the Adds and Deletes, from the last one on.
        QAction* undo = nullptr;
        for (QAction* action : dlg.findChildren<QAction*>()) {
            if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Z)) {
                undo = action;
            }
        }
        std::vector<double> undone;
        // As many as the history keeps (its last 100 steps).
        for (int i = 0; undo != nullptr && undo->isEnabled() && i < 1001; ++i) {
            watch.arm();
            QElapsedTimer timer;
            timer.start();
            undo->trigger();
            g_painted &= watch.wait();
            undone.push_back(ms(timer));
        }
        e.undo = undone.empty() ? Stats{} : stats(undone);
    });
    return e;
}

vorlacue::EntryStore load(const std::string& bytes) {
    return vorlacue::readEntries(std::string_view(bytes));
}

void printFill(const char* what, const Fill& f, double goal) {
    const double ratio = f.ours.median / f.widget.median;
    std::printf(
        "  %-34s ours %7.1f ms (worst %7.1f)  QListWidget %7.1f ms (worst %7.1f)  ratio %.2f "
        "(goal <= %.2f) %s; the sort alone %.1f ms (worst %.1f)\n",
        what, f.ours.median, f.ours.worst, f.widget.median, f.widget.worst, ratio, goal,
        ratio <= goal ? "met" : "MISSED", f.sort.median, f.sort.worst);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes
    bench::freshSettings();
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    const std::string folder = bench::dataFolder(argc > 1 ? argv[1] : nullptr);
    const int moves = args.size() > 2 ? args[2].toInt() : 100000;

    // "edits" as the third argument measures the edits alone.
    const bool fills = args.size() <= 3 || args[3] != QStringLiteral("edits");
    vorlacue::EntryStore mixedShuffled = load(readFile(folder + "/mixed-shuffled-100000.asx"));
    if (fills) {
        std::printf("fill until painted, median and worst of %d first fills, 100,000 entries:\n",
                    kFillRuns);
        for (const char* name :
             {"mixed-shuffled", "mixed-album", "ascii-shuffled", "ascii-album"}) {
            printFill(name, measureFill(load(readFile(folder + "/" + name + "-100000.asx"))), 0.5);
        }
        // What this program saves after a Load: the entries in list order.
        vorlacue::MemoryList loaded;
        loaded.replaceSorted(vorlacue::EntryStore(mixedShuffled));
        vorlacue::FileBytes saved;
        vorlacue::writePlaylist(loaded, saved);
        printFill("mixed, saved by this program", measureFill(load({saved.data(), saved.size()})),
                  0.2);
    }

    Edits e;
    for (const bench::WindowSize& size : bench::windowSizes()) {
        // The default size first: the window remembers a size it was given.
        e = measureEdits(mixedShuffled, moves, size.size);
        std::printf(
            "edits until painted on the mixed shuffled file, window %s, median and worst:\n",
            size.name);
        std::printf(
            "  %d random UP and DOWN: UP %.3f ms (worst %.3f, 99.9%% within %.3f), DOWN %.3f ms "
            "(worst %.3f, 99.9%% within %.3f)\n",
            e.moves, e.up.median, e.up.worst, e.up.rare, e.down.median, e.down.worst, e.down.rare);
        std::printf(
            "  the window's thread's own time: UP and DOWN %.3f ms (worst %.3f, 99.9%% within "
            "%.3f), Delete and Add %.3f ms (worst %.3f, 99.9%% within %.3f)\n",
            e.moveCpu.median, e.moveCpu.worst, e.moveCpu.rare, e.editCpu.median, e.editCpu.worst,
            e.editCpu.rare);
        std::printf(
            "  1001 Delete and Add in the middle, then undo of the last 100: Delete %.3f ms (worst "
            "%.3f, 99.9%% within %.3f), Add %.3f ms (worst %.3f, 99.9%% within %.3f), undo %.3f "
            "ms (worst %.3f)\n",
            e.del.median, e.del.worst, e.del.rare, e.add.median, e.add.worst, e.add.rare,
            e.undo.median, e.undo.worst);
        const double worst =
            std::max({e.up.worst, e.down.worst, e.del.worst, e.add.worst, e.undo.worst});
        const double rare = std::max({e.up.rare, e.down.rare, e.del.rare, e.add.rare});
        std::printf("  worst edit %.3f ms (goal <= 2) %s, 99.9%% within %.3f ms (goal <= 1) %s\n",
                    worst, worst <= 2.0 ? "met" : "MISSED", rare, rare <= 1.0 ? "met" : "MISSED");
    }
    std::printf(
        "entry store heap against the UTF-16 text: after Load %.2f x (goal <= 1.3) %s; after the "
        "moves %.2f x, highest on the way %.2f x (goal <= 2) %s\n",
        e.afterLoad, e.afterLoad <= 1.3 ? "met" : "MISSED", e.afterEdits, e.peak,
        e.peak <= 2.0 ? "met" : "MISSED");
    if (!g_painted) {
        std::printf("a view did not paint within a second: the figures are not valid\n");
    }
    return 0;
}
