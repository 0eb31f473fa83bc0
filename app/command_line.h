// The program's own options, read before Qt starts, so that --help, --version and a
// mistyped option need no display and never open a window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlacue {

struct CommandLine {
    enum class Action { Run, Help, Version, Usage, Export, CopyTo, FindMoved };
    Action action = Action::Run;
    // The program's name and Qt's own options with their values, for the QApplication.
    std::vector<std::string> qtArguments;
    // The playlists named, in order, as given.
    std::vector<std::string> files;
    // For Action::Usage: what was wrong, without the program's name.
    std::string error;
    // For Action::Export: the file written, and --paths as given ("relative", "absolute" or
    // "replace:OLD=NEW"; empty: as the paths stand). For Action::CopyTo: the folder, and the
    // profile and layout ("keep" or "flat") named. Either works on the one file named.
    std::string output;
    std::string paths;
    std::string profile;
    std::string layout;
    // For Action::FindMoved: the folders to search, and where the repaired playlist goes; the
    // one file named is the playlist to repair.
    std::vector<std::string> searchFolders;
    std::string repairedOutput;
};

// Reads the arguments of main. Options come before files, in GNU style: "--" ends them, so
// "-- -x.asx" names a file. Qt's own options (-platform NAME, -style NAME, …) are kept for
// Qt; any other argument starting with "-" (but "-" alone) is a mistake. --export OUT and
// --copy-to DIR, with their own options, run without a window on the one file named, as
// does --find-moved DIR... --output OUT, whose folders are the arguments after it up to the
// next option.
CommandLine parseCommandLine(int argc, const char* const* argv);

// What --help prints and --version prints, each ending in a line feed.
std::string usageText(std::string_view program);
std::string versionText();

}  // namespace vorlacue
