// Edit Entry from OK until the list has painted, the first of a session against the later
// ones: each run is a fresh process with fresh settings, which loads the mixed shuffled
// 100,000-entry file into the window at one of the three sizes and edits an entry in the
// middle of the list five times (goal: the first within 2 ms, as the later ones are).
//   edit_bench [DATA_FOLDER [RUNS]]
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "app/edit_entry_dlg.h"
#include "app/main_dlg.h"
#include "playlist/formats/asx.h"
#include "ui_support.h"

using namespace vorlacue;

namespace {

constexpr int kEditsAProcess = 5;

// One process: prints the time of each Edit Entry, the first one first.
int child(const std::string& playlist, QSize size) {
    vorlacue::EntryStore entries =
        vorlacue::readEntries(std::string_view(bench::readFile(playlist)));
    CMainDlg dlg;
    std::vector<double> times;
    bool painted = true;
    QTimer::singleShot(0, &dlg, [&] {
        if (!size.isEmpty()) {
            dlg.resize(size);
        }
        auto* view = qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
        bench::PaintWatch watch({view->viewport(), view->verticalScrollBar()});
        dlg.m_list.replaceSorted(std::move(entries));
        watch.wait();
        // The paint that counts is the first one after the edited entry is back in the list.
        QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, [&] { watch.arm(); });
        for (int run = 0; run < kEditsAProcess; ++run) {
            const int row = dlg.m_list.count() / 2;
            const QModelIndex index = view->model()->index(row, 0);
            view->scrollTo(index);
            QApplication::processEvents();
            const QPoint at = view->visualRect(index).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QElapsedTimer timer;
            QTimer::singleShot(0, &dlg, [&] {
                auto* edit = qobject_cast<CEditEntryDlg*>(QApplication::activeModalWidget());
                if (edit == nullptr) {
                    std::fprintf(stderr, "Edit Entry did not open\n");
                    std::exit(1);
                }
                // As a user reads the dialog before pressing OK: what its opening repaints
                // (the main window, no longer active) is done before the clock starts.
                bench::settle();
                qobject_cast<QLineEdit*>(edit->GetDlgItem(IDC_TITLE))
                    ->setText(QStringLiteral("Edited %1").arg(run));
                watch.arm();
                timer.start();
                qobject_cast<QAbstractButton*>(edit->GetDlgItem(IDOK))->click();
            });
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            painted &= watch.wait();
            times.push_back(bench::ms(timer));
        }
        dlg.close();
    });
    dlg.DoModal();
    for (double t : times) {
        std::printf("%.3f ", t);
    }
    std::printf("%s\n", painted ? "painted" : "unpainted");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::freshSettings();
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() == 5 && args[1] == QStringLiteral("--child")) {
        return child(args[2].toStdString(), QSize(args[3].toInt(), args[4].toInt()));
    }
    const std::string playlist =
        bench::dataFolder(argc > 1 ? argv[1] : nullptr) + "/mixed-shuffled-100000.asx";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    bench::readFile(playlist);  // ends here with a word when it is missing
    std::printf("Edit Entry, OK until painted, %d fresh processes a size, 100,000 entries:\n",
                runs);
    bool met = true;
    for (const bench::WindowSize& size : bench::windowSizes()) {
        std::vector<double> first, later;
        bool painted = true;
        for (int run = 0; run < runs; ++run) {
            QProcess process;
            // Settings of its own for every process, so each one opens at the default size.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("XDG_CONFIG_HOME"));
            process.setProcessEnvironment(env);
            process.start(
                args[0], {QStringLiteral("--child"), QString::fromStdString(playlist),
                          QString::number(size.size.width()), QString::number(size.size.height())});
            process.waitForFinished(-1);
            const QStringList words =
                QString::fromUtf8(process.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
            if (words.size() != kEditsAProcess + 1) {
                std::fprintf(stderr, "a run failed: %s\n",
                             process.readAllStandardError().constData());
                return 1;
            }
            first.push_back(words[0].toDouble());
            for (int i = 1; i < kEditsAProcess; ++i) {
                later.push_back(words[i].toDouble());
            }
            painted &= words.back().trimmed() == QStringLiteral("painted");
        }
        const Stats a = stats(first);
        const Stats b = stats(later);
        met &= a.worst <= 2.0 && b.worst <= 2.0;
        std::printf("  window %-9s first %.3f ms (worst %.3f), later %.3f ms (worst %.3f)%s\n",
                    size.name, a.median, a.worst, b.median, b.worst,
                    painted ? "" : "  (a list did not paint: not valid)");
    }
    std::printf("goal: every Edit Entry within 2 ms %s\n", met ? "met" : "MISSED");
    return 0;
}
