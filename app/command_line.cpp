/*
 * Turns the arguments of main into one CommandLine in a single pass, then checks that the options
 * found fit together. parseCommandLine sorts the arguments into files, options of the program and
 * options kept for Qt, matching option names against two tables. The first mistake, or a request
 * for help or the version, ends the pass at once. ownOptionsError judges the combination only
 * after the pass, so its verdict does not depend on which option of a run came first. The help and
 * version texts are built separately and need no parsed line.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>

namespace vorlacue {
namespace {

// One row of the Qt table: the name without dashes, and whether a value belongs to it. A wrong
// takesValue would make the parser take a playlist for a value, or a value for a playlist.
struct QtOption {
    std::string_view name;
    bool takesValue;
};

// The options QGuiApplication and QApplication take out of the arguments themselves (their
// documented list); Qt accepts each with one dash or two, and a value after "=" or as the
// next argument.
constexpr std::array kQtOptions{
    QtOption{"platform", true},      QtOption{"platformpluginpath", true},
    QtOption{"platformtheme", true}, QtOption{"plugin", true},
    QtOption{"qmljsdebugger", true}, QtOption{"qwindowgeometry", true},
    QtOption{"qwindowicon", true},   QtOption{"qwindowtitle", true},
    QtOption{"reverse", false},      QtOption{"session", true},
    QtOption{"display", true},       QtOption{"geometry", true},
    QtOption{"style", true},         QtOption{"stylesheet", true},
    QtOption{"widgetcount", false},
};

// The options of the runs without a window, each with a value after "=" or as the next
// argument, and the member it goes to.
struct OwnOption {
    std::string_view name;
    std::string CommandLine::*value;
};
// --export and --copy-to share the member output, so the parser needs separate flags to tell which
// was given. --output fills repairedOutput instead, which only --find-moved uses.
constexpr std::array kOwnOptions{
    OwnOption{"export", &CommandLine::output}, OwnOption{"copy-to", &CommandLine::output},
    OwnOption{"paths", &CommandLine::paths},   OwnOption{"profile", &CommandLine::profile},
    OwnOption{"layout", &CommandLine::layout}, OwnOption{"output", &CommandLine::repairedOutput},
};

// What the options of a run without a window leave wrong, or nothing.
std::string ownOptionsError(const CommandLine& line, bool exporting, bool copying) {
    if (!line.repairedOutput.empty() && line.searchFolders.empty()) {
        return "--output goes with --find-moved";
    }
    // A --find-moved line without --export or --copy-to goes on to the later checks too, where
    // --paths, --profile and --layout are turned down.
    if (!line.searchFolders.empty()) {
        if (exporting || copying) {
            return std::string(exporting ? "--export" : "--copy-to") +
                   " cannot be given with --find-moved";
        }
        if (line.repairedOutput.empty()) {
            return "--find-moved needs --output OUT";
        }
        if (line.files.size() != 1) {
            return "--find-moved repairs one playlist file, named last";
        }
    }
    if (exporting && copying) {
        return "--export and --copy-to cannot be given together";
    }
    // Neither export nor copy: this covers a start with a window as well as --find-moved, and none
    // of the three options below means anything to either. Any number of files may be named for a
    // start with a window.
    if (!exporting && !copying) {
        if (!line.paths.empty()) {
            return "--paths goes with --export";
        }
        if (!line.profile.empty() || !line.layout.empty()) {
            // At least one of the two is set here, so an empty profile means that --layout is the
            // one to name. When both were given, --profile is named.
            return std::string(line.profile.empty() ? "--layout" : "--profile") +
                   " goes with --copy-to";
        }
        return {};
    }
    if (exporting && (!line.profile.empty() || !line.layout.empty())) {
        return std::string(line.profile.empty() ? "--layout" : "--profile") +
               " goes with --copy-to";
    }
    if (copying && !line.paths.empty()) {
        return "--paths goes with --export";
    }
    // runExport and runCopyTo take files.front() without looking, so exactly one file has to be
    // certain before either is chosen.
    if (line.files.size() != 1) {
        return std::string(exporting ? "--export" : "--copy-to") + " needs one playlist file";
    }
    // An empty value passes, as --paths was then not given. "replace:/old=/new" passes because of
    // its "="; "replace:/old" does not, and runExport relies on that "=" when it splits the rule.
    if (!line.paths.empty() && line.paths != "relative" && line.paths != "absolute" &&
        !(line.paths.starts_with("replace:") && line.paths.find('=') != std::string::npos)) {
        return "--paths takes relative, absolute or replace:OLD=NEW";
    }
    if (!line.layout.empty() && line.layout != "keep" && line.layout != "flat") {
        return "--layout takes keep or flat";
    }
    return {};
}

// Looks for the whole name, so "style" does not match "stylesheet". The pointer leads into the
// constant table and stays valid for the whole run; null means that Qt has no such option here.
const QtOption* findQtOption(std::string_view name) {
    for (const QtOption& option : kQtOptions) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

// Works through the arguments by index, because an option may take the ones after it. Every return
// before the last one carries Help, Version or Usage, and the members filled up to then stay in
// the line.
CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    // argc may be 0, so the name falls back to a fixed one; qtArguments then has a first element
    // in every case, even when the pass ends early.
    line.qtArguments.emplace_back(argc > 0 && argv[0] != nullptr ? argv[0] : "vorlacue");
    bool options = true;
    bool exporting = false;
    bool copying = false;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view argument = argv[i];
        // An empty argument and "-" alone are shorter than two characters and count as files. Once
        // "--" has been seen, everything does.
        if (!options || argument.size() < 2 || argument[0] != '-') {
            line.files.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            options = false;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (argument == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        }
        if (argument == "--find-moved") {
            // The count before the loop makes each --find-moved bring at least one folder of its
            // own, even when the option is repeated and earlier folders are already in the list.
            const std::size_t before = line.searchFolders.size();
            // The folders run up to the next argument with a dash, so the playlist has to come
            // after another option. In "--find-moved /a /b --output o.asx l.asx" the folders are
            // /a and /b; with l.asx right after /b it would be taken as a third folder.
            while (i + 1 < argc && argv[i + 1] != nullptr && argv[i + 1][0] != '-') {
                line.searchFolders.emplace_back(argv[++i]);
            }
            if (line.searchFolders.size() == before) {
                line.action = CommandLine::Action::Usage;
                line.error = "option '--find-moved' needs a folder to search";
                return line;
            }
            continue;
        }
        // Only the first "=" divides name from value. Without one, equals is npos and the substr
        // below keeps the whole name.
        std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
        const std::size_t equals = name.find('=');
        const bool valueGiven = equals != std::string_view::npos;
        name = name.substr(0, equals);
        // The program's own options need two dashes. "-export" skips this table, is not found
        // among Qt's either and ends as unrecognized.
        if (argument.starts_with("--")) {
            const auto own = std::find_if(kOwnOptions.begin(), kOwnOptions.end(),
                                          [name](const OwnOption& o) { return o.name == name; });
            if (own != kOwnOptions.end()) {
                std::string value;
                if (valueGiven) {
                    // Counts in argument, not in name, hence the 2 for the dashes. In
                    // "--paths=replace:/a=/b" equals is 5, so the value starts at 8 and is
                    // "replace:/a=/b", with its own "=" intact.
                    value = std::string(argument.substr(2 + equals + 1));
                } else if (i + 1 < argc && argv[i + 1] != nullptr) {
                    // The next argument is the value whatever it looks like, so "--export -x.asx"
                    // writes to a file called -x.asx.
                    value = argv[++i];
                } else {
                    line.action = CommandLine::Action::Usage;
                    line.error = "option '" + std::string(argument) + "' needs a value";
                    return line;
                }
                // Catches "--export=" as well as an empty next argument. Let through, an empty
                // value would look to ownOptionsError like an option never given.
                if (value.empty()) {
                    line.action = CommandLine::Action::Usage;
                    line.error = "option '--" + std::string(name) + "' needs a value";
                    return line;
                }
                // These flags only ever go up, so giving both options is noticed later although
                // the second value has overwritten the first in output.
                exporting = exporting || name == "export";
                copying = copying || name == "copy-to";
                // An option given twice keeps its last value.
                line.*(own->value) = std::move(value);
                continue;
            }
        }
        const QtOption* qt = findQtOption(name);
        // A value on an option that takes none, as in "--reverse=1", is refused in the same way as
        // an unknown name.
        if (qt == nullptr || (valueGiven && !qt->takesValue)) {
            line.action = CommandLine::Action::Usage;
            line.error = "unrecognized option '" + std::string(argument) + "'";
            return line;
        }
        // Passed on as written, with its dashes and any "=value", so Qt reads the same spelling
        // the user gave. A separate value follows as an element of its own.
        line.qtArguments.emplace_back(argument);
        if (qt->takesValue && !valueGiven) {
            if (i + 1 >= argc || argv[i + 1] == nullptr) {
                line.action = CommandLine::Action::Usage;
                line.error = "option '" + std::string(argument) + "' needs a value";
                return line;
            }
            line.qtArguments.emplace_back(argv[++i]);
        }
    }
    // With no error and no run asked for, the action stays at Run, its initial value, and the
    // window opens with the files named.
    if (std::string error = ownOptionsError(line, exporting, copying); !error.empty()) {
        line.action = CommandLine::Action::Usage;
        line.error = std::move(error);
    } else if (exporting || copying) {
        line.action = exporting ? CommandLine::Action::Export : CommandLine::Action::CopyTo;
    } else if (!line.searchFolders.empty()) {
        line.action = CommandLine::Action::FindMoved;
    }
    return line;
}

// The name is copied into a string because the text is built by string concatenation and needs it
// twice. The option names, values and defaults described here are fixed text and have to be
// changed together with the tables and checks above.
std::string usageText(std::string_view program) {
    const std::string name(program);
    return "Usage: " + name +
           " [OPTION]... [--] [PLAYLIST]\n"
           "  or:  " +
           name +
           " --find-moved DIR... --output OUT PLAYLIST\n"
           "Build media playlists and keep them as ASX files.\n"
           "\n"
           "PLAYLIST is opened at start: an ASX file is loaded as Load would load it, an\n"
           "M3U, M3U8, PLS or XSPF file appended as Append Playlist would append it.\n"
           "Without one, the lists that earlier runs left unsaved are shown again.\n"
           "Export (Ctrl+E) writes the list as ASX, M3U8 or XSPF for other players.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "      --export OUT PLAYLIST\n"
           "                 write PLAYLIST's entries to OUT, in the format OUT's\n"
           "                 extension names (.asx, .m3u8, .m3u, .xspf), and exit\n"
           "      --paths relative|absolute|replace:OLD=NEW\n"
           "                 how --export writes the paths: relative to OUT's folder,\n"
           "                 as they stand, or with the folder OLD replaced by NEW\n"
           "      --copy-to DIR PLAYLIST\n"
           "                 copy PLAYLIST's files and a playlist naming them into DIR,\n"
           "                 with names FAT takes, and exit\n"
           "      --profile NAME\n"
           "                 the profile --copy-to writes the playlist by\n"
           "                 (default: Generic (M3U8))\n"
           "      --layout keep|flat\n"
           "                 keep the files' folders (the default), or number them in\n"
           "                 one folder\n"
           "      --find-moved DIR...\n"
           "                 find the files of PLAYLIST's entries that are gone from\n"
           "                 their paths among the files in the folders DIR and below, by\n"
           "                 the rules of Find Moved Files, write the playlist to the file\n"
           "                 --output names, and exit; one line on standard output for each\n"
           "                 entry changed (changed, row, old path, new path, rule), each\n"
           "                 doubtful one (doubtful, row, path, candidates) and each still\n"
           "                 missing (missing, row, path), the fields separated by tabs\n"
           "      --output OUT\n"
           "                 where --find-moved writes the repaired playlist, in the\n"
           "                 format OUT's extension names (.asx, .m3u8, .m3u, .xspf)\n"
           "  --             end the options: what follows is a file, even if it starts\n"
           "                 with '-'\n"
           "\n"
           "--export and --copy-to need no display. They exit with 0 when every entry\n"
           "was written, 1 when some were left out (their files are missing), 2 for a\n"
           "mistake on the command line and 3 when the work failed. --find-moved needs\n"
           "none either, and exits with 0 when no entry is left missing, 1 when some\n"
           "are, 2 for a mistake on the command line and 3 when the work failed.\n"
           "\n"
           "Qt's own options, such as -platform NAME or -style NAME, are passed to Qt.\n"
           "See vorlacue(1) for the files the program reads and writes.\n";
}

// The pieces are joined by the compiler, so VORLACUE_VERSION has to be defined as a string
// literal.
std::string versionText() {
    return "vorlacue " VORLACUE_VERSION "\n";
}

}  // namespace vorlacue
