// The real main window, started offscreen in a process of its own, running one command on
// a file or folder given on the command line. The robustness tests start it, watch it for
// hangs and memory, kill it at will, and read what it reports on its standard output:
//
//   vorlacue_driver load FILE [--dump OUT] [--prefill]
//   vorlacue_driver import FOLDER [--recurse] [--dump OUT] [--prefill]
//   vorlacue_driver save SOURCE TARGET     loads SOURCE, says "ready", waits for a line on
//                                          its input, then saves the list to TARGET; lines
//                                          given meanwhile are commands ("ping", "click TEXT")
//   vorlacue_driver close SOURCE           loads SOURCE, adds one entry (a step, unsaved),
//                                          says "ready", waits for a line, then closes the
//                                          window as its close button does (twice, when
//                                          the first says it cannot keep the list)
//   vorlacue_driver recover -              restores what the last close left unsaved, as a
//                                          start without a file does
//   vorlacue_driver edit SOURCE|-          a window that lives on: started with SOURCE as
//                                          a start with a file loads it, or with "-" as a
//                                          start without one restores; says "ready COUNT
//                                          HASH", then takes commands, a line each, and
//                                          answers each with "done COUNT HASH" (the list's
//                                          entries and a hash of them all): add TITLE,
//                                          delete I, up I (Move Up), undo, redo, clear,
//                                          save FILE, close
//   vorlacue_driver append FILE [--dump OUT] [--prefill]
//   vorlacue_driver export SOURCE TARGET [--relative | --replace FROM TO]
//                                          appends SOURCE, then exports the list to TARGET
//                                          in the format its name says
//
// --state DIR is the state folder the window keeps an unsaved list in (by default a private
// one that goes with the driver).
// It says how many files it holds open ("open_files N") and "started" as the command starts,
// then reports "result 1|0" (what the command returned), every message box ("message TITLE: TEXT";
// each is answered with OK), what the progress window last showed ("progress TEXT"), the entries
// ("entries N", "inorder 1|0", "entry I LENGTH HASH" for the first few and the last), and its peak
// memory ("peak_kb N"). A box that offers Cancel is not answered but shown ("box TITLE: TEXT
// [BUTTONS]"), each time it changes, for the test to answer.
// --dump writes every entry to OUT as a 64-bit length and the UTF-16 units; --prefill adds
// one entry to the list before the command runs.
//
// It uses the window as a user does: edits type into its fields, pick rows and click its
// buttons or press its keys, and what it reports of the list is what the list's view shows.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QThreadPool>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <latch>
#include <memory>
#include <string>

#include "app/list_box/list_box.h"
#include "app/main_app.h"
#include "app/main_dlg.h"
#include "base/text/text_codec.h"
#include "document/file_commands.h"
#include "playlist/entry_store.h"
#include "playlist/list_order.h"
#include "res/resource.h"
#include "toolkit/qt_text.h"

using namespace vorlacue;

namespace {

std::string oneLine(const QString& text) {
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return flat.toStdString();
}

// A box's text as the user reads it, on one line: plain, without the invisible marks that set
// a path apart from the sentence around it.
std::string shownText(const QMessageBox& box) {
    QString text = box.textFormat() == Qt::RichText
                       ? QTextDocumentFragment::fromHtml(box.text()).toPlainText()
                       : box.text();
    text.remove(QChar(0x2068));
    text.remove(QChar(0x2069));
    return oneLine(text);
}

// A box that offers Cancel waits for the test's answer: "box TITLE: TEXT [BUTTON|...]".
std::string describeBox(const QMessageBox& box) {
    std::string buttons;
    for (const QAbstractButton* button : box.buttons()) {
        buttons += (buttons.empty() ? "" : "|") + oneLine(button->text().remove(QLatin1Char('&')));
    }
    return "box " + oneLine(box.windowTitle()) + ": " + shownText(box) + " [" + buttons + "]";
}

long peakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// A run with few descriptors left gets them back once its command is done: the report, and a
// sanitized build's own checks (which open a pipe), must not be what runs out.
void restoreOpenFileLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

// The file descriptors the process holds, for tests that leave it only a few more.
int openFiles() {
    int count = -1;  // the listing's own
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(dir)) {
            count += e->d_name[0] != '.';
        }
        ::closedir(dir);
    }
    return count;
}

// Qt opens some descriptors only when first needed: each thread of its pool its event
// loop's wakeup, each font its file. Left to happen during a command, how many of them open
// would depend on timing, and a test that leaves the program only a few descriptors more
// than it holds would mean something different on every run. Opened here, they are part of
// what the program holds before the command starts.
void openWhatQtOpensLater(QWidget& window) {
    QThreadPool* pool = QThreadPool::globalInstance();
    // Every thread the pool may have, started now and kept until the end. Waiting for the
    // pool to be done would end its threads, so the tasks say when they have all started.
    pool->setExpiryTimeout(-1);
    const int threads = pool->maxThreadCount();
    auto allStarted = std::make_shared<std::latch>(threads);
    for (int i = 0; i < threads; ++i) {
        pool->start([allStarted] { allStarted->arrive_and_wait(); });
    }
    allStarted->wait();
    // The fonts and style of the window and of a progress window like the import's, drawn
    // without being shown so that nothing on the screen changes.
    window.grab();
    QProgressDialog progress(QStringLiteral("Reading a folder"), QStringLiteral("Cancel"), 0, 0,
                             &window);
    progress.setWindowTitle(QStringLiteral("Import"));
    progress.grab();
}

std::uint64_t hashOf(std::u16string_view text) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (char16_t c : text) {
        h = (h ^ c) * 0x100000001B3ull;
    }
    return h;
}

// Answers every message box with OK and notes what each said; notes what any other window
// (the import's progress) shows, and leaves it alone. What such a window shows is noted each
// time one of its labels is painted, so that a window that is up for less than a poll's
// interval is seen all the same, and only text that reached the screen counts.
class Watcher : public QObject {
public:
    explicit Watcher(QWidget* main) : m_main(main) {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(10);
        QApplication::instance()->installEventFilter(this);
    }
    void poll() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == m_main || !w->isVisible()) {
                continue;
            }
            if (auto* box = qobject_cast<QMessageBox*>(w);
                box != nullptr && box->button(QMessageBox::Cancel) != nullptr) {
                if (const std::string shown = describeBox(*box); shown != m_box) {
                    m_box = shown;
                    std::cout << shown << std::endl;
                }
                continue;
            }
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                std::cout << "message " << oneLine(box->windowTitle()) << ": " << shownText(*box)
                          << std::endl;
                box->done(QMessageBox::Ok);
                continue;
            }
            note(*w);
        }
    }
    const std::string& progress() const { return m_progress; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (auto* label = qobject_cast<QLabel*>(watched)) {
                QWidget* w = label->window();
                if (w != m_main && w->isVisible() && qobject_cast<QMessageBox*>(w) == nullptr) {
                    note(*w);
                }
            }
        }
        return false;
    }

private:
    void note(const QWidget& w) {
        QString shown;
        for (const QLabel* label : w.findChildren<QLabel*>()) {
            shown += label->text() + QLatin1Char(' ');
        }
        m_progress = oneLine(w.windowTitle() + QStringLiteral(": ") + shown.trimmed());
    }

    QWidget* m_main;
    QTimer m_timer;
    std::string m_progress;
    std::string m_box;
};

// Lines on the standard input while a command runs, read by the window's own thread:
// "ping" is answered with "pong", which shows that the thread still answers; "click TEXT"
// presses the button of that text in the box that waits for an answer.
class Commands : public QObject {
public:
    Commands() : m_notifier(STDIN_FILENO, QSocketNotifier::Read) {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { readSome(); });
    }

private:
    void readSome() {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            m_notifier.setEnabled(false);
            return;
        }
        m_pending.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t lf; (lf = m_pending.find('\n')) != std::string::npos;) {
            const std::string line = m_pending.substr(0, lf);
            m_pending.erase(0, lf + 1);
            run(line);
        }
    }
    void run(const std::string& line) {
        if (line == "ping") {
            std::cout << "pong" << std::endl;
        } else if (line.rfind("click ", 0) == 0) {
            const QString text = QString::fromStdString(line.substr(6));
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box == nullptr || !box->isVisible()) {
                    continue;
                }
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text().remove(QLatin1Char('&')) == text) {
                        std::cout << "clicked " << line.substr(6) << std::endl;
                        button->click();
                        return;
                    }
                }
            }
            std::cout << "no button " << line.substr(6) << std::endl;
        }
    }

    QSocketNotifier m_notifier;
    std::string m_pending;
};

// The list as its view shows it: the entries of the view's model, each whole, where a row
// draws a long one shortened.
const EntryStore& shownList(const CMainDlg& dlg) {
    const auto* view = qobject_cast<const QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
    const auto* model =
        view != nullptr ? dynamic_cast<const CEntryListModel*>(view->model()) : nullptr;
    if (model == nullptr) {
        std::cerr << "the window shows no list\n";
        std::abort();
    }
    return model->store();
}

// What the user does to the window: types into a field, clicks a button, picks a row of the
// list, presses the keys of a command.
void typeInto(const CMainDlg& dlg, int id, std::u16string_view text) {
    if (auto* field = qobject_cast<QLineEdit*>(dlg.GetDlgItem(id))) {
        field->setText(toQString(text));
    }
}

void click(const CMainDlg& dlg, int id) {
    if (auto* button = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id))) {
        button->click();
    }
}

void pickRow(const CMainDlg& dlg, int row) {
    if (auto* view = qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST))) {
        view->setCurrentIndex(view->model()->index(row, 0));
    }
}

void pressKeys(CMainDlg& dlg, const QKeySequence& keys) {
    for (QAction* action : dlg.findChildren<QAction*>()) {
        if (action->shortcuts().contains(keys)) {
            action->trigger();
            return;
        }
    }
}

// An entry added as the user adds one: its title and path typed in, then Add.
void addEntry(const CMainDlg& dlg, std::u16string_view title, std::u16string_view path) {
    typeInto(dlg, IDC_TITLE, title);
    typeInto(dlg, IDC_PATH, path);
    click(dlg, IDC_ADD);
}

void report(const CMainDlg& dlg, int dumpFd) {
    const EntryStore& list = shownList(dlg);
    const std::size_t n = list.size();
    bool inOrder = true;
    for (std::size_t i = 1; i < n && inOrder; ++i) {
        inOrder = !entryLess(list.at(i), list.at(i - 1));
    }
    std::cout << "entries " << n << "\ninorder " << inOrder << "\n";
    for (std::size_t i = 0; i < n; ++i) {
        if (i < 5 || i == n - 1) {
            const std::u16string_view e = list.at(i);
            std::cout << "entry " << i << " " << e.size() << " " << hashOf(e) << "\n";
        }
    }
    if (dumpFd >= 0) {
        // Each entry straight from the list: a copy of a huge list would be counted in the
        // peak the command is judged by.
        const auto put = [dumpFd](const void* data, std::size_t size) {
            const char* bytes = static_cast<const char*>(data);
            for (std::size_t done = 0; done < size;) {
                const ssize_t written = ::write(dumpFd, bytes + done, size - done);
                if (written <= 0) {
                    return false;
                }
                done += static_cast<std::size_t>(written);
            }
            return true;
        };
        for (std::size_t i = 0; i < n; ++i) {
            const std::u16string_view e = list.at(i);
            const std::uint64_t size = e.size();
            if (!put(&size, sizeof size) || !put(e.data(), size * sizeof(char16_t))) {
                std::cout << "dump_failed\n";
                break;
            }
        }
    }
}

// The command line's texts are bytes; decode them as the program decodes names on the disk.
std::u16string pathArgument(const char* arg) {
    return decodeText(arg);
}

// A file named on the command line, by its bytes, as the program's own command line takes it.
FilePath fileArgument(const char* arg) {
    return FilePath::fromBytes(arg);
}

// The whole list in one number: each entry's hash, in order.
std::uint64_t listHash(const CMainDlg& dlg) {
    const EntryStore& list = shownList(dlg);
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < list.size(); ++i) {
        h = (h ^ hashOf(list.at(i))) * 0x100000001B3ull;
    }
    return h;
}

// The edit command: a window that takes commands from its input until it is closed.
void editLoop(CMainDlg& dlg, const char* source) {
    if (std::string(source) == "-") {
        dlg.restoreUnsavedList();
    } else {
        dlg.loadPlaylistFile(fileArgument(source));
    }
    // A restored list is told in the line below the list, not in a box.
    if (const auto* status = qobject_cast<const QLabel*>(dlg.GetDlgItem(IDC_STATUS));
        status != nullptr && status->isVisible()) {
        std::cout << "status " << oneLine(status->text()) << std::endl;
    }
    std::cout << "ready " << shownList(dlg).size() << " " << listHash(dlg) << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        const std::size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (verb == "close") {
            dlg.close();
            if (dlg.isVisible()) {
                dlg.close();
            }
            std::cout << "closed" << std::endl;
            return;
        }
        if (verb == "add") {
            const std::u16string title = pathArgument(rest.c_str());
            addEntry(dlg, title, u"/music/" + title + u".mp3");
        } else if (verb == "delete") {
            pickRow(dlg, std::stoi(rest));
            click(dlg, IDC_DELETE);
        } else if (verb == "up") {
            pickRow(dlg, std::stoi(rest));
            click(dlg, IDC_UP);
        } else if (verb == "undo") {
            pressKeys(dlg, QKeySequence(Qt::CTRL | Qt::Key_Z));
        } else if (verb == "redo") {
            pressKeys(dlg, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        } else if (verb == "clear") {
            click(dlg, IDC_CLEAR);
        } else if (verb == "save") {
            dlg.savePlaylistFile(fileArgument(rest.c_str()));
        }
        std::cout << "done " << shownList(dlg).size() << " " << listHash(dlg) << std::endl;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: vorlacue_driver load|import|save|append|export ...\n";
        return 2;
    }
    const std::string command = argv[1];
    const char* dumpPath = nullptr;
    bool recurse = false;
    bool prefill = false;
    const char* stateFolder = nullptr;
    PathOptions paths;
    std::u16string from;
    std::u16string to;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--dump" && i + 1 < argc) {
            dumpPath = argv[++i];
        } else if (std::string(argv[i]) == "--recurse") {
            recurse = true;
        } else if (std::string(argv[i]) == "--prefill") {
            prefill = true;
        } else if (std::string(argv[i]) == "--state" && i + 1 < argc) {
            stateFolder = argv[++i];
        } else if (std::string(argv[i]) == "--relative") {
            paths.style = PathStyle::Relative;
        } else if (std::string(argv[i]) == "--replace" && i + 2 < argc) {
            paths.style = PathStyle::ReplaceFolder;
            from = decodeText(argv[++i]);
            to = decodeText(argv[++i]);
        }
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A private runtime and settings folder, as the tests' own main makes: nothing of the
    // user's is read or written, and Qt has no folder to warn about.
    QTemporaryDir runtime;
    QTemporaryDir config;
    if (!runtime.isValid() || !config.isValid()) {
        return 2;
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QTemporaryDir state;
    if (stateFolder == nullptr && !state.isValid()) {
        return 2;
    }
    qputenv("XDG_STATE_HOME",
            stateFolder != nullptr ? QByteArray(stateFolder) : QFile::encodeName(state.path()));
    QApplication app(argc, argv);
    // The program's own start-up, all but its window, which the command below drives.
    CMainApp program;

    paths.fromFolder = from;
    paths.toFolder = to;
    if (command != "load" && command != "import" && command != "close" && command != "recover" &&
        command != "edit" && command != "append" &&
        !((command == "save" || command == "export") && argc >= 4)) {
        return 2;
    }
    CMainDlg dlg;
    Watcher watcher(&dlg);
    int status = 0;
    int dumpFd = -1;
    // The command runs inside the window's modal run, as a click's handler would.
    QTimer::singleShot(0, &dlg, [&] {
        bool result = false;
        if (prefill) {
            addEntry(dlg, u"kept", u"/kept.mp3");
        }
        openWhatQtOpensLater(dlg);
        // The dump's file is open before the count: a command run with no descriptor to spare
        // must still be able to hand back what it did.
        if (dumpPath != nullptr) {
            dumpFd = ::open(dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (dumpFd < 0) {
                std::cout << "dump_failed\n";
            }
        }
        std::cout << "open_files " << openFiles() << "\nstarted" << std::endl;
        if (command == "load") {
            result = dlg.loadPlaylistFile(fileArgument(argv[2]));
        } else if (command == "append") {
            result = dlg.appendPlaylistFile(fileArgument(argv[2]));
        } else if (command == "export") {
            FilePath target = fileArgument(argv[3]);
            const PlaylistFormat& format = document::exportFormatFor(target, 1);
            result = dlg.appendPlaylistFile(fileArgument(argv[2])) &&
                     dlg.exportPlaylistFile(target, format, paths);
        } else if (command == "import") {
            dlg.importFolder(fileArgument(argv[2]), recurse);
            result = true;
        } else if (command == "recover") {
            dlg.restoreUnsavedList();
            result = true;
        } else if (command == "edit") {
            editLoop(dlg, argv[2]);
            return;
        } else if (command == "close") {
            if (!dlg.loadPlaylistFile(fileArgument(argv[2]))) {
                status = 3;
                dlg.EndDialog(IDCANCEL);
                return;
            }
            addEntry(dlg, u"added after the load", u"/added.mp3");
            std::cout << "ready" << std::endl;
            std::string go;
            std::getline(std::cin, go);
            dlg.close();
            std::cout << "closed " << !dlg.isVisible() << std::endl;
            // A close that could not keep the list leaves the window open once; the next
            // discards it, as for the user.
            if (dlg.isVisible()) {
                dlg.close();
            }
            return;
        } else {
            if (!dlg.loadPlaylistFile(fileArgument(argv[2]))) {
                status = 3;
                dlg.EndDialog(IDCANCEL);
                return;
            }
            std::cout << "ready" << std::endl;
            // The line that says go, read byte by byte: what follows it is for the commands.
            for (char c = 0; ::read(STDIN_FILENO, &c, 1) == 1 && c != '\n';) {
            }
            const Commands commands;
            result = dlg.savePlaylistFile(fileArgument(argv[3]));
        }
        restoreOpenFileLimit();
        // Let the window paint what it now holds, as it would for the user.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
        watcher.poll();
        std::cout << "result " << result << "\n";
        if (!watcher.progress().empty()) {
            std::cout << "progress " << watcher.progress() << "\n";
        }
        report(dlg, dumpFd);
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
    std::cout << "peak_kb " << peakKb() << std::endl;
    return status;
}
