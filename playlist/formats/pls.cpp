// PLS: an INI file whose [playlist] section numbers its entries, FileN= and TitleN=.
#include <map>
#include <optional>

#include "format_tools.h"
#include "playlist/entry.h"

namespace vorlacue {
namespace {

using namespace formats;

// The table's recogniser, and readPls's own gate once a byte order mark is off.
bool looksPls(std::string_view bytes) {
    return startsWithNoCase(bytes, "[playlist]");
}

// Only text is folded, and only A to Z, so lower must come in small letters already: "FILE12"
// starts with "file", but a prefix given as "File" would match nothing.
bool startsNoCase(std::string_view text, std::string_view lower) {
    if (text.size() < lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const char c =
            text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

// Works in two passes: the lines fill a map by entry number, then the map is walked to make the
// entries. A title may therefore stand before or after its file.
EntryStore readPls(std::string_view bytes, const ReadContext& context) {
    const std::string_view text = withoutBom(bytes);
    if (!looksPls(text)) {
        throw FormatError{"It is not a PLS playlist"};
    }
    struct Item {
        // Views of the bytes, decoded only as the entry is made: a long value is not copied.
        std::string_view file;
        std::string_view title;
        bool haveFile = false;
    };
    // By number, which is the playlist's order whatever order the keys come in.
    std::map<unsigned long, Item> items;
    bool inPlaylist = false;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t e = text.find_first_of("\r\n", i);
        if (e == std::string_view::npos) {
            e = text.size();
        }
        std::string_view line = text.substr(i, e - i);
        // Steps over one line-end byte only; the LF of a CR LF then reads as an empty line, which
        // is skipped.
        i = e + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Another section switches the reading off, and a later [playlist] switches it on
            // again.
            inPlaylist = startsNoCase(line, "[playlist]");
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inPlaylist || eq == std::string_view::npos) {
            continue;
        }
        std::string_view key = line.substr(0, eq);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) {
            key.remove_suffix(1);
        }
        const std::string_view value = line.substr(eq + 1);
        const bool file = startsNoCase(key, "file");
        const bool title = startsNoCase(key, "title");
        if (!file && !title) {
            continue;
        }
        const std::string_view number = key.substr(file ? 4 : 5);
        // Nine digits at most, 999999999, fit even a 32-bit unsigned long, so std::stoul below
        // cannot throw. "File" alone or "File1a" is passed over.
        if (number.empty() || number.size() > 9 ||
            number.find_first_not_of("0123456789") != std::string_view::npos) {
            continue;
        }
        // Made by whichever key names the number first. "File01" and "File1" share one item, and a
        // repeated key replaces the earlier value.
        Item& item = items[std::stoul(std::string(number))];
        if (file) {
            item.file = value;
            // Told apart from an empty value: "File3=" still goes to appendPlainEntry, while a
            // number with only a title is dropped uncounted.
            item.haveFile = true;
        } else {
            // "Title1 = Song": the blanks around '=' are the layout's, not the title's.
            std::string_view text = value;
            while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
                text.remove_prefix(1);
            }
            item.title = text;
        }
    }
    EntryStore entries;
    for (const auto& [number, item] : items) {
        if (!item.haveFile) {
            continue;
        }
        if (!appendPlainEntry(entries, item.title, item.file, context) && context.refused) {
            context.refused();
        }
    }
    return entries;
}

}  // namespace

extern const PlaylistFormat kPlsFormat;
// The nullptr writer goes with the missing kExportFormat: this row is for reading only.
const PlaylistFormat kPlsFormat = {
    "PLS",    u"PLS Playlists (*.pls)",      u"*.pls", readPls, nullptr,
    looksPls, kAppendFormat | kCodePageText,
};

}  // namespace vorlacue
