// XSPF: an XML track list, each track's location a URI.
#include <cstring>
#include <optional>

#include "format_tools.h"
#include "playlist/entry.h"

namespace vorlacue {
namespace {

using namespace formats;

bool looksXspf(std::string_view bytes) {
    Tag tag;
    return firstTag(withoutBom(bytes), tag) && !tag.closing && tag.is("playlist");
}

EntryStore readXspf(std::string_view bytes, const ReadContext& context) {
    const std::string_view text = withoutBom(bytes);
    if (!looksXspf(text)) {
        throw FormatError{"It is not an XSPF playlist"};
    }
    // Nothing behind the tag being read is looked at again: those bytes go back as the
    // reading goes. A title waits as its bytes, entities decoded, until its entry is made.
    constexpr std::size_t kConsumedStep = std::size_t{1} << 20;
    std::size_t handedBack = 0;
    const std::size_t skipped = static_cast<std::size_t>(text.data() - bytes.data());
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
    bool sawLocation = false;
    Tag tag;
    std::size_t at = 0;
    while (nextTag(text, at, tag)) {
        if (context.consumed && at - handedBack >= kConsumedStep) {
            context.consumed(skipped + at);
            handedBack = at;
        }
        at = tag.end;
        if (tag.is("track")) {
            if (!tag.closing && !tag.empty) {
                inTrack = true;
                depth = 0;
                title.clear();
                path.reset();
                sawLocation = false;
                base = ownBase(tag, listBase, trackBase);
            } else if (tag.closing && inTrack) {
                if (path) {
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
            const std::string location = elementBytes(text, tag, at);
            if (!path) {
                path = referenceToPath(location, *own);
                sawLocation = true;
            }
        } else if (depth == 0 && tag.is("title")) {
            title = elementBytes(text, tag, at);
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
    d = put(d, kTrack);
    if (isWebAddress(path)) {
        d = writeXmlText(path, d);
    } else if (!path.empty() && path.front() == u'/') {
        d = put(d, kFile);
        d = writeFileUrlPath(path, UrlEscapes::Strict, true, d);
    } else {
        // Players differ on escapes in a relative reference; it holds none that matter (the
        // path mapper sees to that), so it goes unescaped.
        d = writeRelativeReference(path, UrlEscapes::Players, true, d);
    }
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
