// Export as the user meets it: the Export dialog with the path style, then the file chooser
// (the test plugin standing in for the user's pick of a name and a file type), then the file
// on the disk. What the dialog remembers comes back in the next Export.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../temp_tree.h"
#include "app/export_dlg.h"
#include "app/main_dlg.h"
#include "file_test_support.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

// What the user does in the Export dialog, and what it showed when it opened.
struct PathsAnswer {
    int style = 0;  // the button to click, 0 for none: the remembered choice stands
    QString from = {}, to = {};
};
struct PathsShown {
    int style = 0;  // the checked button
    QString from = {}, to = {};
};

QString fieldText(CDialog& dialog, int id) {
    auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(id));
    return edit != nullptr ? edit->text() : QStringLiteral("(no field)");
}

// Answers each Export dialog with answer and confirms it; notes what each one showed.
class ExportDialogs {
public:
    explicit ExportDialogs(PathsAnswer answer)
        : m_answer(std::move(answer)),
          m_watcher(CExportDlg::staticMetaObject, [this](QDialog& shown) {
              CDialog& dialog = static_cast<CDialog&>(shown);
              PathsShown seen;
              for (int id : {IDC_PATHS_AS_THEY_STAND, IDC_PATHS_RELATIVE, IDC_PATHS_REPLACE}) {
                  auto* button = qobject_cast<QAbstractButton*>(dialog.GetDlgItem(id));
                  if (button != nullptr && button->isChecked()) {
                      seen.style = id;
                  }
              }
              seen.from = fieldText(dialog, IDC_REPLACE_FROM);
              seen.to = fieldText(dialog, IDC_REPLACE_TO);
              m_shown.push_back(seen);
              if (m_answer.style != 0) {
                  auto* button = qobject_cast<QAbstractButton*>(dialog.GetDlgItem(m_answer.style));
                  ASSERT_NE(button, nullptr);
                  QTest::mouseClick(button, Qt::LeftButton);
              }
              if (!m_answer.from.isEmpty()) {
                  typeInto(dialog, IDC_REPLACE_FROM, m_answer.from);
                  typeInto(dialog, IDC_REPLACE_TO, m_answer.to);
              }
              clickControl(dialog, IDOK);
          }) {}
    const std::vector<PathsShown>& shown() const { return m_shown; }

private:
    PathsAnswer m_answer;
    std::vector<PathsShown> m_shown;
    ModalWatcher m_watcher;
};

// Message boxes shown while it lives, each as caption and text.
class Boxes {
public:
    Boxes()
        : m_watcher([this](QMessageBox& box) {
              m_seen.push_back(box.windowTitle() + QStringLiteral(": ") + shownText(box));
          }) {}
    const std::vector<QString>& seen() const { return m_seen; }

private:
    std::vector<QString> m_seen;
    MessageBoxWatcher m_watcher;
};

}  // namespace

// The file type picked in the chooser decides the format, and its extension is added to a
// name without one; a name that already ends in an extension Export writes keeps it, and
// that format is written whatever the type. The chooser opens with the type last picked.
TEST(ExportCommand, WritesTheFormatOfTheChosenTypeOrOfTheNamesOwnExtension) {
    const vorlacue::testing::TempTree tree;
    const std::string folder = tree.path("out");
    std::filesystem::create_directory(folder);
    QSettings().remove(QStringLiteral("export"));
    TestPlugin plugin;
    CMainDlg dlg;
    runModal(dlg, [&] {
        addEntry(dlg, QStringLiteral("Song"), QStringLiteral("/music/a.mp3"));
        struct Case {
            unsigned type;  // picked in the chooser: 1 ASX, 2 M3U8, 3 XSPF
            std::string name, written, head;
        };
        const std::string asx = "<asx version=\"3.0\">\n";
        const std::string m3u = "#EXTM3U\n";
        const std::string xspf = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist";
        const std::vector<Case> cases = {
            {2, "a", "a.m3u8", m3u},
            {3, "b", "b.xspf", xspf},
            {1, "c", "c.asx", asx},
            {1, "d.m3u", "d.m3u", m3u},
            {2, "e.XSPF", "e.XSPF", xspf},
            {3, "f.Asx", "f.Asx", asx},
            // Not an extension Export writes: the type's is added after it.
            {2, "g.txt", "g.txt.m3u8", m3u},
        };
        unsigned lastType = 1;  // before any Export: the first type
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Boxes boxes;
            ExportDialogs paths({});
            plugin.answer(folder + "/" + c.name, c.type);
            dlg.m_exportAction->trigger();
            ASSERT_EQ(paths.shown().size(), 1u);
            EXPECT_EQ(plugin.request()["entry"], "save");
            EXPECT_EQ(plugin.request()["nFilterIndex"], std::to_string(lastType));
            EXPECT_EQ(readBytes(folder + "/" + c.written).substr(0, c.head.size()), c.head);
            EXPECT_EQ(boxes.seen(), std::vector<QString>{});
            lastType = c.type;
        }
        std::vector<std::string> written;
        for (const Case& c : cases) {
            written.push_back(c.written);
        }
        std::sort(written.begin(), written.end());
        EXPECT_EQ(namesIn(folder), written);
    });
}

// The path style and the folders chosen in one Export are what the next one shows, and
// what it writes when the user just confirms.
TEST(ExportCommand, TheNextExportShowsAndUsesThePathStyleChosenLast) {
    const vorlacue::testing::TempTree tree;
    const std::string root = tree.path("lib");
    std::filesystem::create_directories(root + "/music");
    QSettings().remove(QStringLiteral("export"));
    TestPlugin plugin;
    CMainDlg dlg;
    runModal(dlg, [&] {
        addEntry(dlg, QStringLiteral("Song"), QString::fromStdString(root + "/music/a.mp3"));
        const QString from = QString::fromStdString(root + "/music/");
        const QString to = QStringLiteral("/media/stick/");
        struct Step {
            PathsAnswer answer;
            PathsShown expectShown;
            std::string expectPath;
        };
        const std::vector<Step> steps = {
            // The first Export shows the paths as they stand.
            {{IDC_PATHS_RELATIVE}, {IDC_PATHS_AS_THEY_STAND}, "music/a.mp3"},
            {{}, {IDC_PATHS_RELATIVE}, "music/a.mp3"},
            {{IDC_PATHS_REPLACE, from, to}, {IDC_PATHS_RELATIVE}, "/media/stick/a.mp3"},
            {{}, {IDC_PATHS_REPLACE, from, to}, "/media/stick/a.mp3"},
            {{IDC_PATHS_AS_THEY_STAND}, {IDC_PATHS_REPLACE, from, to}, root + "/music/a.mp3"},
            {{}, {IDC_PATHS_AS_THEY_STAND, from, to}, root + "/music/a.mp3"},
        };
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = steps[i];
            Boxes boxes;
            ExportDialogs paths(step.answer);
            const std::string file = root + "/list" + std::to_string(i) + ".m3u8";
            plugin.answer(file, 2);
            dlg.m_exportAction->trigger();
            ASSERT_EQ(paths.shown().size(), 1u);
            const PathsShown& shown = paths.shown()[0];
            EXPECT_EQ(shown.style, step.expectShown.style);
            if (step.expectShown.style == IDC_PATHS_REPLACE || !step.expectShown.from.isEmpty()) {
                EXPECT_EQ(shown.from, step.expectShown.from);
                EXPECT_EQ(shown.to, step.expectShown.to);
            }
            EXPECT_EQ(readBytes(file), "#EXTM3U\n#EXTINF:-1,Song\n" + step.expectPath + "\n");
            EXPECT_EQ(boxes.seen(), std::vector<QString>{});
        }
    });
}
