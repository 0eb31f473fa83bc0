// Many entries at once in the real window, each until the list has painted, in fresh
// processes at the default size:
//   - Ctrl+A and Delete on the mixed shuffled 1,000,000-entry file (goal: at most 200 ms);
//   - UP and DOWN on 10,000 entries of the 100,000-entry file, every tenth one selected
//     (goal: at most 100 ms a move).
//   select_bench [DATA_FOLDER [RUNS]]
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "app/main_dlg.h"
#include "playlist/formats/asx.h"
#include "ui_support.h"

using namespace vorlacue;

namespace {

// One process: prints the milliseconds of each measured step.
int child(const std::string& playlist, bool deleteAll) {
    // The list is parsed before the window exists, so reading the file is in none of the measured
    // times.
    vorlacue::EntryStore entries =
        vorlacue::readEntries(std::string_view(bench::readFile(playlist)));
    CMainDlg dlg;
    std::vector<double> times;
    bool painted = true;
    // The zero timer fires once DoModal runs its event loop, so every step below works on a window
    // that is open. The lambda's references to times and painted stay valid because DoModal
    // returns before child does.
    QTimer::singleShot(0, &dlg, [&] {
        auto* view = qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
        bench::PaintWatch watch({view->viewport(), view->verticalScrollBar()});
        dlg.m_list.replaceSorted(std::move(entries));
        watch.wait();
        bench::settle();
        const auto timed = [&](const auto& step) {
            // Paints left over from the step before are delivered here, ahead of arm; otherwise
            // one of them would end the wait early and give too short a time.
            bench::settle();
            watch.arm();
            QElapsedTimer timer;
            timer.start();
            step();
            painted &= watch.wait();
            times.push_back(bench::ms(timer));
        };
        if (deleteAll) {
            view->setFocus(Qt::OtherFocusReason);
            // The selection is made outside timed, whose settle delivers its repaint, so the
            // figure covers the click on Delete until the list has painted.
            QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
            timed([&] { qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_DELETE))->click(); });
        } else {
            std::vector<int> every;
            // With 100,000 entries this takes rows 5, 15, up to 99985. The margin of five leaves
            // the outermost selected rows room to move both ways, and a list of ten or fewer
            // selects nothing.
            for (int row = 5; row < dlg.m_list.count() - 5; row += 10) {
                every.push_back(row);
            }
            dlg.m_list.selectItems(every);
            // Runs 0 and 2 press DOWN, 1 and 3 press UP, so the selection does not drift towards
            // one end.
            for (int run = 0; run < 4; ++run) {
                timed([&] {
                    qobject_cast<QAbstractButton*>(dlg.GetDlgItem(run % 2 == 0 ? IDC_DOWN : IDC_UP))
                        ->click();
                });
            }
        }
        dlg.close();
    });
    dlg.DoModal();
    for (double t : times) {
        std::printf("%.3f ", t);
    }
    // The parent splits this output at spaces: the times come first, one for delete or four for
    // moves, and the verdict must stay the last word.
    std::printf("%s\n", painted ? "painted" : "unpainted");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // This must precede QApplication, which reads the platform choice from the environment when it
    // is built.
    bench::freshSettings();
    // Unsaved lists are kept for a next start: in a folder of the run's own.
    const QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() == 4 && args[1] == QStringLiteral("--child")) {
        return child(args[2].toStdString(), args[3] == QStringLiteral("delete"));
    }
    const std::string folder = bench::dataFolder(argc > 1 ? argv[1] : nullptr);
    // Text that is no number, zero or a negative count gives one run.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    bool met = true;
    for (const auto& [file, what, goal] :
         {std::tuple{"/mixed-shuffled-1000000.asx", "delete", 200.0},
          std::tuple{"/mixed-shuffled-100000.asx", "move", 100.0}}) {
        const std::string playlist = folder + file;
        bench::readFile(playlist);  // ends here with a word when it is missing
        std::vector<double> times;
        bool painted = true;
        for (int run = 0; run < runs; ++run) {
            QProcess process;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The child runs freshSettings itself and so gets its own settings folder.
            env.remove(QStringLiteral("XDG_CONFIG_HOME"));
            process.setProcessEnvironment(env);
            process.start(args[0], {QStringLiteral("--child"), QString::fromStdString(playlist),
                                    QString::fromLatin1(what)});
            process.waitForFinished(-1);
            const QStringList words =
                QString::fromUtf8(process.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
            // A child that never started may still show exit code 0, so at least one time and the
            // verdict are required too.
            if (process.exitCode() != 0 || words.size() < 2) {
                std::fprintf(stderr, "a run failed: %s\n",
                             process.readAllStandardError().constData());
                return 1;
            }
            for (int i = 0; i + 1 < words.size(); ++i) {
                times.push_back(words[i].toDouble());
            }
            // The last word still carries the newline, hence trimmed. One unpainted run marks the
            // whole line.
            painted &= words.back().trimmed() == QStringLiteral("painted");
        }
        const Stats s = stats(times);
        // The slowest single step of all runs decides, not the median.
        met &= s.worst <= goal;
        std::printf("%-40s %.2f ms (worst %.2f; goal <= %.0f ms) %s%s\n",
                    std::string(what) == "delete" ? "Ctrl+A, Delete, 1,000,000 entries:"
                                                  : "UP and DOWN of 10,000 of 100,000 entries:",
                    s.median, s.worst, goal, s.worst <= goal ? "met" : "MISSED",
                    painted ? "" : "  (a list did not paint: not valid)");
    }
    std::printf("goals %s\n", met ? "met" : "MISSED");
    return 0;
}
