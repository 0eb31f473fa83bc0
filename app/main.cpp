/*
 * Turns the command line into one action and returns its result as the exit code. Help, version,
 * usage errors, export, copy and the search for moved files return straight from the switch; just
 * Run goes on to create the QApplication and then the CMainApp, which borrow argument arrays held
 * in main's locals.
 */
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/command_tasks.h"
#include "app/find_moved_command.h"
#include "app/main_app.h"

namespace vorlacue {
namespace {

// The pointers lead into the strings' own buffers, so arguments must stay alive and unchanged
// while the result is used. The closing null matches argv's convention and is not counted: two
// strings give three pointers.
std::vector<char*> argumentVector(std::vector<std::string>& arguments) {
    std::vector<char*> vector;
    for (std::string& a : arguments) {
        vector.push_back(a.data());
    }
    vector.push_back(nullptr);
    return vector;
}

}  // namespace
}  // namespace vorlacue

int main(int argc, char* argv[]) {
    vorlacue::CommandLine line = vorlacue::parseCommandLine(argc, argv);
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "vorlacue";
    switch (line.action) {
        case vorlacue::CommandLine::Action::Help:
            std::fputs(vorlacue::usageText(program).c_str(), stdout);
            // Output is buffered, so a failed write may show only at the flush; it then gives exit
            // code 1.
            return std::fflush(stdout) == 0 ? 0 : 1;
        case vorlacue::CommandLine::Action::Version:
            std::fputs(vorlacue::versionText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case vorlacue::CommandLine::Action::Usage:
            std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program,
                         line.error.c_str(), program);
            return 2;
        case vorlacue::CommandLine::Action::Export:
            return vorlacue::runExport(line, program);
        case vorlacue::CommandLine::Action::CopyTo:
            return vorlacue::runCopyTo(line, program);
        case vorlacue::CommandLine::Action::FindMoved:
            return vorlacue::runFindMoved(line, stdout, stderr);
        case vorlacue::CommandLine::Action::Run:
            break;
    }
    // Qt sees its own options alone, so a file named after one of them (after "--") stays a
    // file. Both vectors must outlive the QApplication, which keeps pointing at them.
    std::vector<char*> qtArgv = vorlacue::argumentVector(line.qtArguments);
    // QApplication takes the count by reference and may change it, so it needs a variable that
    // outlives it.
    int qtArgc = static_cast<int>(line.qtArguments.size());
    QApplication application(qtArgc, qtArgv.data());
    std::vector<std::string> files = line.files;
    // Fills the argv[0] place, so one file gives a count of 2. Inserting can move the strings, so
    // it comes before their pointers are taken.
    files.insert(files.begin(), line.qtArguments.front());
    std::vector<char*> appArgv = vorlacue::argumentVector(files);
    vorlacue::CMainApp app(static_cast<int>(files.size()), appArgv.data());
    return app.Run();
}
