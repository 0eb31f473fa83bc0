// Files reach the program from outside: named on its command line, or dropped on the list.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "app/main_dlg.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

using Texts = std::vector<std::u16string>;

// The list control must already exist in the dialog, since the result is a reference.
QAbstractItemView& listView(CMainDlg& dlg) {
    return *qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
}

// Creates the file at the bytes of path with the bytes of content.
void writeFile(const std::string& path, std::string_view content = {}) {
    // The system call takes the name's bytes unchanged, which a name that is not valid UTF-8
    // needs. An existing file is emptied first.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The ASSERT macros return from the function they stand in, so this helper has to return void,
    // and a failure ends the helper but not its caller.
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
}

constexpr std::string_view kTwoEntries =
    "<ASX VERSION=\"3.0\">\n"
    "<entry>\n<title>Zebra</title>\n<ref href=\"file:///music/zebra.mp3\" />\n</entry>\n"
    "<entry>\n<title>Aardvark</title>\n<ref href=\"file:///music/aardvark.mp3\" />\n</entry>\n"
    "</ASX>";
// The file names Zebra first and this list Aardvark, so a load that kept the file's order would
// fail. The file: addresses have become plain paths.
const Texts kTwoEntriesLoaded = {u"Aardvark\t/music/aardvark.mp3", u"Zebra\t/music/zebra.mp3"};

// A folder of files to drop: plain ASCII names, one in Latin-1 (not valid UTF-8), a
// playlist, and a folder with a folder inside.
class Fixture {
public:
    Fixture() : m_root(m_dir.path().toStdString()) {
        writeFile(m_root + "/Song.mp3");
        writeFile(m_root + "/README");
        // The byte E9 on its own is Latin-1 and not valid UTF-8. The escape ends at the dot, which
        // is not a hexadecimal digit.
        writeFile(m_root + "/Caf\xe9.mp3");
        writeFile(m_root + "/list.ASX", kTwoEntries);
        ::mkdir((m_root + "/Album").c_str(), 0755);
        ::mkdir((m_root + "/Album/Disc 2").c_str(), 0755);
        // Both folders must be there by now, since opening a file creates no folder.
        writeFile(m_root + "/Album/01 Intro.mp3");
        writeFile(m_root + "/Album/Disc 2/01 Outro.mp3");
    }

    // QDir, and so QTemporaryDir, cannot see a name that is not valid UTF-8.
    ~Fixture() { ::unlink((m_root + "/Caf\xe9.mp3").c_str()); }

    const std::string& root() const { return m_root; }
    // The list holds UTF-16 texts, so expected entries are built from this form, and root() serves
    // the calls that take bytes.
    std::u16string root16() const { return m_dir.path().toStdU16String(); }
    // The file: URL of a name in the folder, percent-encoded byte for byte.
    QUrl url(const std::string& name) const {
        // Slashes are left as they are and other special bytes are encoded: "Caf\xe9.mp3" ends the
        // address as "Caf%E9.mp3". Going through a QString path would lose that byte.
        return QUrl::fromEncoded(
            QByteArray("file://") +
            QByteArray::fromStdString(m_root + "/" + name).toPercentEncoding("/"));
    }

private:
    // Must stay declared before m_root, which is initialised from its path. It removes the folder
    // when destroyed, after the destructor's body has unlinked the one name it cannot see.
    QTemporaryDir m_dir;
    std::string m_root;
};

// Drags the data over the list and drops it, as a file manager does; then lets the list
// handle the drop. False when the list refused the drag.
bool dropOnList(CMainDlg& dlg, const QMimeData& data) {
    // An item view gets its drag events through its viewport, the widget under the pointer.
    QWidget* viewport = listView(dlg).viewport();
    const QPoint at = viewport->rect().center();
    // Moving is offered too, so that the check for a copy below means something: the list has to
    // choose it among three.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    // A refused drag is never followed by a drop, so none is sent.
    if (!enter.isAccepted()) {
        return false;
    }
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction) << "the files must stay where they are";
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    // Work that the drop put in the event queue is done here, before the caller looks at the list.
    QApplication::processEvents();
    return drop.isAccepted();
}

bool dropOnList(CMainDlg& dlg, const QList<QUrl>& urls) {
    // The events keep only a pointer to the data, so it has to live until the inner call has
    // returned.
    QMimeData data;
    data.setUrls(urls);
    return dropOnList(dlg, data);
}

}  // namespace

TEST(DropFiles, EachFileIsAppendedAsAddWouldMakeItWithThePathsBytes) {
    const Fixture files;
    const std::u16string root = files.root16();
    CMainDlg dlg;
    runModal(dlg, [&] {
        dlg.m_list.append(u"kept\t/kept.mp3");
        dlg.m_list.select(0);
        const QList<QUrl> urls = {
            files.url("Song.mp3"),
            QUrl(QStringLiteral("https://example.org/stream.mp3")),  // not a local file: left out
            files.url("README"),
            files.url("Caf\xe9.mp3"),
            files.url("Song.mp3"),  // twice: added twice, as Add would
        };
        ASSERT_TRUE(dropOnList(dlg, urls));
        // Five addresses give four new entries. The title is the file name without its extension;
        // README has no extension and gets an empty title. The byte E9 appears as the lone
        // surrogate DCE9.
        EXPECT_EQ(
            itemTexts(listView(dlg)),
            (Texts{u"kept\t/kept.mp3", u"Song\t" + root + u"/Song.mp3", u"\t" + root + u"/README",
                   u"Caf\xDCE9\t" + root + u"/Caf\xDCE9.mp3", u"Song\t" + root + u"/Song.mp3"}));
        EXPECT_EQ(dlg.m_list.currentSelection(), 0) << "the selection stays";
        // One step to take back.
        dlg.m_list.history().undo();
        EXPECT_EQ(itemTexts(listView(dlg)), Texts{u"kept\t/kept.mp3"});
        // Puts the four entries back; the count of 5 at the end relies on it.
        dlg.m_list.history().redo();

        // Nothing the list can take: refused, nothing changes.
        QMimeData text;
        text.setText(QStringLiteral("/music/a.mp3"));
        EXPECT_FALSE(dropOnList(dlg, text));
        // A file: address that names another host is not a local file either.
        EXPECT_FALSE(dropOnList(dlg, {QUrl(QStringLiteral("https://example.org/a.mp3")),
                                      QUrl(QStringLiteral("file://otherhost/a.mp3"))}));
        EXPECT_EQ(dlg.m_list.count(), 5);
    });
}

TEST(DropFiles, AFolderIsImportedWithTheFoldersBelowIt) {
    const Fixture files;
    const std::u16string root = files.root16();
    CMainDlg dlg;
    runModal(dlg, [&] {
        dlg.m_list.append(u"kept\t/kept.mp3");
        ASSERT_TRUE(dropOnList(dlg, {files.url("Album"), files.url("Song.mp3")}));
        // Entries follow the order of the drop: the folder's own file, the one in the folder below
        // it, then the song dropped after the folder.
        EXPECT_EQ(itemTexts(listView(dlg)),
                  (Texts{u"kept\t/kept.mp3", u"01 Intro\t" + root + u"/Album/01 Intro.mp3",
                         u"01 Outro\t" + root + u"/Album/Disc 2/01 Outro.mp3",
                         u"Song\t" + root + u"/Song.mp3"}));
    });
}

TEST(DropFiles, APlaylistIsLoadedAfterAQuestionWhenTheListHoldsEntries) {
    const Fixture files;
    CMainDlg dlg;
    runModal(dlg, [&] {
        // An empty list loses nothing: no question.
        {
            // The inner block ends this watcher before the loop makes its own, so a box there is
            // met by one watcher only.
            MessageBoxWatcher watcher;
            ASSERT_TRUE(dropOnList(dlg, {files.url("list.ASX")}));
            EXPECT_EQ(watcher.seen(), 0);
            EXPECT_EQ(itemTexts(listView(dlg)), kTwoEntriesLoaded);
        }
        dlg.m_list.removeAll();
        dlg.m_list.append(u"mine\t/mine.mp3");
        // The answer No comes first because it must leave the entry in place for the second round.
        // The other way round, that round would start from the loaded playlist.
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(replace ? "yes" : "no");
            QString question;
            MessageBoxWatcher watcher([&](QMessageBox& box) {
                question = shownText(box);
                EXPECT_EQ(box.windowTitle(), QStringLiteral("Load Playlist"));
                EXPECT_EQ(box.parentWidget(), &dlg);
                EXPECT_EQ(static_cast<QAbstractButton*>(box.defaultButton()),
                          box.button(QMessageBox::No))
                    << "Enter must not throw the entries away";
                box.button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
            });
            // The drop counts as accepted even when the answer is No: the question decides about
            // loading, not about the drag.
            ASSERT_TRUE(dropOnList(dlg, {files.url("list.ASX")}));
            EXPECT_EQ(watcher.seen(), 1);
            EXPECT_TRUE(question.contains(QStringLiteral("list.ASX"))) << question.toStdString();
            EXPECT_EQ(itemTexts(listView(dlg)),
                      replace ? kTwoEntriesLoaded : Texts{u"mine\t/mine.mp3"});
        }
    });
}

namespace {

// Runs the program's application object as main does, with these arguments after the
// program's name; steps run once the main window is up.
void runApp(const std::vector<std::string>& arguments,
            const std::function<void(CMainDlg&)>& steps) {
    // The array points into the strings of arguments, which stay unchanged for as long as the
    // application object lives.
    std::vector<const char*> argv = {"vorlacue"};
    for (const std::string& a : arguments) {
        argv.push_back(a.c_str());
    }
    CMainApp app(static_cast<int>(argv.size()), argv.data());
    bool ran = false;
    // Queued before InitInstance, which returns only after the dialog has closed.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CMainDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
        steps(*dlg);
        // Reached only if the window was found and exposed: an ASSERT that fails above leaves the
        // lambda early, and the check at the end then reports it.
        ran = true;
        dlg->close();
    });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(ran);
}

}  // namespace

TEST(CommandLine, APlaylistNamedOnItOpensAtStartAsLoadWouldOpenIt) {
    const Fixture files;
    // The fixture does not know this extra file, and its name is one QTemporaryDir cannot see, so
    // the test unlinks it itself at the end.
    writeFile(files.root() + "/Caf\xe9.asx", kTwoEntries);
    const struct {
        std::string argument;
        std::string cwd;
    } cases[] = {
        {files.root() + "/list.ASX", {}},
        {"list.ASX", files.root()},           // relative to the current folder
        {files.root() + "/Caf\xe9.asx", {}},  // a name that is not valid UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        // The current folder belongs to the whole process, so it is put back after each round;
        // otherwise later cases would run inside the fixture's folder.
        const QString before = QDir::currentPath();
        if (!c.cwd.empty()) {
            ASSERT_EQ(::chdir(c.cwd.c_str()), 0);
        }
        MessageBoxWatcher watcher;
        runApp({c.argument}, [&](CMainDlg& dlg) {
            // The playlist may still be loading when the window comes up, so the texts are
            // compared only once both entries are there.
            EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.m_list.count() == 2; }));
            EXPECT_EQ(itemTexts(listView(dlg)), kTwoEntriesLoaded);
        });
        EXPECT_EQ(watcher.seen(), 0);
        QDir::setCurrent(before);
    }
    ::unlink((files.root() + "/Caf\xe9.asx").c_str());
}

TEST(CommandLine, AFileThatCannotBeOpenedIsReportedAndTheListStaysEmpty) {
    const Fixture files;
    const std::string missing = files.root() + "/missing.asx";
    QString caption;
    QString text;
    // The texts are copied out because the box is no longer there when they are checked.
    MessageBoxWatcher watcher([&](QMessageBox& box) {
        caption = box.windowTitle();
        text = shownText(box);
    });
    runApp({missing}, [&](CMainDlg& dlg) {
        // Waits for the report first: an empty list proves something only after the opening has
        // been tried.
        EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.seen() > 0; }));
        EXPECT_EQ(dlg.m_list.count(), 0);
    });
    EXPECT_EQ(watcher.seen(), 1);
    EXPECT_EQ(caption, QStringLiteral("Error"));
    EXPECT_TRUE(text.contains(QString::fromStdString(missing))) << text.toStdString();
}
