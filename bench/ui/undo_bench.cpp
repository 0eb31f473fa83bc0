// Undo and redo in the real main window on the offscreen platform, at 100,000 entries of a
// playlist file, every figure until the list has painted:
//   - Clear, Load and Import (of a folder tree of as many files, into the loaded list), then
//     their undo and redo, side by side in each run (goal: undo and redo at most half the
//     command);
//   - undo and redo of Add, Delete, UP, DOWN and Edit Entry on random entries, 1,000 of each
//     (goal: the worst at most 2 ms);
//   - the heap after a Clear and its undo, and after 1,000 random steps undone and redone,
//     beside the heap of the loaded list.
//   undo_bench [DATA_FOLDER]
//   (the folder scripts/bench_data.sh fills: mixed-shuffled-100000.asx and library/ in it)
#include <malloc.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/edit_entry_dlg.h"
#include "app/main_dlg.h"
#include "toolkit/qt_text.h"
#include "ui_support.h"

using namespace vorlacue;

namespace {

using bench::PaintWatch;

constexpr int kBigRuns = 7;
constexpr int kSmallRuns = 1000;

std::size_t heapInUse() {
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct Series {
    std::vector<double> runs;
    double median() const { return quantile(0.5); }
    double quantile(double q) const {
        std::vector<double> v = runs;
        std::sort(v.begin(), v.end());
        return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
    }
    double worst() const { return *std::max_element(runs.begin(), runs.end()); }
};

class Bench {
public:
    Bench(CMainDlg& dlg, QString file, QString folder)
        : m_dlg(dlg),
          m_file(std::move(file)),
          m_folder(std::move(folder)),
          m_view(qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST))),
          m_watch(m_view->viewport()) {}

    void run();

private:
    // Runs the action and waits for the list to paint; the milliseconds it took.
    double timed(const std::function<void()>& action) {
        m_watch.arm();
        QElapsedTimer timer;
        timer.start();
        action();
        m_painted &= m_watch.wait();
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    void settle() {
        m_watch.arm();
        m_watch.wait();
    }
    void click(int id) { qobject_cast<QAbstractButton*>(m_dlg.GetDlgItem(id))->click(); }
    void undo() { m_dlg.m_undoAction->trigger(); }
    void redo() { m_dlg.m_redoAction->trigger(); }
    // What the Load button does once the file is chosen.
    void load() {
        if (!m_dlg.loadPlaylistFile(FilePath::fromText(toU16View(m_file)))) {
            std::fprintf(stderr, "cannot load %s\n", qPrintable(m_file));
            std::exit(1);
        }
    }
    void printRatio(const char* name, const Series& command, const Series& undo,
                    const Series& redo) {
        std::printf(
            "%-6s command %8.2f ms (worst %8.2f)  undo %7.2f ms (worst %7.2f) = %.3f x  "
            "redo %7.2f ms (worst %7.2f) = %.3f x  (goal <= 0.5 x)\n",
            name, command.median(), command.worst(), undo.median(), undo.worst(),
            undo.median() / command.median(), redo.median(), redo.worst(),
            redo.median() / command.median());
    }

    // Edit Entry on the selected entry, its dialog confirmed with a new title.
    void edit() {
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<CEditEntryDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                std::fprintf(stderr, "no Edit Entry dialog\n");
                std::exit(1);
            }
            qobject_cast<QLineEdit*>(dialog->GetDlgItem(IDC_TITLE))
                ->setText(QStringLiteral("99 - Edited"));
            qobject_cast<QAbstractButton*>(dialog->GetDlgItem(IDOK))->click();
        });
        m_dlg.m_editAction->trigger();
    }

    CMainDlg& m_dlg;
    QString m_file;
    QString m_folder;
    QAbstractItemView* m_view;
    PaintWatch m_watch;
    bool m_painted = true;
};

void Bench::run() {
    m_dlg.resize(m_dlg.width(), m_dlg.height());
    settle();
    const std::size_t empty = heapInUse();
    load();
    settle();
    const int entries = m_dlg.m_list.count();
    const std::size_t loaded = heapInUse();
    std::printf("%s: %d entries; the loaded list holds %.2f MB of heap\n", qPrintable(m_file),
                entries, (loaded - empty) / 1e6);

    // Clear, Load, each with its undo and redo, one after the other in every run so that
    // the machine's load falls alike on all of them. Load replaces a full list, the case
    // where its undo has most to do.
    Series clear, clearUndo, clearRedo, ld, ldUndo, ldRedo, im, imUndo, imRedo, plainClear;
    for (int run = 0; run < kBigRuns; ++run) {
        clear.runs.push_back(timed([&] { click(IDC_CLEAR); }));
        clearUndo.runs.push_back(timed([&] { undo(); }));
        clearRedo.runs.push_back(timed([&] { redo(); }));
        undo();
        settle();
        ld.runs.push_back(timed([&] { load(); }));
        ldUndo.runs.push_back(timed([&] { undo(); }));
        ldRedo.runs.push_back(timed([&] { redo(); }));
        im.runs.push_back(
            timed([&] { m_dlg.importFolder(FilePath::fromText(toU16View(m_folder)), true); }));
        imUndo.runs.push_back(timed([&] { undo(); }));
        imRedo.runs.push_back(timed([&] { redo(); }));
        undo();
        settle();
        // The same emptying outside any step, as Clear was before it had a history to keep,
        // of a list just loaded as the Clear above had.
        m_dlg.m_list.history().clear();
        load();
        settle();
        m_dlg.m_list.history().clear();
        plainClear.runs.push_back(timed([&] { m_dlg.m_list.removeAll(); }));
        load();
        settle();
    }
    std::printf("big steps, median and worst of %d runs, until painted:\n", kBigRuns);
    printRatio("Clear", clear, clearUndo, clearRedo);
    printRatio("Load", ld, ldUndo, ldRedo);
    printRatio("Import", im, imUndo, imRedo);
    std::printf("Clear with no history to keep: %.2f ms (worst %.2f)\n", plainClear.median(),
                plainClear.worst());

    // Memory: the list cleared and brought back holds what the loaded list held.
    m_dlg.m_list.history().clear();
    click(IDC_CLEAR);
    undo();
    settle();
    const std::size_t clearedAndBack = heapInUse();
    std::printf(
        "heap after Clear and its undo: %.2f MB, loaded list %.2f MB: %+.2f MB (the history's "
        "bound %.2f MB)\n",
        (clearedAndBack - empty) / 1e6, (loaded - empty) / 1e6,
        (static_cast<double>(clearedAndBack) - static_cast<double>(loaded)) / 1e6,
        m_dlg.m_list.historyBytes() / 1e6);

    // Small steps on random entries: the command untimed, then its undo and its redo.
    std::mt19937 random(11);
    const auto somewhere = [&] {
        return std::uniform_int_distribution<int>(1, m_dlg.m_list.count() - 2)(random);
    };
    qobject_cast<QLineEdit*>(m_dlg.GetDlgItem(IDC_TITLE))->setText(QStringLiteral("99 - Added"));
    qobject_cast<QLineEdit*>(m_dlg.GetDlgItem(IDC_PATH))
        ->setText(QStringLiteral("/home/user/Music/Added/99 - Added.mp3"));
    struct Small {
        const char* name;
        std::function<void()> command;
        Series done, undo, redo;
    };
    Small smalls[] = {{"Add", [&] { click(IDC_ADD); }, {}, {}, {}},
                      {"Delete", [&] { click(IDC_DELETE); }, {}, {}, {}},
                      {"UP", [&] { click(IDC_UP); }, {}, {}, {}},
                      {"DOWN", [&] { click(IDC_DOWN); }, {}, {}, {}},
                      {"Edit", [&] { edit(); }, {}, {}, {}}};
    for (int run = 0; run < kSmallRuns; ++run) {
        for (Small& s : smalls) {
            m_dlg.m_list.select(somewhere());
            settle();
            // Edit Entry's own time is mostly its dialog's; the others' is what undo redoes.
            s.done.runs.push_back(timed(s.command));
            s.undo.runs.push_back(timed([&] { undo(); }));
            s.redo.runs.push_back(timed([&] { redo(); }));
        }
    }
    std::printf(
        "small steps at %d entries, %d of each, until painted, in ms median / 99th "
        "percentile / worst (goal: undo and redo worst <= 2 ms):\n",
        entries, kSmallRuns);
    for (const Small& s : smalls) {
        const auto figures = [](const Series& series) {
            return QStringLiteral("%1 / %2 / %3")
                .arg(series.median(), 0, 'f', 3)
                .arg(series.quantile(0.99), 0, 'f', 3)
                .arg(series.worst(), 0, 'f', 3);
        };
        std::printf("  %-7s command %s   undo %s   redo %s\n", s.name, qPrintable(figures(s.done)),
                    qPrintable(figures(s.undo)), qPrintable(figures(s.redo)));
    }

    // 1,000 random steps, then every step the history keeps undone and redone.
    m_dlg.m_list.history().clear();
    const std::size_t before = heapInUse();
    const int ids[] = {IDC_ADD, IDC_DELETE, IDC_UP, IDC_DOWN};
    for (int step = 0; step < 1000; ++step) {
        m_dlg.m_list.select(somewhere());
        click(ids[random() % 4]);
    }
    settle();
    const std::size_t afterSteps = heapInUse();
    while (m_dlg.m_list.history().canUndo()) {
        undo();
    }
    while (m_dlg.m_list.history().canRedo()) {
        redo();
    }
    settle();
    const std::size_t afterBoth = heapInUse();
    std::printf(
        "heap of list and history, before 1,000 random steps %.2f MB, after them %.2f MB, "
        "after undoing and redoing the %d kept %.2f MB (the history's bound %.3f MB)\n",
        (before - empty) / 1e6, (afterSteps - empty) / 1e6, m_dlg.m_list.history().count(),
        (afterBoth - empty) / 1e6, m_dlg.m_list.historyBytes() / 1e6);
    if (!m_painted) {
        std::printf("the list did not paint within a second: the figures are not valid\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench::freshSettings();
    QApplication application(argc, argv);
    const std::string data = bench::dataFolder(argc > 1 ? argv[1] : nullptr);
    const QString file = QString::fromStdString(data + "/mixed-shuffled-100000.asx");
    const QString folder = QString::fromStdString(data + "/library/");
    CMainDlg dlg;
    QTimer::singleShot(0, &dlg, [&] {
        Bench(dlg, file, folder).run();
        dlg.close();
    });
    dlg.DoModal();
    return 0;
}
