// Speed of Import, Import Folder and Edit Entry in the real main window on Qt's offscreen
// platform:
//   - recursive import of the library tree until the list has painted, into an empty list and
//     into one that holds the 100,000 entries of a playlist, each run beside a run of
//     `find TREE -type f > /dev/null` on the same warm tree (goals: at most 0.8 and 1.0 times
//     find's time);
//   - opening the Import Folder dialog on the root until its tree has painted, and the
//     double-click that fills a folder of 1,000 subfolders until painted (goal: 50 ms each);
//   - Edit Entry on a list of 100,000, from OK until the list has painted (goal: 2 ms).
// Medians and worst cases are printed, with whether each goal was met.
//
// The tree and the playlist come from $VORLACUE_BENCH_DATA (default build-bench/data, where
// scripts/bench_data.sh puts them): library/ and mixed-shuffled-100000.asx.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../bench_support.h"
#include "app/edit_entry_dlg.h"
#include "app/main_dlg.h"
#include "base/text/text_codec.h"
#include "import/import_folder_dlg.h"
#include "import/scan/folder_scan.h"
#include "playlist/formats/asx.h"
#include "toolkit/qt_text.h"
#include "ui_support.h"

using namespace vorlacue;

// POSIX leaves this declaration to the program. posix_spawnp takes the environment as an argument,
// so find runs with the one this process has.
extern char** environ;

namespace {

// Counts of measured runs. Warm-ups come on top: measureImport first does one find and two imports
// it does not record, and measureDialog loops once more than its count and drops the time of run
// 0. measureEdit keeps the time of every run.
constexpr int kImportRuns = 11;
constexpr int kDialogRuns = 21;
constexpr int kEditRuns = 101;
// Used twice: main creates this many subfolders, and measureDialog compares the opened folder's
// child count with it.
constexpr int kWideFolders = 1000;

using bench::childNamed;
using bench::ms;
using bench::PaintWatch;

// The whole find process, started and waited for, its output thrown away.
double timeFind(const std::string& tree) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The action applies to descriptor 1 of the child alone; this process keeps its own stdout for
    // the report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // argv needs pointers to writable characters, which data() of a non-const string gives. The
    // strings are locals, so they outlive the spawn and the wait.
    std::string find = "find", type = "-type", f = "f";
    std::string path = tree;
    char* argv[] = {find.data(), path.data(), type.data(), f.data(), nullptr};
    // Started before the spawn and read after waitpid, so creating the process and its exit count
    // towards find's time.
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns an error number itself, 0 for success, rather than -1
    // with errno.
    if (posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "find could not be started\n");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double took = ms(timer);
    posix_spawn_file_actions_destroy(&actions);
    return took;
}

vorlacue::EntryStore loadPlaylist(const std::string& file) {
    return vorlacue::readEntries(std::string_view(bench::readFile(file)));
}

// Scrolls first because visualItemRect answers in viewport coordinates, and the clicks have to
// land on a part of the viewport that shows the item.
void doubleClick(QTreeWidget& tree, QTreeWidgetItem* item) {
    tree.scrollToItem(item);
    const QPoint at = tree.visualItemRect(item).center();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Filled by the three measure functions and read by main once the window has closed. The ratios
// are taken run by run, each import over the find just before it. find gets two values a round,
// one for each kind of import, so it ends up with 22 for 11 rounds.
struct Figures {
    std::vector<double> find, importEmpty, importFull, ratioEmpty, ratioFull;
    // Overwritten by every import, so the report shows the count of the last one.
    std::size_t files = 0;
    std::vector<double> scanOne, scanAll, findBeside;
    std::vector<double> openDialog, fillWide, edit;
    // Goes from true to false and never back: one missed paint in any run, warm-ups included,
    // marks the whole report as not valid.
    bool painted = true;
};

void measureImport(CMainDlg& dlg, const std::string& tree, const vorlacue::EntryStore& held,
                   Figures& f) {
    auto* view = qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
    PaintWatch watch(view->viewport());
    const QString folder = QString::fromStdString(tree);
    // Brings the list to its starting state outside the clock, then times a single import. Returns
    // milliseconds from the call until the wait for the paint is over.
    auto import = [&](bool full) {
        dlg.m_list.removeAll();
        if (full) {
            dlg.m_list.appendBulk(held);
        }
        // Delivers the repaints owed for emptying and refilling the list. It has to come before
        // arm(), or one of them could be taken for the paint that shows the import.
        QApplication::processEvents();
        watch.arm();
        QElapsedTimer timer;
        timer.start();
        dlg.importFolder(FilePath::fromText(toU16View(folder)), true);
        f.painted &= watch.wait();
        const double took = ms(timer);
        // Entries added, not rows shown: with 100,000 held and 130,000 rows afterwards this gives
        // 30,000.
        f.files = static_cast<std::size_t>(dlg.m_list.count()) - (full ? held.size() : 0);
        return took;
    };
    // Once each to warm the tree, the caches and the heap.
    timeFind(tree);
    import(false);
    import(true);
    // Each import has its own find directly before it, so a slow spell of the machine tends to
    // weigh on both sides of a ratio. An import of 80 ms after a find of 100 ms gives 0.8, which
    // just meets the goal for the empty list.
    for (int run = 0; run < kImportRuns; ++run) {
        const double findEmpty = timeFind(tree);
        const double empty = import(false);
        const double findFull = timeFind(tree);
        const double full = import(true);
        f.find.push_back(findEmpty);
        f.find.push_back(findFull);
        f.importEmpty.push_back(empty);
        f.importFull.push_back(full);
        f.ratioEmpty.push_back(empty / findEmpty);
        f.ratioFull.push_back(full / findFull);
    }
    dlg.m_list.removeAll();
    // The scan alone, without the list: on one thread and on the readers it starts by default.
    const vorlacue::FilePath root = vorlacue::FilePath::fromBytes(tree + "/");
    for (int run = 0; run < kImportRuns; ++run) {
        // One find a round serves as the yardstick for both scans that follow.
        f.findBeside.push_back(timeFind(tree));
        for (unsigned threads : {1u, 0u}) {
            QElapsedTimer timer;
            timer.start();
            // The store is still alive when the timer is read below, so freeing its entries is not
            // part of the scan's time.
            const vorlacue::EntryStore found = vorlacue::scanFolder(root, true, threads);
            (threads == 1 ? f.scanOne : f.scanAll).push_back(ms(timer));
        }
    }
}

void measureDialog(CMainDlg& dlg, const std::string& wideParent, Figures& f) {
    // Opening: from the start of the run until the tree has painted.
    for (int run = 0; run < kDialogRuns + 1; ++run) {
        // A new dialog for each run, built before the clock starts: the time covers DoModal but
        // not the constructor.
        CImportFolderDlg import(&dlg);
        QElapsedTimer timer;
        // Stays negative if no paint is seen, which no real elapsed time can be; the check after
        // DoModal relies on it.
        double took = -1;
        // Watches the events of the whole application, since the dialog's tree need not exist
        // before DoModal runs. It reports one paint and then stays quiet.
        struct FirstTreePaint : QObject {
            CImportFolderDlg* dialog;
            std::function<void()> painted;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Paint) {
                    auto* widget = qobject_cast<QWidget*>(watched);
                    // A tree widget paints through its viewport, so the event's target is a child
                    // of the QTreeWidget. The window check leaves out trees of other windows.
                    if (widget && qobject_cast<QTreeWidget*>(widget->parentWidget()) &&
                        widget->window() == dialog && painted) {
                        painted();
                        // Later paints must not overwrite the time. It is cleared only after the
                        // call has returned, because a std::function must not be destroyed while
                        // it runs.
                        painted = nullptr;
                    }
                }
                // Lets the event go on to its widget; true would swallow it and the tree would not
                // paint.
                return false;
            }
        } filter;
        filter.dialog = &import;
        filter.painted = [&] {
            took = ms(timer);
            // Queued rather than called directly: this runs in the middle of delivering a paint
            // event, and the dialog should close only after that is done.
            QTimer::singleShot(0, &import, [&] { import.EndDialog(IDCANCEL); });
        };
        qApp->installEventFilter(&filter);
        timer.start();
        import.DoModal();
        qApp->removeEventFilter(&filter);
        if (took < 0) {
            f.painted = false;
        } else if (run > 0) {
            // Run 0 warms up and its time is dropped, though a paint missed in it still counts.
            f.openDialog.push_back(took);
        }
    }
    // The double-click on a folder of 1,000 subfolders, found as a user finds it.
    const QStringList path = QString::fromStdString(wideParent).split('/', Qt::SkipEmptyParts)
                             << "Wide";
    for (int run = 0; run < kDialogRuns + 1; ++run) {
        CImportFolderDlg import(&dlg);
        // Queued before DoModal, which blocks; the lambda runs in the dialog's event loop.
        QTimer::singleShot(0, &import, [&] {
            auto* tree = qobject_cast<QTreeWidget*>(import.GetDlgItem(IDC_TREE));
            PaintWatch watch(tree->viewport());
            QTreeWidgetItem* item = nullptr;
            // Walks down one folder at a time, opening each but the last. For a parent of /tmp/x
            // the parts are tmp, x and Wide: tmp and x are double-clicked here, while Wide is only
            // found and left for the timed double-click.
            for (int i = 0; i < path.size(); ++i) {
                item = childNamed(*tree, item, path[i]);
                if (item == nullptr) {
                    std::fprintf(stderr, "no folder %s in the tree\n", qPrintable(path[i]));
                    std::exit(1);
                }
                if (i + 1 < path.size()) {
                    doubleClick(*tree, item);
                }
            }
            // Paints still owed for the folders just opened are delivered before the watch is
            // armed, so they cannot end the timed wait early.
            QApplication::processEvents();
            watch.arm();
            QElapsedTimer timer;
            timer.start();
            doubleClick(*tree, item);
            f.painted &= watch.wait();
            if (run > 0) {
                f.fillWide.push_back(ms(timer));
            }
            if (item->childCount() != kWideFolders) {
                std::fprintf(stderr, "the folder showed %d subfolders\n", item->childCount());
            }
            import.EndDialog(IDCANCEL);
        });
        import.DoModal();
    }
}

// Loads the list once and then edits its middle entry again and again through the real dialog, as
// a user would with a double-click.
void measureEdit(CMainDlg& dlg, const vorlacue::EntryStore& held, Figures& f) {
    auto* view = qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
    PaintWatch watch(view->viewport());
    dlg.m_list.removeAll();
    dlg.m_list.appendBulk(held);
    // The paint that counts is the first one after the edited entry is back in the list, not
    // the one the window may get when the dialog goes.
    const QMetaObject::Connection edited =
        QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, [&] { watch.arm(); });
    for (int run = 0; run < kEditRuns; ++run) {
        // Worked out afresh in each run: row 50,000 of 100,000. It is whichever entry stands in
        // the middle then, not necessarily the one edited before.
        const int row = dlg.m_list.count() / 2;
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        QApplication::processEvents();
        const QPoint at = view->visualRect(index).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QElapsedTimer timer;
        // Has to be queued before the double-click, which opens a modal dialog and does not return
        // until that has closed. The lambda runs in the dialog's event loop, while the timer and
        // run it refers to are still in scope.
        QTimer::singleShot(0, &dlg, [&] {
            auto* edit = qobject_cast<CEditEntryDlg*>(QApplication::activeModalWidget());
            if (edit == nullptr) {
                std::fprintf(stderr, "Edit Entry did not open\n");
                std::exit(1);
            }
            qobject_cast<QLineEdit*>(edit->GetDlgItem(IDC_TITLE))
                ->setText(QStringLiteral("Edited %1").arg(run));
            // The click below puts the entry back into the list, and rowsInserted then arms the
            // watch a second time. The clock is not restarted, so the time still runs from OK.
            watch.arm();
            timer.start();
            qobject_cast<QAbstractButton*>(edit->GetDlgItem(IDOK))->click();
        });
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        f.painted &= watch.wait();
        f.edit.push_back(ms(timer));
    }
    // The connection has no receiver object that would end it, and its lambda refers to the local
    // watch, so it must be cut before this function returns.
    QObject::disconnect(edited);
    dlg.m_list.removeAll();
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before QApplication and the main window, so that both are created with the fresh
    // settings in place.
    bench::freshSettings();
    QApplication application(argc, argv);
    const std::string data = bench::dataFolder(argc > 1 ? argv[1] : nullptr);
    // Made absolute so that find and the import are given the same full path, whatever folder the
    // benchmark is started from.
    const std::string tree = std::filesystem::absolute(data + "/library").string();
    const std::string playlist = data + "/mixed-shuffled-100000.asx";
    if (!std::filesystem::is_directory(tree) || !std::filesystem::exists(playlist)) {
        std::fprintf(stderr, "no %s or %s: run scripts/bench_data.sh first\n", tree.c_str(),
                     playlist.c_str());
        return 1;
    }
    // Read once and shared unchanged by the import into a full list and by the edits.
    const vorlacue::EntryStore held = loadPlaylist(playlist);

    // A folder of 1,000 subfolders in a folder of the benchmark's own.
    std::string wideParent =
        (std::filesystem::temp_directory_path() / "vorlacue-bench-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so wideParent holds the real name
    // afterwards.
    if (mkdtemp(wideParent.data()) == nullptr) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // measureDialog looks up each part of this path in the tree, so symbolic links are resolved
    // first and the parts name real folders.
    wideParent = std::filesystem::canonical(wideParent).string();
    for (int i = 1; i <= kWideFolders; ++i) {
        std::filesystem::create_directories(wideParent + "/Wide/Folder " + std::to_string(i));
    }

    Figures f;
    CMainDlg dlg;
    // The measurements need a running window, so they are queued to run inside DoModal's event
    // loop, one after the other. Closing the window then lets DoModal return and the report begin.
    QTimer::singleShot(0, &dlg, [&] {
        measureImport(dlg, tree, held, f);
        measureDialog(dlg, wideParent, f);
        measureEdit(dlg, held, f);
        dlg.close();
    });
    dlg.DoModal();
    std::filesystem::remove_all(wideParent);

    const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    const Stats find = stats(f.find), empty = stats(f.importEmpty), full = stats(f.importFull);
    const Stats ratioEmpty = stats(f.ratioEmpty), ratioFull = stats(f.ratioFull);
    std::printf("recursive import of %s (%zu files), until painted, %d runs each beside find:\n",
                tree.c_str(), f.files, kImportRuns);
    std::printf("  find -type f:             median %7.1f ms, worst %7.1f ms\n", find.median,
                find.worst);
    // The verdict rests on the median of the ratios run by run, not on the ratio of the two
    // medians printed before it; the worst ratio is shown but not judged.
    std::printf(
        "  into an empty list:       median %7.1f ms, worst %7.1f ms;"
        " ratio to find median %.2f, worst %.2f (goal <= 0.80) %s\n",
        empty.median, empty.worst, ratioEmpty.median, ratioEmpty.worst,
        verdict(ratioEmpty.median <= 0.8));
    std::printf(
        "  into a list of %zu:  median %7.1f ms, worst %7.1f ms;"
        " ratio to find median %.2f, worst %.2f (goal <= 1.00) %s\n",
        held.size(), full.median, full.worst, ratioFull.median, ratioFull.worst,
        verdict(ratioFull.median <= 1.0));
    const Stats findBeside = stats(f.findBeside), one = stats(f.scanOne), all = stats(f.scanAll);
    std::printf(
        "  the scan alone, no list:  one thread median %.1f ms (worst %.1f), default"
        " readers median %.1f ms (worst %.1f), find beside them median %.1f ms\n",
        one.median, one.worst, all.median, all.worst, findBeside.median);
    const Stats open = stats(f.openDialog), wide = stats(f.fillWide), edit = stats(f.edit);
    std::printf(
        "Import Folder on / until painted (%d runs): median %.2f ms, worst %.2f ms"
        " (goal <= 50) %s\n",
        kDialogRuns, open.median, open.worst, verdict(open.median <= 50));
    std::printf(
        "double-click on a folder of %d subfolders until painted (%d runs): median"
        " %.2f ms, worst %.2f ms (goal <= 50) %s\n",
        kWideFolders, kDialogRuns, wide.median, wide.worst, verdict(wide.median <= 50));
    std::printf(
        "Edit Entry on a list of %zu, OK until painted (%d runs): median %.3f ms,"
        " worst %.3f ms (goal <= 2) %s\n",
        held.size(), kEditRuns, edit.median, edit.worst, verdict(edit.median <= 2));
    if (!f.painted) {
        std::printf("a view did not paint in time: the figures are not valid\n");
    }
    // Missed goals and missed paints are told in the text alone and do not change the exit status.
    return 0;
}
