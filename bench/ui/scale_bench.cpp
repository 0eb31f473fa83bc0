// The real main window at 100,000 and at 1,000,000 entries, offscreen: Load, Save, Import,
// UP, DOWN, Delete and Edit Entry, each until the list has painted. Each size runs in a
// process of its own, so that its peak memory is its own; the sizes take turns, round after
// round, so that both see the same machine.
//
// Goals: every command at a million entries within 12 times its figure at 100,000; the
// program's peak memory under 1 GB at a million.
//
//   scale_bench PLAYLIST_100K PLAYLIST_1M LIBRARY_100K LIBRARY_1M [ROUNDS]
//
// The playlists are ASX files of that many entries; the libraries folder trees of about that
// many files (scripts/scale_bench.sh makes them and runs this).
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "res/resource.h"
#include "toolkit/qt_text.h"
#include "ui_support.h"

using namespace vorlacue;

namespace {

constexpr int kEditRuns = 21;

using bench::ms;
using bench::PaintWatch;
using bench::peakKb;

// Presses OK in the next dialog that opens over the main window.
void confirmNextDialog(QWidget* main) {
    auto* timer = new QTimer(main);
    QObject::connect(timer, &QTimer::timeout, main, [main, timer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == main) {
            return;
        }
        for (QPushButton* button : modal->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("OK")) {
                timer->deleteLater();
                timer->stop();
                button->click();
                return;
            }
        }
    });
    timer->start(0);
}

// One size in this process: prints "COMMAND MS" for every run and "peak_kb N".
void measure(CMainDlg& dlg, const QString& playlist, const QString& library, bool& ok) {
    auto* view = qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
    PaintWatch watch(view->viewport());
    watch.wait();
    QTemporaryDir out;

    const auto timed = [&](const char* name, const auto& command) {
        watch.arm();
        QElapsedTimer timer;
        timer.start();
        ok &= command();
        ok &= watch.wait();
        std::printf("%s %.3f\n", name, ms(timer));
    };

    timed("Load", [&] { return dlg.loadPlaylistFile(FilePath::fromText(toU16View(playlist))); });
    const int entries = dlg.m_list.count();
    timed("Save", [&] {
        return dlg.savePlaylistFile(
            FilePath::fromText(toU16View(out.filePath(QStringLiteral("saved.asx")))));
    });

    const auto button = [&](int id) { return qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id)); };
    const auto onMiddle = [&](const char* name, const auto& command) {
        for (int run = 0; run < kEditRuns; ++run) {
            dlg.m_list.select(dlg.m_list.count() / 2);
            watch.arm();
            watch.wait();
            timed(name, [&] {
                command();
                return true;
            });
        }
    };
    onMiddle("UP", [&] { button(IDC_UP)->click(); });
    onMiddle("DOWN", [&] { button(IDC_DOWN)->click(); });
    onMiddle("Delete", [&] { button(IDC_DELETE)->click(); });
    onMiddle("EditEntry", [&] {
        confirmNextDialog(&dlg);
        dlg.m_editAction->trigger();
    });

    // Import into an emptied list, so that the list holds what the import found.
    button(IDC_CLEAR)->click();
    QApplication::processEvents();
    timed("Import", [&] {
        dlg.importFolder(FilePath::fromText(toU16View(library)), true);
        return true;
    });
    std::printf("entries %d %d\n", entries, dlg.m_list.count());
}

int runOneSize(const QString& playlist, const QString& library) {
    CMainDlg dlg;
    bool ok = true;
    QTimer::singleShot(0, &dlg, [&] {
        measure(dlg, playlist, library, ok);
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
    std::printf("peak_kb %ld\n", peakKb());
    std::printf("ok %d\n", ok ? 1 : 0);
    return ok ? 0 : 1;
}

struct Samples {
    std::map<std::string, std::vector<double>> byCommand;
    long peakKb = 0;
    std::string entries;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double worst(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
    // Settings and runtime files of its own, never the user's.
    bench::freshSettings();
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() == 4 && args[1] == QStringLiteral("--one")) {
        return runOneSize(args[2], args[3]);
    }
    if (args.size() < 5) {
        // scripts/bench.sh runs every benchmark without arguments; this one needs its data.
        std::printf("scale_bench: skipped, it needs its data (scripts/scale_bench.sh runs it)\n");
        return 0;
    }
    const int rounds = args.size() > 5 ? args[5].toInt() : 3;
    const char* sizes[] = {"100k", "1M"};
    Samples samples[2];
    for (int round = 0; round < rounds; ++round) {
        for (int s = 0; s < 2; ++s) {
            QProcess child;
            child.start(args[0], {QStringLiteral("--one"), args[1 + s], args[3 + s]});
            child.waitForFinished(-1);
            const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
            for (const QByteArray& line : lines) {
                const QList<QByteArray> words = line.split(' ');
                if (words.size() < 2) {
                    continue;
                }
                const std::string key = words[0].toStdString();
                if (key == "peak_kb") {
                    samples[s].peakKb = std::max(samples[s].peakKb, words[1].toLong());
                } else if (key == "entries") {
                    samples[s].entries = line.mid(8).toStdString();
                } else if (key == "ok") {
                    if (words[1] != "1") {
                        std::printf("round %d, %s: a command failed or did not paint\n", round,
                                    sizes[s]);
                    }
                } else {
                    samples[s].byCommand[key].push_back(words[1].toDouble());
                }
            }
            if (child.exitCode() != 0) {
                std::printf("round %d, %s: exit %d\n%s\n", round, sizes[s], child.exitCode(),
                            child.readAllStandardError().constData());
            }
        }
    }

    std::printf("%d rounds; entries loaded and imported: 100k: %s, 1M: %s\n", rounds,
                samples[0].entries.c_str(), samples[1].entries.c_str());
    std::printf("%-10s %22s %22s %8s\n", "command", "100k median (worst) ms",
                "1M median (worst) ms", "ratio");
    bool ratiosMet = true;
    for (const char* command : {"Load", "Save", "Import", "UP", "DOWN", "Delete", "EditEntry"}) {
        const std::vector<double>& small = samples[0].byCommand[command];
        const std::vector<double>& large = samples[1].byCommand[command];
        const double ratio = median(large) / median(small);
        ratiosMet &= ratio <= 12;
        std::printf("%-10s %12.2f (%7.2f) %12.2f (%7.2f) %8.1f\n", command, median(small),
                    worst(small), median(large), worst(large), ratio);
    }
    std::printf("peak memory: 100k %.0f MB, 1M %.0f MB\n", samples[0].peakKb / 1024.0,
                samples[1].peakKb / 1024.0);
    std::printf("goals: every ratio <= 12 %s, peak at 1M < 1 GB %s\n", ratiosMet ? "met" : "MISSED",
                samples[1].peakKb * 1024 < 1000000000 ? "met" : "MISSED");
    return 0;
}
