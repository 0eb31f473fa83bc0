#include "app/command_line.h"

#include <array>

namespace vorlacue {
namespace {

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

const QtOption* findQtOption(std::string_view name) {
    for (const QtOption& option : kQtOptions) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    line.qtArguments.emplace_back(argc > 0 && argv[0] != nullptr ? argv[0] : "vorlacue");
    bool options = true;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view argument = argv[i];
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
        std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
        const std::size_t equals = name.find('=');
        const bool valueGiven = equals != std::string_view::npos;
        name = name.substr(0, equals);
        const QtOption* qt = findQtOption(name);
        if (qt == nullptr || (valueGiven && !qt->takesValue)) {
            line.action = CommandLine::Action::Usage;
            line.error = "unrecognized option '" + std::string(argument) + "'";
            return line;
        }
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
    return line;
}

std::string usageText(std::string_view program) {
    const std::string name(program);
    return "Usage: " + name +
           " [OPTION]... [--] [PLAYLIST]\n"
           "Build media playlists and keep them as ASX files.\n"
           "\n"
           "PLAYLIST is opened at start: an ASX file is loaded as Load would load it, an\n"
           "M3U, M3U8, PLS or XSPF file appended as Append Playlist would append it.\n"
           "Without one, the lists that earlier runs left unsaved are shown again.\n"
           "Export (Ctrl+E) writes the list as ASX, M3U8 or XSPF for other players.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "  --             end the options: what follows is a file, even if it starts\n"
           "                 with '-'\n"
           "\n"
           "Qt's own options, such as -platform NAME or -style NAME, are passed to Qt.\n"
           "See vorlacue(1) for the files the program reads and writes.\n";
}

std::string versionText() {
    return "vorlacue " VORLACUE_VERSION "\n";
}

}  // namespace vorlacue
