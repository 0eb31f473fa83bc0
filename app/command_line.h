// The program's own options, read before Qt starts, so that --help, --version and a
// mistyped option need no display and never open a window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlacue {

struct CommandLine {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    // The program's name and Qt's own options with their values, for the QApplication.
    std::vector<std::string> qtArguments;
    // The playlists named, in order, as given.
    std::vector<std::string> files;
    // For Action::Usage: what was wrong, without the program's name.
    std::string error;
};

// Reads the arguments of main. Options come before files, in GNU style: "--" ends them, so
// "-- -x.asx" names a file. Qt's own options (-platform NAME, -style NAME, …) are kept for
// Qt; any other argument starting with "-" (but "-" alone) is a mistake.
CommandLine parseCommandLine(int argc, const char* const* argv);

// What --help prints and --version prints, each ending in a line feed.
std::string usageText(std::string_view program);
std::string versionText();

}  // namespace vorlacue
