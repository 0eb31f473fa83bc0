// Export and Append Playlist of a 100,000-entry playlist through the real main window on the
// offscreen platform, beside yardsticks run on the same files in the same run:
//   - Export as ASX, M3U8 and XSPF, in each path style, from the call until the file is
//     synced and renamed into place, against `cp FILE NEW && sync NEW` of that very output
//     (goal: at most 1.5 times);
//   - Append Playlist of the exported M3U8 and XSPF, from the call until the list has painted,
//     the first command of a fresh process, against `xmllint --noout` on the XSPF (goal: at
//     most 0.3 times).
// The two sides of each pair run one after the other, which goes first alternating by round;
// the figures are the median and the worst of the ratios pair by pair.
//   formats_bench [FOLDER | FILE]   FOLDER/mixed-shuffled-100000.asx; rounds from
//                                   $VORLACUE_FORMATS_BENCH_ROUNDS (9)
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QTimer>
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
#include "base/text/text_codec.h"
#include "document/file_commands.h"
#include "toolkit/qt_text.h"
#include "ui_support.h"

using namespace vorlacue;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using bench::runTimed;

// A fresh process: Append Playlist of FILE into the empty window, timed until painted.
int appendChild(int argc, char** argv) {
    QApplication application(argc, argv);
    CMainDlg dlg;
    int status = 0;
    QTimer::singleShot(0, &dlg, [&] {
        auto* view = qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
        bench::PaintWatch watch(view->viewport());
        watch.wait();
        watch.arm();
        const auto start = Clock::now();
        const bool ok = dlg.appendPlaylistFile(FilePath::fromBytes(argv[2]));
        const bool painted = watch.wait();
        const double ms = msSince(start);
        status = ok && painted && dlg.m_list.count() > 0 ? 0 : 1;
        std::printf("%.3f %d\n", ms, dlg.m_list.count());
        std::fflush(stdout);
        dlg.done(0);
    });
    dlg.DoModal();
    return status;
}

struct Case {
    const char* format;  // extension
    const char* styleName;
    vorlacue::PathOptions options;
    std::vector<double> ours;
    std::vector<double> copies;
};

}  // namespace

int main(int argc, char** argv) {
    bench::freshSettings();
    if (argc >= 3 && std::strcmp(argv[1], "--append") == 0) {
        return appendChild(argc, argv);
    }
    std::string file = bench::dataFolder(argc >= 2 ? argv[1] : nullptr);
    if (std::filesystem::is_directory(file)) {
        file += "/mixed-shuffled-100000.asx";
    }
    if (!std::filesystem::exists(file)) {
        std::fprintf(stderr, "no %s (make it with scripts/bench_data.sh)\n", file.c_str());
        return 1;
    }
    const char* roundsText = std::getenv("VORLACUE_FORMATS_BENCH_ROUNDS");
    const int rounds = std::max(1, roundsText != nullptr ? std::atoi(roundsText) : 9);
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("formats_bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(work / "lists");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

    QApplication application(argc, argv);
    CMainDlg dlg;
    // A message box would wait for a user who is not there: say what it said, and stop.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget(); box != nullptr && box != &dlg) {
            std::fprintf(stderr, "a message box came up: %s\n", qPrintable(box->windowTitle()));
            std::exit(1);
        }
    });
    boxes.start(50);
    QTimer::singleShot(0, &dlg, [&] {
        if (!dlg.loadPlaylistFile(FilePath::fromBytes(file.c_str()))) {
            std::exit(1);
        }
        // The music moves below the benchmark's folder, where the exported lists go too, so
        // the relative style writes every path relative ("../Music/..."), as it does for a
        // user whose playlists lie beside the music.
        const std::u16string music = vorlacue::decodeText((work / "Music").string() + "/");
        vorlacue::EntryStore moved;
        for (int i = 0; i < dlg.m_list.count(); ++i) {
            const std::u16string_view entry = dlg.m_list.textAt(i);
            const std::size_t tab = entry.find(u'\t');
            std::u16string path(entry.substr(tab + 1));
            const std::size_t inMusic = path.find(u"/Music/");
            if (inMusic != std::u16string::npos) {
                path = music + path.substr(inMusic + 7);
            }
            moved.push_back(std::u16string(entry.substr(0, tab + 1)) + path);
        }
        dlg.m_list.replaceAll(std::move(moved));
        const std::u16string top = music;
        std::vector<Case> cases;
        for (const char* format : {"asx", "m3u8", "xspf"}) {
            cases.push_back({format, "as they stand", {}, {}, {}});
            cases.push_back(
                {format, "relative", {vorlacue::PathStyle::Relative, {}, {}, {}}, {}, {}});
            cases.push_back({format,
                             "folder replaced",
                             {vorlacue::PathStyle::ReplaceFolder, {}, top, u"/Music/"},
                             {},
                             {}});
        }
        std::vector<double> appendM3u, appendXspf, lintM3u, lintXspf;
        std::vector<std::size_t> sizes(cases.size());
        const std::string asStandsM3u = (work / "lists/list-0.m3u8").string();
        const std::string asStandsXspf = (work / "lists/list-0.xspf").string();
        for (int round = 0; round < rounds; ++round) {
            const bool oursFirst = round % 2 == 0;
            for (std::size_t c = 0; c < cases.size(); ++c) {
                Case& k = cases[c];
                const int style = static_cast<int>(c % 3);
                const std::string target =
                    (work / "lists" / ("list-" + std::to_string(style) + "." + k.format)).string();
                const std::string copy = (work / ("copy." + std::string(k.format))).string();
                for (int step = 0; step < 2; ++step) {
                    if ((step == 0) == oursFirst) {
                        std::filesystem::remove(target);
                        const auto start = Clock::now();
                        const vorlacue::PlaylistFormat& format = [&]() -> decltype(auto) {
                            FilePath name = FilePath::fromBytes(target);
                            return document::exportFormatFor(name, 1);
                        }();
                        if (!dlg.exportPlaylistFile(FilePath::fromBytes(target), format,
                                                    k.options)) {
                            std::exit(1);
                        }
                        k.ours.push_back(msSince(start));
                        sizes[c] = std::filesystem::file_size(target);
                    } else if (std::filesystem::exists(target)) {
                        std::filesystem::remove(copy);
                        k.copies.push_back(runTimed(
                            {"sh", "-c", "cp \"$1\" \"$2\" && sync \"$2\"", "sh", target, copy}));
                    }
                }
                // The first round's copy had no file yet when it went first.
                if (k.copies.size() < k.ours.size()) {
                    std::filesystem::remove(copy);
                    k.copies.push_back(runTimed(
                        {"sh", "-c", "cp \"$1\" \"$2\" && sync \"$2\"", "sh", target, copy}));
                }
            }
            for (int step = 0; step < 2; ++step) {
                if ((step == 0) == oursFirst) {
                    std::string out;
                    runTimed({self, "--append", asStandsM3u}, &out);
                    appendM3u.push_back(std::atof(out.c_str()));
                    runTimed({self, "--append", asStandsXspf}, &out);
                    appendXspf.push_back(std::atof(out.c_str()));
                } else {
                    lintM3u.push_back(runTimed({"xmllint", "--noout", asStandsXspf}));
                    lintXspf.push_back(runTimed({"xmllint", "--noout", asStandsXspf}));
                }
            }
        }
        std::printf("%s: %d entries, %d rounds; ratios pair by pair (median, worst)\n",
                    file.c_str(), dlg.m_list.count(), rounds);
        bool met = true;
        for (std::size_t c = 0; c < cases.size(); ++c) {
            const Case& k = cases[c];
            const Stats ours = stats(k.ours);
            const Stats copies = stats(k.copies);
            const Stats ratio = bench::pairRatios(k.ours, k.copies);
            std::printf(
                "Export %-4s %-15s %6.1f MB: %6.1f ms (%6.1f); cp && sync %6.1f ms (%6.1f); "
                "ratio %.2f (%.2f) (goal <= 1.5)\n",
                k.format, k.styleName, sizes[c] / 1e6, ours.median, ours.worst, copies.median,
                copies.worst, ratio.median, ratio.worst);
            met &= ratio.median <= 1.5;
        }
        const Stats m3u = stats(appendM3u), xspf = stats(appendXspf), lint = stats(lintXspf);
        const Stats rm = bench::pairRatios(appendM3u, lintM3u);
        const Stats rx = bench::pairRatios(appendXspf, lintXspf);
        std::printf(
            "Append Playlist, call to painted, fresh process: M3U8 %.1f ms (%.1f), XSPF "
            "%.1f ms (%.1f); xmllint --noout on the XSPF %.1f ms (%.1f)\n",
            m3u.median, m3u.worst, xspf.median, xspf.worst, lint.median, lint.worst);
        std::printf("  ratios: M3U8 %.3f (%.3f), XSPF %.3f (%.3f) (goal <= 0.3)\n", rm.median,
                    rm.worst, rx.median, rx.worst);
        met &= rm.median <= 0.3 && rx.median <= 0.3;
        std::printf("goals %s\n", met ? "met" : "MISSED");
        std::fflush(stdout);
        std::filesystem::remove_all(work);
        dlg.done(0);
    });
    dlg.DoModal();
    return 0;
}
