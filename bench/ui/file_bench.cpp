// Save and Load of a 100,000-entry playlist through the real commands of the main window on
// the offscreen platform, the test plugin answering the file dialogs, beside yardsticks run
// on the same file in the same run:
//   - Load, from the click until the list has painted, the first Load of a fresh process,
//     against `xmllint --noout` merely parsing the file (goal: at most 0.2 times), on the
//     generated shuffled file and on a file this program saved;
//   - Save, from the click until the file is synced and renamed into place, against
//     `cp FILE NEW && sync NEW`, pair by pair (goal: at most 1.15 times, the worst pair 1.5);
//   - memory during Load beyond the idle window: the peak resident size (goal: at most 2
//     times the entries' UTF-16 bytes) and what the heap holds afterwards (goal: 1.3 times).
// Each measurement of ours is a fresh process; the yardsticks are whole processes. The rounds
// interleave both sides.
//   file_bench [FOLDER | FILE]   FOLDER/mixed-shuffled-100000.asx; rounds from
//                                $VORLACUE_FILE_BENCH_ROUNDS (9)
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../bench_support.h"
#include "app/main_dlg.h"
#include "toolkit/qt_text.h"
#include "ui_support.h"

using namespace vorlacue;

namespace {

using bench::PaintWatch;
using bench::resetPeak;

std::size_t heapInUse() {
    return bench::heapBytes();
}

// A field of /proc/self/status in bytes (VmRSS, VmHWM).
std::size_t statusBytes(const char* field) {
    return static_cast<std::size_t>(std::max(0L, bench::statusKb(field))) * 1024;
}

void answerWith(const std::string& answerFile, const std::string& path) {
    std::ofstream(answerFile, std::ios::binary | std::ios::trunc) << "ok\n" << path;
}

QAbstractButton* button(CMainDlg& dlg, int id) {
    return qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id));
}

// One measurement in this fresh process: "load FILE" or "save SOURCE TARGET". Prints one
// line of figures.
int child(int argc, char** argv) {
    QApplication application(argc, argv);
    const std::string mode = argv[2];
    const std::string answerFile = std::string(argv[argc - 1]);
    CMainDlg dlg;
    int status = 0;
    // A failed Load or Save says so in a message box; nobody is there to close it.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget(); box != nullptr && box != &dlg) {
            std::fprintf(
                stderr, "the command failed: %s\n",
                qPrintable(box->findChild<QLabel*>() != nullptr ? box->findChild<QLabel*>()->text()
                                                                : QString()));
            status = 1;
            box->close();
        }
    });
    boxes.start(50);
    QTimer::singleShot(0, &dlg, [&] {
        auto* view = qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
        PaintWatch watch(view->viewport());
        watch.wait();
        if (mode == "load") {
            answerWith(answerFile, argv[3]);
            malloc_trim(0);
            const std::size_t idleHeap = heapInUse();
            const std::size_t idleRss = statusBytes("VmRSS");
            resetPeak();
            watch.arm();
            const auto start = std::chrono::steady_clock::now();
            button(dlg, IDC_LOAD)->click();
            const bool painted = watch.wait();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            const std::size_t peak = statusBytes("VmHWM") - idleRss;
            const std::size_t held = heapInUse() - idleHeap;
            std::size_t textBytes = 0;
            for (int i = 0; i < dlg.m_list.count(); ++i) {
                textBytes += dlg.m_list.textAt(i).size() * sizeof(char16_t);
            }
            std::printf("%.3f %zu %zu %zu %d %d\n", ms, peak, held, textBytes, dlg.m_list.count(),
                        painted ? 1 : 0);
        } else {
            if (!dlg.loadPlaylistFile(FilePath::fromBytes(argv[3]))) {
                status = 1;
            }
            watch.wait();
            answerWith(answerFile, argv[4]);
            const auto start = std::chrono::steady_clock::now();
            button(dlg, IDC_SAVE)->click();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            std::printf("%.3f %zu\n", ms, std::filesystem::file_size(argv[4]));
        }
        std::fflush(stdout);
        dlg.done(0);
    });
    dlg.DoModal();
    return status;
}

using bench::runTimed;

}  // namespace

int main(int argc, char** argv) {
    bench::freshSettings();
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) {
        return child(argc, argv);
    }
    // As the other benchmarks: the data folder first, else $VORLACUE_BENCH_DATA, else
    // build-bench/data; a playlist file may be named instead of the folder.
    std::string file = bench::dataFolder(argc >= 2 ? argv[1] : nullptr);
    if (std::filesystem::is_directory(file)) {
        file += "/mixed-shuffled-100000.asx";
    }
    const char* roundsText = std::getenv("VORLACUE_FILE_BENCH_ROUNDS");
    const int rounds = std::max(1, roundsText != nullptr ? std::atoi(roundsText) : 9);
    if (!std::filesystem::exists(file)) {
        std::fprintf(stderr, "no %s (make it with scripts/bench_data.sh)\n", file.c_str());
        return 1;
    }

    // The saves and the copies go to the same folder of the temporary folder's disk.
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("file_bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    const std::string answer = (work / "answer").string();
    const std::string saved = (work / "saved.asx").string();
    const std::string target = (work / "target.asx").string();
    const std::string copy = (work / "copy.asx").string();
    setenv("LD_LIBRARY_PATH", VORLACUE_TEST_PLUGIN_DIR "/full", 1);
    setenv("GSGETFILE_TEST_ANSWER", answer.c_str(), 1);
    unsetenv("GSGETFILE_TEST_RECORD");
    unsetenv("GSGETFILE_TEST_LOG");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

    std::string line;
    runTimed({self, "--child", "save", file, saved, answer}, &line);

    std::vector<double> loadShuffled, loadSaved, lintShuffled, lintSaved, save, cpSync;
    std::vector<double> peakRatio, heldRatio;
    bool painted = true;
    std::size_t entries = 0, textBytes = 0;
    const auto load = [&](const std::string& path, std::vector<double>& times) {
        std::string out;
        runTimed({self, "--child", "load", path, answer}, &out);
        double ms = 0;
        std::size_t peak = 0, held = 0, text = 0;
        int count = 0, didPaint = 0;
        std::sscanf(out.c_str(), "%lf %zu %zu %zu %d %d", &ms, &peak, &held, &text, &count,
                    &didPaint);
        times.push_back(ms);
        peakRatio.push_back(static_cast<double>(peak) / static_cast<double>(text));
        heldRatio.push_back(static_cast<double>(held) / static_cast<double>(text));
        painted &= didPaint == 1;
        entries = static_cast<std::size_t>(count);
        textBytes = text;
    };
    const auto lint = [&](const std::string& path, std::vector<double>& times) {
        times.push_back(runTimed({"xmllint", "--noout", path}));
    };
    for (int round = 0; round < rounds; ++round) {
        // Alternating which side goes first, so neither always finds the caches warmer.
        const bool oursFirst = round % 2 == 0;
        for (int step = 0; step < 2; ++step) {
            if ((step == 0) == oursFirst) {
                load(file, loadShuffled);
                load(saved, loadSaved);
                std::filesystem::remove(target);
                std::string out;
                runTimed({self, "--child", "save", saved, target, answer}, &out);
                save.push_back(std::atof(out.c_str()));
            } else {
                lint(file, lintShuffled);
                lint(saved, lintSaved);
                std::filesystem::remove(copy);
                cpSync.push_back(
                    runTimed({"sh", "-c", "cp \"$1\" \"$2\" && sync \"$2\"", "sh", saved, copy}));
            }
        }
    }
    std::filesystem::remove_all(work);

    const Stats ls = stats(loadShuffled), lv = stats(loadSaved), xs = stats(lintShuffled),
                xv = stats(lintSaved), sv = stats(save), cp = stats(cpSync), pk = stats(peakRatio),
                hd = stats(heldRatio);
    std::printf("%s: %zu entries, %.1f MB of UTF-16 text, %d rounds (median, worst)\n",
                file.c_str(), entries, textBytes / 1e6, rounds);
    std::printf(
        "Load, click to painted, fresh process: shuffled %.1f ms (%.1f), saved %.1f ms (%.1f)\n",
        ls.median, ls.worst, lv.median, lv.worst);
    std::printf(
        "xmllint --noout, whole process:        shuffled %.1f ms (%.1f), saved %.1f ms (%.1f)\n",
        xs.median, xs.worst, xv.median, xv.worst);
    std::printf("  ratio of medians: shuffled %.3f, saved %.3f (goal <= 0.2)\n",
                ls.median / xs.median, lv.median / xv.median);
    const Stats savePairs = bench::pairRatios(save, cpSync);
    std::printf(
        "Save, click to synced and renamed: %.1f ms (%.1f); cp FILE NEW && sync NEW: %.1f ms "
        "(%.1f); pair by pair %.2f, worst pair %.2f (goal <= 1.15, worst <= 1.5)\n",
        sv.median, sv.worst, cp.median, cp.worst, savePairs.median, savePairs.worst);
    std::printf(
        "memory during Load beyond the idle window, times the entries' UTF-16 bytes: peak "
        "resident %.2f (%.2f) (goal <= 2), heap held afterwards %.2f (%.2f) (goal <= 1.3)\n",
        pk.median, pk.worst, hd.median, hd.worst);
    if (!painted) {
        std::printf("a Load did not paint: the figures are not valid\n");
    }
    const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    std::printf("goals: Load shuffled %s, Load saved %s, Save %s, peak %s, held %s\n",
                verdict(ls.median <= 0.2 * xs.median), verdict(lv.median <= 0.2 * xv.median),
                verdict(savePairs.median <= 1.15 && savePairs.worst <= 1.5),
                verdict(pk.worst <= 2.0), verdict(hd.worst <= 1.3));
    std::fflush(stdout);
    return 0;
}
