/*
 * Follows the Browse, Save and Load buttons of the main dialog to the file name they get, either
 * from the chooser library or from the desktop's QFileDialog. A TestPlugin is set up before a
 * button is clicked and decides which library can be found; afterwards its request and its log
 * tell what the program asked and in what order it loaded, called and unloaded. Watchers answer
 * the dialogs and message boxes that appear meanwhile, so they have to exist before the click. The
 * last test leaves the dialogs aside and checks the list of folders searched for a library. The
 * library path and the current folder belong to the whole process, so the tests that change them
 * directly have to put them back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <filesystem>

#include "app/main_dlg.h"
#include "chooser/include/gsgetfile.h"
#include "file_test_support.h"
#include "sys/shared_library.h"
#include "toolkit/qt_text.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

using namespace std::string_literals;
using Texts = std::vector<std::u16string>;

// Pairs of label and pattern, each ended by a NUL, with one more NUL closing the list. The s
// suffix keeps the embedded NULs; built from a plain pointer, the string would end after the first
// label.
const std::u16string kPlaylistFilter = u"Playlist Files (*.ASX)\0*.asx\0\0"s;
const std::u16string kMediaFilter =
    u"WMA Files (*.WMA)\0*.wma\0MP3 Files (*.MP3)\0*.mp3\0All Files (*.*)\0*.*\0\0"s;

// Lower-case digits without a 0x prefix, the form in which the request's hwndOwner is compared.
std::string hexOf(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
    return text;
}

// Every field of the record as the plugin saw it, against what the table and the use say.
void expectRequest(const std::map<std::string, std::string>& r, const CMainDlg& dlg,
                   const std::string& entry, const std::u16string& filter,
                   const std::u16string& title, const std::string& flags,
                   const std::optional<std::u16string>& initialDir) {
    // The map is read with at(), so a field the plugin did not report throws and fails the test
    // instead of passing for an empty string.
    EXPECT_EQ(r.at("entry"), entry);
    EXPECT_EQ(r.at("lStructSize"), std::to_string(sizeof(GSOPENFILENAME)));
    EXPECT_EQ(r.at("sizeof"), std::to_string(sizeof(GSOPENFILENAME)));
    // The cast matters: the address of the QWidget base need not be the address of the CMainDlg
    // object, and the request is expected to carry the QWidget one.
    EXPECT_EQ(r.at("hwndOwner"), hexOf(static_cast<const QWidget*>(&dlg)));
    EXPECT_EQ(r.at("hInstance"), "0");
    EXPECT_EQ(unitsOf(r.at("lpstrFilter")), filter);
    EXPECT_EQ(r.at("lpstrCustomFilter"), "null");
    EXPECT_EQ(r.at("nMaxCustFilter"), "0");
    EXPECT_EQ(r.at("nFilterIndex"), "0");
    EXPECT_EQ(r.at("lpstrFile"), "buffer");
    // The zeros found in the buffer and the length announced in nMaxFile are different numbers,
    // 1024 and 260, so each has its own check.
    EXPECT_EQ(r.at("lpstrFileZeros"), "1024");
    EXPECT_EQ(r.at("nMaxFile"), "260");
    EXPECT_EQ(r.at("lpstrFileTitle"), "null");
    EXPECT_EQ(r.at("nMaxFileTitle"), "0");
    // An optional is compared here, which keeps a null pointer (nullopt) apart from a pointer to
    // an empty string (u"").
    EXPECT_EQ(unitsOf(r.at("lpstrInitialDir")), initialDir);
    EXPECT_EQ(unitsOf(r.at("lpstrTitle")), title);
    EXPECT_EQ(r.at("Flags"), flags);
    EXPECT_EQ(r.at("nFileOffset"), "0");
    EXPECT_EQ(r.at("nFileExtension"), "0");
    EXPECT_EQ(r.at("lpstrDefExt"), "null");
    EXPECT_EQ(r.at("lCustData"), "0");
    EXPECT_EQ(r.at("lpfnHook"), "null");
    EXPECT_EQ(r.at("lpTemplateName"), "null");
}

// What a cancelled or refused choice must leave alone: the rows, the selection, both fields and
// the remembered folder. One comparison before and after the click covers them all.
struct State {
    Texts list;
    int selected;
    QString title, path, lastFolder;
    bool operator==(const State&) const = default;
};

State stateOf(CMainDlg& dlg) {
    // Brings the text typed into the fields over to m_title and m_path, which are read just below;
    // without it the members could still hold older values.
    dlg.UpdateData(true);
    return {shownEntries(dlg), selectedRow(dlg), dlg.m_title, dlg.m_path,
            toQString(dlg.m_lastFolder.text())};
}

// Gives every part of State except the folder a value worth losing. The typing comes last, so the
// fields hold the typed text whatever picking the row put there.
void fillList(CMainDlg& dlg) {
    addEntries(dlg, {u"b\t/b.mp3", u"a\t/a.mp3"});
    pickRow(dlg, 1);
    typeInto(dlg, IDC_TITLE, QStringLiteral("typed title"));
    typeInto(dlg, IDC_PATH, QStringLiteral("/typed/path.mp3"));
}

// A plain copy of a file, for planting a library where the program must not look.
void copyFile(const std::string& from, const std::string& to) {
    writeBytes(to, readBytes(from));
}

}  // namespace

// The request of each use, field by field; cancelling changes nothing; the library is
// loaded for the dialog and released after it.
TEST(FileChooser, FillsTheRequestOfEachUseAndACancelChangesNothing) {
    // One button and the request it must produce; the other fields of the record are the same for
    // all uses and stand in expectRequest.
    struct Use {
        int button;
        std::string entry;
        std::u16string filter, title;
        std::string flags;
        std::optional<std::u16string> initialDir;
    };
    const Use uses[] = {
        {IDC_BROWSE, "open", kMediaFilter, u"Add File...", "81004", u""},
        {IDC_SAVE, "save", kPlaylistFilter, u"Add File...", "80802", std::nullopt},
        {IDC_LOAD, "open", kPlaylistFilter, u"Load File...", "80802", std::nullopt},
        // Twice: the filters of the second dialog are converted as the first one's were.
        {IDC_BROWSE, "open", kMediaFilter, u"Add File...", "81004", u""},
    };
    // No answer is set, so the plugin behaves as if the user had cancelled. The same plugin serves
    // all four rounds.
    TestPlugin plugin;
    CMainDlg dlg;
    runModal(dlg, [&] {
        fillList(dlg);
        for (const Use& use : uses) {
            SCOPED_TRACE(use.button);
            // Taken again in each round, right before the click, so each use is measured against
            // the state it started from.
            const State before = stateOf(dlg);
            MessageBoxWatcher boxes;
            clickControl(dlg, use.button);
            expectRequest(plugin.request(), dlg, use.entry, use.filter, use.title, use.flags,
                          use.initialDir);
            // Exactly one load, one call and one unload per click. A library kept loaded between
            // uses would lack the "load" in the second round.
            EXPECT_EQ(plugin.takeLog(), (std::vector<std::string>{"load", use.entry, "unload"}));
            EXPECT_EQ(stateOf(dlg), before);
            EXPECT_EQ(boxes.seen(), 0);
        }
    });
}

// A plugin that fills its whole buffer without a terminator gave a name too long to use: it
// is refused with a message, never cut to another name, and the command goes no further.
TEST(FileChooser, RefusesAnUnterminatedAnswerWithAMessage) {
    // A new plugin and a new dialog for each button, so one refusal cannot influence the next.
    for (const int button : {IDC_BROWSE, IDC_SAVE, IDC_LOAD}) {
        SCOPED_TRACE(button);
        TestPlugin plugin;
        plugin.answerOverflow();
        CMainDlg dlg;
        runModal(dlg, [&] {
            fillList(dlg);
            const State before = stateOf(dlg);
            QString said;
            MessageBoxWatcher boxes([&](QMessageBox& box) { said = box.text(); });
            clickControl(dlg, button);
            EXPECT_EQ(boxes.seen(), 1);
            // 259 is the announced 260 less the place for the terminator.
            EXPECT_TRUE(said.contains(QStringLiteral("longer than 259 characters")))
                << said.toStdString();
            // For Browse the fields, for Load the list: a shortened name taken as an answer would
            // have changed one of these.
            EXPECT_EQ(stateOf(dlg), before);
        });
    }
}

// Without the entry point a use needs, or without a loadable library at all, the desktop's
// dialog asks instead, in the use's way, and its answer is taken whole.
TEST(FileChooser, FallsBackToTheDesktopDialog) {
    QTemporaryDir dir;
    const QString base = dir.path();
    // Longer than the plugin's 260 units: the desktop's dialog has no such limit.
    QString deep = base;
    // Each round adds 26 characters, so the path ends between 400 and 425 long unless the base was
    // already longer. The length comes from many short names because a single folder name has a
    // limit of its own.
    while (deep.size() < 400) {
        deep += QStringLiteral("/a rather long folder name");
    }
    ASSERT_TRUE(QDir().mkpath(deep));
    // Browse accepts only an existing file, so the song has to be there, even if empty.
    const QString song = base + QStringLiteral("/Song.mp3");
    writeBytes(song.toStdString(), "");
    // A folder holding a file with the library's name that cannot be loaded, so the search finds
    // something and the loading fails.
    const std::string garbage = base.toStdString() + "/garbage";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(garbage)));
    writeBytes(garbage + "/libgsgetfile.so", "not a library");

    struct Case {
        std::string variant;  // "garbage": a file of that name that is no library
        int button;
        // A library without the wanted entry point is still loaded and released again, hence
        // "load" and "unload" with no call between. With no library, or one that cannot be loaded,
        // nothing of the plugin runs and the log stays empty.
        std::vector<std::string> log;
        bool existing = false;  // saving over a file asks first
    };
    const Case cases[] = {
        {"none", IDC_BROWSE, {}},
        {"none", IDC_SAVE, {}},
        {"none", IDC_LOAD, {}},
        {"no-open", IDC_BROWSE, {"load", "unload"}},
        {"no-open", IDC_LOAD, {"load", "unload"}},
        {"no-save", IDC_SAVE, {"load", "unload"}, true},
        {"garbage", IDC_LOAD, {}},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant + " " + std::to_string(c.button));
        // "garbage" is not a variant of the plugin: it starts as "none", and the library path is
        // then pointed at the folder prepared above. This has to follow the constructor, so that
        // the garbage folder is the one in force at the click.
        TestPlugin plugin(c.variant == "garbage" ? "none" : c.variant);
        if (c.variant == "garbage") {
            TestPlugin::setLibraryPath(garbage.c_str());
        }
        // A number of its own for each case, from "list 1.asx" to "list 7.asx". With a shared
        // name, a save could meet the file of an earlier case and ask about overwriting where no
        // question is expected.
        const QString playlist =
            deep + QStringLiteral("/list ") + QString::number(++number) + QStringLiteral(".asx");
        if (c.button == IDC_LOAD) {
            writeBytes(playlist.toStdString(),
                       "<ASX VERSION=\"3.0\">\n<entry>\n<title>Loaded</title>\n"
                       "<ref href=\"file:///l.mp3\" />\n</entry>\n</ASX>");
        }
        if (c.existing) {
            writeBytes(playlist.toStdString(), "old");
        }
        CMainDlg dlg;
        runModal(dlg, [&] {
            // Serves two cases: it is the entry Save has to write, and the one Load has to
            // replace.
            dlg.m_list.append(u"Saved\t/s.mp3");
            // The folder Browse is expected to open in, checked in the dialog's callback below.
            dlg.m_lastFolder = FilePath::fromText(toU16View(base));
            std::vector<QString> asked;
            MessageBoxWatcher boxes([&](QMessageBox& box) {
                asked.push_back(box.text());
                // Only the question about overwriting is expected to have a Yes button; clicking
                // it lets the save go on.
                if (QAbstractButton* yes = box.button(QMessageBox::Yes)) {
                    yes->click();
                }
            });
            FileDialogWatcher watcher([&](QFileDialog& d) {
                const bool save = c.button == IDC_SAVE;
                EXPECT_EQ(d.acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
                EXPECT_EQ(d.fileMode(), c.button == IDC_BROWSE ? QFileDialog::ExistingFile
                                                               : QFileDialog::AnyFile);
                // True for Browse alone: Save and Load both leave the overwrite confirmation
                // switched on.
                EXPECT_EQ(d.testOption(QFileDialog::DontConfirmOverwrite),
                          !save && c.button != IDC_LOAD);
                EXPECT_EQ(d.windowTitle(), c.button == IDC_LOAD ? QStringLiteral("Load File...")
                                                                : QStringLiteral("Add File..."));
                // Browse's Media files first, then its own three.
                EXPECT_EQ(d.nameFilters().size(), c.button == IDC_BROWSE ? 4 : 1);
                if (c.button == IDC_BROWSE) {
                    EXPECT_EQ(d.directory().absolutePath(), base);
                    typePathAndAccept(d, song);
                } else {
                    typePathAndAccept(d, playlist);
                }
            });
            clickControl(dlg, c.button);
            EXPECT_EQ(watcher.seen(), 1);
            EXPECT_EQ(plugin.takeLog(), c.log);
            // Exactly one question when the file was there before, and none otherwise, which also
            // rules out an error message about the failed library.
            EXPECT_EQ(asked.size(), c.existing ? 1u : 0u);
            if (c.existing && !asked.empty()) {
                EXPECT_TRUE(asked[0].contains(QStringLiteral("already exists")))
                    << asked[0].toStdString();
            }
            switch (c.button) {
                case IDC_BROWSE:
                    EXPECT_EQ(dlg.m_path, song);
                    // The title is made from the file name without its extension, "Song" from
                    // "Song.mp3".
                    EXPECT_EQ(dlg.m_title, QStringLiteral("Song"));
                    break;
                case IDC_SAVE:
                    // The whole file is compared, so in the "no-save" case nothing of the earlier
                    // content "old" may remain.
                    EXPECT_EQ(readBytes(playlist.toStdString()),
                              "<ASX VERSION=\"3.0\">\n<entry>\n<title>Saved</title>\n"
                              "<ref href=\"file:///s.mp3\" />\n</entry>\n</ASX>");
                    break;
                case IDC_LOAD:
                    // One entry, not two: loading replaces the list instead of adding to it.
                    EXPECT_EQ(dlg.m_list.count(), 1);
                    EXPECT_EQ(dlg.m_list.textAt(0), u"Loaded\t/l.mp3");
                    break;
            }
        });
    }
}

// Asked for a file in a folder that does not exist, the desktop dialog says so and stays
// open, as the request's flags ask.
TEST(FileChooser, DesktopDialogRefusesAFolderThatDoesNotExist) {
    TestPlugin plugin("none");
    CMainDlg dlg;
    runModal(dlg, [&] {
        // Both watchers have to be in place before the click: the message box comes up from inside
        // the file dialog while its callback is still accepting the path.
        std::vector<QString> told;
        MessageBoxWatcher boxes([&](QMessageBox& box) { told.push_back(box.text()); });
        FileDialogWatcher watcher([&](QFileDialog& d) {
            typePathAndAccept(d, QStringLiteral("/no such folder/list.asx"));
            // The message has been answered by now, and the dialog must still be there for another
            // try.
            EXPECT_TRUE(d.isVisible());
        });
        clickControl(dlg, IDC_LOAD);
        EXPECT_EQ(watcher.seen(), 1);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].contains(QStringLiteral("The folder does not exist")))
            << told[0].toStdString();
        EXPECT_TRUE(shownEntries(dlg).empty());
    });
}

// The desktop dialog's filters find names whatever their case.
TEST(FileChooser, DesktopDialogFiltersIgnoreCase) {
    QTemporaryDir dir;
    // Three spellings of one name, a WMA file in capitals, and a text file that no filter tried
    // here may show.
    for (const char* name : {"song.mp3", "SONG.MP3", "Song.Mp3", "tune.WMA", "notes.txt"}) {
        writeBytes(dir.path().toStdString() + "/" + name, "");
    }
    TestPlugin plugin("none");
    CMainDlg dlg;
    runModal(dlg, [&] {
        dlg.m_lastFolder = FilePath::fromText(toU16View(dir.path()));
        FileDialogWatcher watcher([&](QFileDialog& d) {
            auto* model = d.findChild<QFileSystemModel*>();
            ASSERT_NE(model, nullptr);
            // Reads the rows currently under the folder, so each call sees the filter in force at
            // that moment. Sorting makes the result independent of the view's order; capitals sort
            // before small letters, which is why the expected lists begin with SONG.MP3.
            const auto shown = [&] {
                std::vector<QString> names;
                const QModelIndex root = model->index(dir.path());
                for (int row = 0; row < model->rowCount(root); ++row) {
                    names.push_back(model->index(row, 0, root).data().toString());
                }
                std::sort(names.begin(), names.end());
                return names;
            };
            const std::vector<QString> wma{QStringLiteral("tune.WMA")};
            const std::vector<QString> mp3{QStringLiteral("SONG.MP3"), QStringLiteral("Song.Mp3"),
                                           QStringLiteral("song.mp3")};
            // The model lists the folder in a thread of its own. (Qt's own QTRY macros would
            // report to Qt's test log, which a Google Test never reads.)
            const std::vector<QString> media{QStringLiteral("SONG.MP3"), QStringLiteral("Song.Mp3"),
                                             QStringLiteral("song.mp3"),
                                             QStringLiteral("tune.WMA")};
            // Polls until the rows match or the time runs out, since the listing arrives later
            // from the model's thread. On failure the number of rows then shown is printed.
            EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == media; })) << shown().size();
            // Filter 0 is the combined media filter the dialog opens with, 1 is WMA and 2 is MP3.
            d.selectNameFilter(d.nameFilters().at(1));
            EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == wma; })) << shown().size();
            d.selectNameFilter(d.nameFilters().at(2));
            EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == mp3; })) << shown().size();
        });
        clickControl(dlg, IDC_BROWSE);
        EXPECT_EQ(watcher.seen(), 1);
    });
}

// Empty and relative entries of LD_LIBRARY_PATH mean the current folder to the loader; a
// library planted there is never loaded.
TEST(FileChooser, NeverLoadsALibraryFromTheCurrentFolder) {
    QTemporaryDir dir;
    const std::string planted = dir.path().toStdString();
    // The complete plugin is planted, one that would load and write to the log if it were found.
    // An empty log therefore means it was not loaded, not that loading it failed.
    copyFile(TestPlugin::folderOf("full") + "/libgsgetfile.so", planted + "/libgsgetfile.so");
    std::filesystem::create_directory(planted + "/lib");
    copyFile(TestPlugin::folderOf("full") + "/libgsgetfile.so", planted + "/lib/libgsgetfile.so");
    // Kept for the end of the test: the current folder is shared by the whole process, and the
    // temporary folder disappears with dir.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(planted);
    // Different ways to name the current folder or its lib folder: by an empty entry, a dot or a
    // relative name, alone and mixed in one value.
    for (const char* value : {":", ".", "", "./", "lib", "::.:lib:"}) {
        SCOPED_TRACE(value);
        TestPlugin plugin("none");
        TestPlugin::setLibraryPath(value);
        CMainDlg dlg;
        runModal(dlg, [&] {
            FileDialogWatcher watcher;
            clickControl(dlg, IDC_LOAD);
            // The desktop's dialog coming up is the sign that no library was found, even though
            // one lies in the current folder.
            EXPECT_EQ(watcher.seen(), 1);
            EXPECT_EQ(plugin.takeLog(), std::vector<std::string>{});
        });
    }
    std::filesystem::current_path(cwd);
}

// The folders tried: the program's own, the absolute ones of LD_LIBRARY_PATH in order,
// then the system's; nothing relative, nothing twice.
TEST(FileChooser, SearchesOnlyAbsoluteFolders) {
    // The link leads to the running test program, so its parent is the folder expected first in
    // the search.
    const std::string own = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    struct Case {
        const char* value;
        std::vector<std::string> fromEnvironment;
    };
    // In the last case the empty entry and "rel" are dropped, "/opt/b/" gives a path without a
    // doubled slash, and the second "/opt/a" is left out as a repeat. Two paths remain, in the
    // order given.
    const Case cases[] = {
        {nullptr, {}},
        {"", {}},
        {":.:lib:./x", {}},
        {"/opt/a::rel:/opt/b/:/opt/a", {"/opt/a/libx.so", "/opt/b/libx.so"}},
    };
    const char* old = std::getenv("LD_LIBRARY_PATH");
    // Copied because the pointer from getenv may no longer be good once the variable is changed.
    // Afterwards old is only compared with null, never read.
    const std::string saved = old != nullptr ? old : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        TestPlugin::setLibraryPath(c.value);
        std::vector<std::string> paths;
        for (const FilePath& path : vorlacue::librarySearchPath(FilePath::fromBytes("libx.so"))) {
            paths.push_back(path.bytes());
        }
        // The program's folder, those from the environment and at least two of the system's, so 5
        // or more in the last case. It has to be an ASSERT, since the lines below index into the
        // vector on the strength of it.
        ASSERT_GE(paths.size(), 1 + c.fromEnvironment.size() + 2);
        EXPECT_EQ(paths[0], own + "/libx.so");
        EXPECT_EQ(std::vector<std::string>(paths.begin() + 1,
                                           paths.begin() + 1 + c.fromEnvironment.size()),
                  c.fromEnvironment);
        EXPECT_EQ(paths[1 + c.fromEnvironment.size()], "/usr/local/lib/libx.so");
        // Only the first and the last system folder are fixed; others may stand between them.
        EXPECT_EQ(paths.back(), "/usr/lib/libx.so");
        for (const std::string& path : paths) {
            EXPECT_EQ(path.front(), '/') << path;
        }
    }
    // Null brings back an unset variable, which is not the same as one set to an empty string.
    TestPlugin::setLibraryPath(old != nullptr ? saved.c_str() : nullptr);
}
