// The look at which entries name no file, in the real window: a library of about 100,000
// files imported, 1% of them then removed, and the look made again after each edit, warm.
// Timed from the edit to the count below the list showing the new figure, with the longest
// wait of the window's event loop meanwhile (a timer ticking every 5 ms notes the gaps), at
// each window size from fresh settings.
//
//   missing_bench [DATA]    DATA as scripts/bench_data.sh makes it (its library/ is used)
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "base/text/text_codec.h"
#include "playlist/entry.h"
#include "ui_support.h"

using namespace vorlacue;

namespace {

constexpr int kRuns = 15;

struct Figures {
    std::size_t entries = 0;
    std::vector<double> look;     // from the edit to the count shown, ms
    std::vector<double> longest;  // the longest wait of the event loop meanwhile, ms
};

QString countText(CMainDlg& dlg) {
    const auto* label = qobject_cast<QLabel*>(dlg.GetDlgItem(IDC_MISSING_COUNT));
    return label != nullptr && !label->isHidden() ? label->text() : QString();
}

// Waits, the event loop running, until the count says text; notes the longest gap between
// two ticks of a 5 ms timer meanwhile.
bool waitForCount(CMainDlg& dlg, const QString& text, double& longestGap) {
    QElapsedTimer gap;
    gap.start();
    longestGap = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, bench::ms(gap));
        gap.restart();
    });
    tick.start();
    QElapsedTimer limit;
    limit.start();
    while (countText(dlg) != text) {
        if (limit.elapsed() > 120000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    longestGap = std::max(longestGap, bench::ms(gap));
    return true;
}

bool measure(CMainDlg& dlg, const std::string& library, const QSize& size, Figures& f) {
    if (!size.isEmpty()) {
        dlg.resize(size);
    }
    bench::settle();
    dlg.importFolder(FilePath::fromBytes(library + "/"), true);
    f.entries = static_cast<std::size_t>(dlg.m_list.count());
    // 1% of the files go, spread over the list.
    std::vector<std::string> gone;
    for (int i = 0; i < dlg.m_list.count(); i += 100) {
        gone.push_back(encodeText(splitEntry(dlg.m_list.textAt(i)).path));
    }
    for (const std::string& path : gone) {
        std::filesystem::rename(path, path + ".away");
    }
    double gap = 0;
    const QString all = QStringLiteral("%1 missing").arg(gone.size());
    const QString oneBack = QStringLiteral("%1 missing").arg(gone.size() - 1);
    // An edit, DOWN and UP by turns, each a step of the list that starts a look.
    const auto edit = [&](bool up) {
        dlg.m_list.select(up ? 2 : 1);
        QMetaObject::invokeMethod(dlg.GetDlgItem(up ? IDC_UP : IDC_DOWN), "click");
    };
    // The first look after the import reads the folders into the cache: warm from here on.
    edit(false);
    bool ok = waitForCount(dlg, all, gap);
    for (int run = 0; run < kRuns && ok; ++run) {
        // One file comes back or goes again, so each look shows a new figure.
        const std::string& first = gone.front();
        const bool back = run % 2 == 0;
        if (back) {
            std::filesystem::rename(first + ".away", first);
        } else {
            std::filesystem::rename(first, first + ".away");
        }
        QElapsedTimer timer;
        timer.start();
        edit(run % 2 == 1);
        ok = waitForCount(dlg, back ? oneBack : all, gap);
        f.look.push_back(bench::ms(timer));
        f.longest.push_back(gap);
    }
    for (const std::string& path : gone) {
        std::error_code ignored;
        std::filesystem::rename(path + ".away", path, ignored);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string data = bench::dataFolder(argc > 1 ? argv[1] : nullptr);
    const std::string library = std::filesystem::absolute(data + "/library").string();
    if (!std::filesystem::is_directory(library)) {
        std::fprintf(stderr, "no %s: run scripts/bench_data.sh first\n", library.c_str());
        return 1;
    }
    bench::freshSettings();
    QApplication application(argc, argv);
    bool met = true;
    for (const bench::WindowSize& size : bench::windowSizes()) {
        Figures f;
        bool ok = false;
        CMainDlg dlg;
        QTimer::singleShot(0, &dlg, [&] {
            ok = measure(dlg, library, size.size, f);
            dlg.close();
        });
        dlg.DoModal();
        if (!ok) {
            std::fprintf(stderr, "%s: the count did not show the figure\n", size.name);
            return 1;
        }
        const Stats look = stats(f.look), longest = stats(f.longest);
        // The look starts once the list has been still for the window's pause after an edit;
        // the goal is the look's own time, given beside the whole.
        const double pause = 150;
        std::printf(
            "%-9s %zu entries, 1%% missing, %d warm looks: edit to count shown median "
            "%.0f ms, worst %.0f ms (the look itself: median %.0f ms, worst %.0f ms, "
            "goal <= 500 ms); longest event-loop wait median %.1f ms, worst %.1f ms "
            "(goal <= 50 ms)\n",
            size.name, f.entries, kRuns, look.median, look.worst, look.median - pause,
            look.worst - pause, longest.median, longest.worst);
        met = met && look.worst - pause <= 500 && longest.worst <= 50;
    }
    std::printf("%s\n", met ? "goals met" : "goals MISSED");
    return met ? 0 : 2;
}
