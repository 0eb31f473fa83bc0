/*
 * Lets a test answer the program's file dialogs without a user. TestPlugin chooses the plugin's
 * folder through LD_LIBRARY_PATH and exchanges three files in its temporary folder with it: the
 * answer is written before a dialog opens, the request and the log are read afterwards. The
 * environment belongs to the whole process, so two TestPlugin objects alive at once would
 * overwrite each other's settings. The dialog helpers act on Qt's own dialog instead, and the last
 * function repeats a test in a child process without root's rights.
 */
#include "file_test_support.h"

#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace {

std::string pathIn(const QTemporaryDir& dir, const char* name) {
    return (dir.path() + QLatin1Char('/') + QLatin1String(name)).toStdString();
}

}  // namespace

TestPlugin::TestPlugin(const std::string& variant) {
    // The old value is kept as an optional, so that the destructor can tell a variable that was
    // unset from one that was set but empty.
    if (const char* old = std::getenv("LD_LIBRARY_PATH"); old != nullptr) {
        m_oldLibraryPath = old;
    }
    const std::string folder = variant == "none" ? m_dir.path().toStdString() : folderOf(variant);
    setLibraryPath(folder.c_str());
    setenv("GSGETFILE_TEST_ANSWER", pathIn(m_dir, "answer").c_str(), 1);
    setenv("GSGETFILE_TEST_RECORD", pathIn(m_dir, "request").c_str(), 1);
    setenv("GSGETFILE_TEST_LOG", pathIn(m_dir, "log").c_str(), 1);
    // Until a test says otherwise, a dialog is cancelled, and the answer file exists from the
    // start.
    answerCancel();
}

// The body runs before m_dir is destroyed, so the variables no longer name the folder when it is
// removed.
TestPlugin::~TestPlugin() {
    setLibraryPath(m_oldLibraryPath ? m_oldLibraryPath->c_str() : nullptr);
    unsetenv("GSGETFILE_TEST_ANSWER");
    unsetenv("GSGETFILE_TEST_RECORD");
    unsetenv("GSGETFILE_TEST_LOG");
}

std::string TestPlugin::folderOf(const std::string& variant) {
    return std::string(VORLACUE_TEST_PLUGIN_DIR) + "/" + variant;
}

void TestPlugin::setLibraryPath(const char* value) {
    if (value == nullptr) {
        unsetenv("LD_LIBRARY_PATH");
    } else {
        setenv("LD_LIBRARY_PATH", value, 1);
    }
}

// With filter 2 the file holds "ok 2", a newline and the path's bytes as they are, with no newline
// after them. Without a filter the first line is just "ok".
void TestPlugin::answer(const std::string& pathBytes, std::optional<unsigned> filter) {
    const std::string picked = filter ? " " + std::to_string(*filter) : std::string();
    writeBytes(pathIn(m_dir, "answer"), "ok" + picked + "\n" + pathBytes);
}

void TestPlugin::answerCancel() {
    writeBytes(pathIn(m_dir, "answer"), "cancel\n");
}

void TestPlugin::answerOverflow() {
    writeBytes(pathIn(m_dir, "answer"), "overflow\n");
}

// A missing file gives an empty map, since the first getline fails. Each line is split at its
// first '=', so "a=b=c" gives the field "a" the value "b=c"; a line without one is skipped, and of
// a repeated field the last counts.
std::map<std::string, std::string> TestPlugin::request() const {
    std::map<std::string, std::string> fields;
    std::ifstream in(pathIn(m_dir, "request"));
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            fields[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return fields;
}

std::vector<std::string> TestPlugin::takeLog() {
    const std::string name = pathIn(m_dir, "log");
    std::vector<std::string> lines;
    std::ifstream in(name);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    // Removing the file is what makes the next call return only newer lines.
    std::remove(name.c_str());
    return lines;
}

// The text is 'u' followed by four hex digits for each unit: "u00410062" gives "Ab". A bare "u" is
// an empty string, which differs from the nullopt of "null". Fewer than four digits left at the
// end are ignored.
std::optional<std::u16string> unitsOf(const std::string& field) {
    if (field == "null" || field.empty() || field[0] != 'u') {
        return std::nullopt;
    }
    std::u16string units;
    for (std::size_t i = 1; i + 4 <= field.size(); i += 4) {
        units.push_back(static_cast<char16_t>(std::stoul(field.substr(i, 4), nullptr, 16)));
    }
    return units;
}

FileDialogWatcher::FileDialogWatcher(std::function<void(QFileDialog&)> answer)
    : DialogWatcher(
          QFileDialog::staticMetaObject,
          [answer = std::move(answer)](QDialog& dialog) {
              // Calling an empty std::function would throw, and the default argument is one.
              if (answer) {
                  answer(static_cast<QFileDialog&>(dialog));
              }
          },
          [](QDialog& dialog) { dialog.reject(); }) {}

void typePathAndAccept(QFileDialog& dialog, const QString& path) {
    // This is the object name inside Qt's own dialog; a native one has no such child. The
    // assertion leaves only this function, so the caller goes on after a failure.
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr) << "the dialog has no name field";
    // Typed at once: typing key by key opens the name completer, which takes the Enter.
    name->setText(path);
    // accept is protected in QFileDialog but public in QDialog. The call is virtual, so
    // QFileDialog's version still runs.
    static_cast<QDialog&>(dialog).accept();
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A folder that cannot be opened gives no names, just like an empty one.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool runsAsOrdinaryUser() {
    if (geteuid() != 0) {
        return true;
    }
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
        ADD_FAILURE() << "there is no user nobody to run this test as";
        return false;
    }
    // Copied at once, because getpwnam returns static storage that a later lookup may overwrite.
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // Null outside a running test, so this function may be called only from within one.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<char> self(4096);
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) {
        ADD_FAILURE() << "cannot find this test program";
        return false;
    }
    // readlink writes no terminator; the size passed to it left room for this one.
    self[static_cast<std::size_t>(length)] = '\0';
    // The child makes its own runtime and settings folders: root's are closed to it.
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        if (!entry.starts_with("XDG_RUNTIME_DIR=") && !entry.starts_with("XDG_CONFIG_HOME=")) {
            environment.emplace_back(entry);
        }
    }
    // The pointers are taken only once environment is complete, since its growth would move the
    // strings.
    std::vector<char*> envp;
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    char* argv[] = {self.data(), filter.data(), nullptr};
    // Puts what this process has printed so far ahead of the child's output.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The user goes last: after setuid the process would no longer have the right to change
        // its groups.
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
            _exit(126);
        }
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "cannot start the test again as nobody";
        return false;
    }
    // 126 and 127 are the child's own codes above, for a failed change of user and a failed
    // execve.
    if (WIFEXITED(status) && WEXITSTATUS(status) >= 126) {
        ADD_FAILURE() << "nobody cannot run " << self.data()
                      << ": the build tree must be reachable by every user";
    } else {
        // A child killed by a signal fails here too. The status shown is the raw one from waitpid:
        // exit code 1 appears as 256.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the test failed as nobody (status " << status << "); its output is above";
    }
    return false;
}
