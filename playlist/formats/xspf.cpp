// XSPF: an XML track list, each track's location a URI.
#include <cstring>
#include <optional>

#include "format_tools.h"
#include "playlist/entry.h"

namespace vorlacue {
namespace {

using namespace formats;

bool looksXspf(std::string_view bytes) {
    return beginsWithElement(bytes, "playlist");
}

EntryStore readXspf(std::string_view bytes, const ReadContext& context) {
    if (!looksXspf(bytes)) {
        throw FormatError{"It is not an XSPF playlist"};
    }
    // A title waits as its bytes, entities decoded, until its entry is made.
    EntryStore entries;
    // The bases of relative locations: the playlist's folder, then each xml:base of the
    // playlist, the track list and the track, each resolved against the one around it.
    const std::string folder = folderBase(context.folder);
    std::string playlistBase = folder;
    std::string listBase = folder;
    std::string trackBase;                // where the track has an xml:base of its own
    std::string locationBase;             // where the location has
    const std::string* base = &listBase;  // the track's
    // Most elements have no xml:base, and the base around them holds.
    const auto ownBase = [](const Tag& tag, const std::string& around, std::string& own) {
        if (tag.attrs.find("base") == std::string_view::npos) {
            return &around;
        }
        own = resolveBase(tag.attribute("xml:base"), around);
        return static_cast<const std::string*>(&own);
    };
    bool inTrack = false;
    int depth = 0;  // of elements inside the track, where <title> is another thing's
    std::string title;
    std::optional<std::u16string> path;
    bool windows = false;  // the path was written in Windows' form
    bool sawLocation = false;
    TagWalk walk(bytes, context);
    Tag tag;
    while (walk.next(tag)) {
        if (tag.is("track")) {
            if (!tag.closing && !tag.empty) {
                inTrack = true;
                depth = 0;
                title.clear();
                path.reset();
                windows = false;
                sawLocation = false;
                base = ownBase(tag, listBase, trackBase);
            } else if (tag.closing && inTrack) {
                if (path) {
                    if (windows && context.changed) {
                        context.changed(entries.size());
                    }
                    appendEntry(entries, title, *path);
                } else if (sawLocation && context.refused) {
                    context.refused();
                }
                inTrack = false;
            }
            continue;
        }
        if (!inTrack) {
            if (tag.is("playlist") && !tag.closing) {
                playlistBase = resolveBase(tag.attribute("xml:base"), folder);
                listBase = playlistBase;
            } else if (tag.is("tracklist")) {
                listBase = tag.closing ? playlistBase
                                       : resolveBase(tag.attribute("xml:base"), playlistBase);
            }
            continue;
        }
        if (tag.closing) {
            depth = depth > 0 ? depth - 1 : 0;
            continue;
        }
        if (depth == 0 && tag.is("location")) {
            // The first location that names a file; the others are its alternatives.
            const std::string* own = ownBase(tag, *base, locationBase);
            const std::string location = walk.elementBytes(tag);
            if (!path) {
                path = referenceToPath(location, *own, &windows);
                sawLocation = true;
            }
        } else if (depth == 0 && tag.is("title")) {
            title = walk.elementBytes(tag);
        } else if (!tag.empty) {
            ++depth;
        }
    }
    return entries;
}

constexpr std::string_view kTrack = "<track><location>";
constexpr std::string_view kLocationClose = "</location>";
constexpr std::string_view kTitle = "<title>";
constexpr std::string_view kTitleClose = "</title>";
constexpr std::string_view kTrackClose = "</track>\n";

std::size_t xspfRoom(const EntryParts& parts, std::u16string_view path) {
    return kTrack.size() + kFile.size() + kLocationClose.size() + kTitle.size() +
           kTitleClose.size() + kTrackClose.size() +
           kWorstBytesPerUnit * (parts.title.size() + path.size());
}

char* xspfRecord(const EntryParts& parts, std::u16string_view path, char* d) {
    d = writeXmlLocation(path, UrlEscapes::Strict, put(d, kTrack));
    d = put(d, kLocationClose);
    if (!parts.title.empty()) {
        d = put(d, kTitle);
        d = writeXmlText(parts.title, d);
        d = put(d, kTitleClose);
    }
    return put(d, kTrackClose);
}

bool writeXspf(const EntryStore& entries, PathMapper& paths, std::size_t, const PieceSink& sink) {
    return writeRecords(entries, paths, sink,
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n<trackList>\n",
                        "</trackList>\n</playlist>\n", xspfRoom, xspfRecord);
}

}  // namespace

extern const PlaylistFormat kXspfFormat;
const PlaylistFormat kXspfFormat = {
    "XSPF",    u"XSPF Playlists (*.xspf)",    u"*.xspf", readXspf, writeXspf,
    looksXspf, kExportFormat | kAppendFormat,
};

}  // namespace vorlacue
