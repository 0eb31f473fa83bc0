// Answering the file dialogs from a test: the test plugin, told by files what to answer, and
// a watcher for the desktop's dialog when the program falls back to it.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui_test_support.h"

class QFileDialog;

// Points the program at one build of the test plugin for as long as it lives, and restores
// LD_LIBRARY_PATH afterwards. The builds: "full", "no-open", "no-save"; "none" is a folder
// without any plugin.
class TestPlugin {
public:
    explicit TestPlugin(const std::string& variant = "full");
    ~TestPlugin();
    TestPlugin(const TestPlugin&) = delete;
    TestPlugin& operator=(const TestPlugin&) = delete;

    // The folder of a build, for tests that copy the library somewhere else.
    static std::string folderOf(const std::string& variant);
    static void setLibraryPath(const char* value);

    // The next dialogs confirm with the path given as file-system bytes, and with filter as
    // the filter the user picked (from 1) where one is given.
    void answer(const std::string& pathBytes, std::optional<unsigned> filter = std::nullopt);
    void answerCancel();
    // The next dialogs write more units than they may and no terminator.
    void answerOverflow();

    // The fields of the last request, as the plugin wrote them down; empty if none came.
    std::map<std::string, std::string> request() const;
    // The plugin's lines since the last call: load, open, save, unload.
    std::vector<std::string> takeLog();

private:
    QTemporaryDir m_dir;
    std::optional<std::string> m_oldLibraryPath;
};

// A text field of the request record: the units, or nothing for a null pointer.
std::optional<std::u16string> unitsOf(const std::string& field);

// Watches for the desktop's file dialog while it lives; each one that appears is handed to
// answer, and closed unanswered if answer left it open.
class FileDialogWatcher : public DialogWatcher {
public:
    explicit FileDialogWatcher(std::function<void(QFileDialog&)> answer = {});
};

// Puts a path into the dialog's name field and accepts it, as the user's Enter would.
void typePathAndAccept(QFileDialog& dialog, const QString& path);

std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> namesIn(const std::string& folder);

// Root reads and writes any file whatever its mode, so a test of what permissions refuse runs
// as an ordinary user: where the tests run as root, this runs the current test again in a
// child process as nobody and fails the test when the child does. True when this process is
// already an ordinary user's, and the test goes on in it; false after the child ran.
bool runsAsOrdinaryUser();
