// ASX as other players read and write it: well-formed XML out, and in, whatever case its
// tags are in, with attributes, entities and a <base> for relative references.
#include <cstring>
#include <optional>

#include "format_tools.h"
#include "playlist/entry.h"

namespace vorlacue {
namespace {

using namespace formats;

constexpr std::string_view kHeader = "<asx version=\"3.0\">\n";
constexpr std::string_view kTrailer = "</asx>\n";

bool looksAsx(std::string_view bytes) {
    return beginsWithElement(bytes, "asx");
}

EntryStore readAsx(std::string_view bytes, const ReadContext& context) {
    if (!looksAsx(bytes)) {
        throw FormatError{"It is not an ASX playlist"};
    }
    // A title waits as its bytes, entities decoded, until its entry is made.
    EntryStore entries;
    // A <base> stands for the references after it in the playlist, or in the whole of its
    // entry, resolved against the base in effect around it; the first is the folder's.
    std::string base = folderBase(context.folder);
    std::string entryBase;  // the current entry's <base>, as written
    bool inEntry = false;
    std::string title;
    std::string href;
    bool haveRef = false;
    bool sawRef = false;
    const auto finishEntry = [&] {
        std::optional<std::u16string> path;
        bool windows = false;
        if (inEntry && haveRef) {
            path = entryBase.empty()
                       ? referenceToPath(href, base, &windows)
                       : referenceToPath(href, resolveBase(entryBase, base), &windows);
        }
        if (path) {
            if (windows && context.changed) {
                context.changed(entries.size());
            }
            appendEntry(entries, title, *path);
        } else if (inEntry && sawRef && context.refused) {
            context.refused();
        }
        inEntry = false;
    };
    TagWalk walk(bytes, context);
    Tag tag;
    while (walk.next(tag)) {
        if (tag.is("entry")) {
            if (tag.closing) {
                finishEntry();
            } else {
                finishEntry();  // an entry never closed ends where the next begins
                inEntry = !tag.empty;
                title.clear();
                href.clear();
                entryBase.clear();
                haveRef = false;
                sawRef = false;
            }
        } else if (tag.closing) {
            if (tag.is("asx")) {
                break;
            }
        } else if (tag.is("title") && inEntry) {
            title = walk.elementBytes(tag);
        } else if (tag.is("ref") && inEntry && !haveRef) {
            bool found = false;
            href = tag.attribute("href", &found);
            sawRef = sawRef || found;
            haveRef = found && href.find_first_not_of(" \t\r\n") != std::string::npos;
        } else if (tag.is("base")) {
            if (inEntry) {
                entryBase = tag.attribute("href");
            } else {
                base = resolveBase(tag.attribute("href"), base);
            }
        }
    }
    finishEntry();
    return entries;
}

constexpr std::string_view kOpen = "<entry>\n";
constexpr std::string_view kTitleOpen = "<title>";
constexpr std::string_view kTitleClose = "</title>\n";
constexpr std::string_view kRef = "<ref href=\"";
constexpr std::string_view kClose = "\"/>\n</entry>\n";

std::size_t asxRoom(const EntryParts& parts, std::u16string_view path) {
    return kOpen.size() + kTitleOpen.size() + kTitleClose.size() + kRef.size() + kFile.size() +
           kClose.size() + kWorstBytesPerUnit * (parts.title.size() + path.size());
}

char* asxRecord(const EntryParts& parts, std::u16string_view path, char* d) {
    d = put(d, kOpen);
    // Some players drop an entry whose title element is empty; none misses one that is not
    // there.
    if (!parts.title.empty()) {
        d = put(d, kTitleOpen);
        d = writeXmlText(parts.title, d);
        d = put(d, kTitleClose);
    }
    d = writeXmlLocation(path, UrlEscapes::Players, put(d, kRef));
    return put(d, kClose);
}

bool writeAsx(const EntryStore& entries, PathMapper& paths, std::size_t, const PieceSink& sink) {
    return writeRecords(entries, paths, sink, kHeader, kTrailer, asxRoom, asxRecord);
}

}  // namespace

extern const PlaylistFormat kPlayerAsxFormat;
const PlaylistFormat kPlayerAsxFormat = {
    "ASX for players",
    u"ASX Playlists (*.asx)",
    u"*.asx",
    readAsx,
    writeAsx,
    looksAsx,
    kExportFormat | kAppendFormat | kCodePageText,
};

}  // namespace vorlacue
