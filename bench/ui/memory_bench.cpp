// The whole process's heap in the real window, against the UTF-16 text of the entries it
// holds: after a Load of the mixed shuffled 100,000-entry file (goal: at most 1.1 times), and
// after 100,000 random UP and DOWN through the buttons, each painted (goal: at most 1.3
// times), each once the window is at rest. Each run is a fresh process with fresh settings
// and state at the default size; the heap of the empty window is taken off. The entry store's own
// count of its heap and the peak resident size of each process are reported beside it.
//   memory_bench [DATA_FOLDER [RUNS [MOVES]]]
#include <malloc.h>

#include <QAbstractButton>
#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "toolkit/qt_text.h"
#include "ui_support.h"

using namespace vorlacue;

namespace {

std::size_t trimmedHeap() {
    malloc_trim(0);
    return bench::heapBytes();
}

// The heap once the window is at rest: the recovery's thread may still be writing the list
// whole from a share of it, which holds text the list has let go of meanwhile. Taken when two
// readings half a second apart agree within a thousandth (at most 30 seconds on).
std::size_t heapAtRest() {
    std::size_t before = trimmedHeap();
    for (int round = 0; round < 60; ++round) {
        QTest::qWait(500);
        bench::settle();
        const std::size_t now = trimmedHeap();
        const std::size_t change = now > before ? now - before : before - now;
        if (change * 1000 <= now) {
            return now;
        }
        before = now;
    }
    return before;
}

// One process: prints the text's bytes, the heap after the Load and after the moves, and
// the peak resident size in KiB.
int child(const QString& playlist, int moves) {
    CMainDlg dlg;
    int status = 0;
    QTimer::singleShot(0, &dlg, [&] {
        bench::settle();
        const std::size_t empty = trimmedHeap();
        if (!dlg.loadPlaylistFile(FilePath::fromText(toU16View(playlist)))) {
            std::fprintf(stderr, "cannot load %s\n", qPrintable(playlist));
            status = 1;
            dlg.close();
            return;
        }
        bench::settle();
        const std::size_t loaded = heapAtRest();
        const std::size_t storeLoaded = dlg.m_list.store().heapBytes();
        std::size_t text = 0;
        for (std::size_t i = 0; i < dlg.m_list.store().size(); ++i) {
            text += dlg.m_list.store().at(i).size() * sizeof(char16_t);
        }
        std::mt19937 random(42);
        const int n = dlg.m_list.count();
        for (int i = 0; i < moves; ++i) {
            dlg.m_list.select(1 + static_cast<int>(random() % static_cast<unsigned>(n - 2)));
            const int id = random() % 2 == 0 ? IDC_UP : IDC_DOWN;
            qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id))->click();
            bench::settle();
        }
        const std::size_t moved = heapAtRest();
        std::printf("%zu %zu %zu %ld %zu %zu\n", text, loaded - empty, moved - empty,
                    bench::peakKb(), storeLoaded, dlg.m_list.store().heapBytes());
        dlg.close();
    });
    dlg.DoModal();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::freshSettings();
    // The unsaved list the moves leave is kept for a next start: in a folder of the run's own.
    const QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() == 4 && args[1] == QStringLiteral("--child")) {
        return child(args[2], args[3].toInt());
    }
    const std::string playlist =
        bench::dataFolder(argc > 1 ? argv[1] : nullptr) + "/mixed-shuffled-100000.asx";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int moves = argc > 3 ? std::max(0, std::atoi(argv[3])) : 100000;
    bench::readFile(playlist);  // ends here with a word when it is missing
    std::printf("whole heap against the UTF-16 text, %d fresh processes, %d moves each:\n", runs,
                moves);
    std::vector<double> afterLoad, afterMoves;
    for (int run = 0; run < runs; ++run) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        process.setProcessEnvironment(env);
        process.start(args[0], {QStringLiteral("--child"), QString::fromStdString(playlist),
                                QString::number(moves)});
        process.waitForFinished(-1);
        const QStringList words =
            QString::fromUtf8(process.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
        if (process.exitCode() != 0 || words.size() != 6) {
            std::fprintf(stderr, "a run failed: %s\n", process.readAllStandardError().constData());
            return 1;
        }
        const double text = words[0].toDouble();
        afterLoad.push_back(words[1].toDouble() / text);
        afterMoves.push_back(words[2].toDouble() / text);
        std::printf(
            "  run %d: text %.2f MB, after Load %.3f x (the store's own count %.3f x), after the "
            "moves %.3f x (the store's %.3f x), peak resident %.1f MB\n",
            run + 1, text / 1e6, afterLoad.back(), words[4].toDouble() / text, afterMoves.back(),
            words[5].toDouble() / text, words[3].toDouble() / 1024.0);
    }
    const Stats load = stats(afterLoad);
    const Stats moved = stats(afterMoves);
    std::printf("after Load %.3f x (worst %.3f; goal <= 1.1) %s\n", load.median, load.worst,
                load.worst <= 1.1 ? "met" : "MISSED");
    std::printf("after %d moves %.3f x (worst %.3f; goal <= 1.3) %s\n", moves, moved.median,
                moved.worst, moved.worst <= 1.3 ? "met" : "MISSED");
    return 0;
}
