// The texts installed with the program say what the program does, so they cannot drift from
// it: the desktop entry and the AppStream file offer exactly the types of the playlist files
// it opens (the formats table, mapped to types as the desktop maps names, by the shared MIME
// database's globs); the manual page documents exactly the options `vorlacue --help` prints;
// and both name every kind of playlist the program reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "playlist/formats/formats.h"

namespace vorlacue {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ascii(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// The extensions of every file the program opens from a file manager: its own ASX and the
// other players' playlists it appends.
std::set<std::string> extensionsRead() {
    std::set<std::string> extensions;
    const auto add = [&](const PlaylistFormat& format) {
        std::string patterns = ascii(format.patterns);
        std::istringstream each(patterns);
        std::string pattern;
        while (std::getline(each, pattern, ';')) {
            if (pattern.starts_with("*.")) {
                extensions.insert(pattern.substr(2));
            }
        }
    };
    add(ownFormat());
    for (const PlaylistFormat* format : appendFormats()) {
        add(*format);
    }
    return extensions;
}

// The types the shared MIME database gives those names ("WEIGHT:TYPE:*.ext" lines).
std::set<std::string> typesOf(const std::set<std::string>& extensions, const std::string& globs) {
    std::set<std::string> types;
    std::istringstream lines(globs);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (line.starts_with("#") || second == std::string::npos) {
            continue;
        }
        const std::string glob = line.substr(second + 1, line.find(':', second + 1) - second - 1);
        if (glob.starts_with("*.") && extensions.contains(glob.substr(2))) {
            types.insert(line.substr(first + 1, second - first - 1));
        }
    }
    return types;
}

std::set<std::string> desktopEntryTypes() {
    const std::string entry = readFile(VORLACUE_SOURCE "/desktop/vorlacue.desktop");
    std::smatch found;
    std::set<std::string> types;
    if (std::regex_search(entry, found, std::regex("\nMimeType=([^\n]*)"))) {
        std::istringstream each(found[1].str());
        std::string type;
        while (std::getline(each, type, ';')) {
            if (!type.empty()) {
                types.insert(type);
            }
        }
    }
    return types;
}

std::set<std::string> appStreamTypes() {
    const std::string file =
        readFile(VORLACUE_SOURCE "/desktop/org.vorlacue.Vorlacue.metainfo.xml");
    std::set<std::string> types;
    const std::regex mediatype("<mediatype>([^<]*)</mediatype>");
    for (auto it = std::sregex_iterator(file.begin(), file.end(), mediatype);
         it != std::sregex_iterator(); ++it) {
        types.insert((*it)[1].str());
    }
    return types;
}

std::string joined(const std::set<std::string>& words) {
    std::string out;
    for (const std::string& word : words) {
        out += " " + word;
    }
    return out;
}

TEST(DesktopTexts, TheDesktopEntryAndAppStreamOfferTheTypesOfEveryPlaylistTheProgramOpens) {
    const std::string globs = readFile("/usr/share/mime/globs2");
    if (globs.empty()) {
        GTEST_SKIP() << "the shared MIME database (shared-mime-info) is missing";
    }
    const std::set<std::string> extensions = extensionsRead();
    ASSERT_TRUE(extensions.contains("asx") && extensions.contains("xspf")) << joined(extensions);
    const std::set<std::string> types = typesOf(extensions, globs);
    // Every extension has a type of its own, or a file of it would open in nothing.
    for (const std::string& extension : extensions) {
        EXPECT_FALSE(typesOf({extension}, globs).empty()) << "no type for ." << extension;
    }
    EXPECT_EQ(desktopEntryTypes(), types)
        << "the desktop entry offers" << joined(desktopEntryTypes()) << "; the program opens"
        << joined(types);
    EXPECT_EQ(appStreamTypes(), types) << "the AppStream file offers" << joined(appStreamTypes())
                                       << "; the program opens" << joined(types);
}

// The options of a text: each word that begins with a dash at the start of a line of the
// help's option list, or each option a man page's OPTIONS section sets in bold.
std::set<std::string> helpOptions(const std::string& help) {
    std::set<std::string> options;
    const std::regex option("(^|\n)  +((-[-a-z]+)(, (--?[-a-z]+))?)");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
         it != std::sregex_iterator(); ++it) {
        options.insert((*it)[3].str());
        if ((*it)[5].matched) {
            options.insert((*it)[5].str());
        }
    }
    return options;
}

std::set<std::string> manPageOptions(const std::string& page) {
    const std::size_t start = page.find("\n.SH OPTIONS");
    const std::size_t end = page.find("\n.SH ", start + 1);
    EXPECT_NE(start, std::string::npos) << "the manual page has no OPTIONS section";
    const std::string section = page.substr(start, end - start);
    std::set<std::string> options;
    // ".TP" then the option line: ".BR \-h ", " \-\-help" or ".B \-\-version".
    const std::regex tagged("\n\\.TP\n\\.BR? ([^\n]*)");
    // An option's inner hyphen is written "\-" too ("\-\-copy\-to").
    const std::regex dashes("((\\\\-)+[a-z]([a-z]|\\\\-)*|(\\\\-){2}(?=[ \"\n]|$))");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), tagged);
         it != std::sregex_iterator(); ++it) {
        const std::string line = (*it)[1].str();
        for (auto word = std::sregex_iterator(line.begin(), line.end(), dashes);
             word != std::sregex_iterator(); ++word) {
            options.insert(std::regex_replace(word->str(), std::regex("\\\\-"), "-"));
        }
    }
    return options;
}

std::string programHelp() {
    std::string help;
    if (FILE* out =
            ::popen("env -u DISPLAY -u WAYLAND_DISPLAY '" VORLACUE_PROGRAM "' --help", "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0) {
            help.append(buffer, got);
        }
        EXPECT_EQ(::pclose(out), 0) << "vorlacue --help failed";
    }
    return help;
}

TEST(DesktopTexts, TheManualPageDocumentsTheOptionsHelpPrintsAndNamesWhatTheProgramReads) {
    const std::string help = programHelp();
    const std::string page = readFile(VORLACUE_MAN_PAGE);
    ASSERT_FALSE(help.empty());
    ASSERT_FALSE(page.empty());
    const std::set<std::string> printed = helpOptions(help);
    EXPECT_TRUE(printed.contains("--help") && printed.contains("--")) << joined(printed);
    EXPECT_EQ(manPageOptions(page), printed)
        << "the manual page documents" << joined(manPageOptions(page)) << "; --help prints"
        << joined(printed);
    // Every kind of playlist the program reads, by its extension in capitals.
    for (std::string extension : extensionsRead()) {
        for (char& c : extension) {
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        const std::regex word("\\b" + extension + "\\b");
        EXPECT_TRUE(std::regex_search(page, word)) << "the manual page never names " << extension;
        EXPECT_TRUE(std::regex_search(help, word)) << "--help never names " << extension;
    }
}

}  // namespace
}  // namespace vorlacue
