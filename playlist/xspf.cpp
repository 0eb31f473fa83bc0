// XSPF: an XML track list, each track's location a URI.
#include <cstring>

#include "entry.h"
#include "format_tools.h"

namespace vorlacue {
namespace {

using namespace formats;

// Reads and writes XSPF playlists by stepping from tag to tag, without building a document tree.
// The reader runs the same probe the format record offers, throws when it fails, then gathers one
// track's fields and makes an entry at its closing tag. The writer goes the other way, one track
// per entry, handing its output on through a buffer that feeds the sink.
bool looksXspf(std::string_view bytes) {
    Tag tag;
    return nextTag(withoutBom(bytes), 0, tag) && !tag.closing && tag.is("playlist");
}

EntryStore readXspf(std::string_view bytes, const ReadContext& context) {
    const std::string_view text = withoutBom(bytes);
    if (!looksXspf(text)) {
        throw FormatError{"It is not an XSPF playlist"};
    }
    EntryStore entries;
    bool inTrack = false;
    int depth = 0;  // of elements inside the track, where <title> is another thing's
    std::u16string title;
    std::string location;
    bool haveLocation = false;
    Tag tag;
    std::size_t at = 0;
    while (nextTag(text, at, tag)) {
        at = tag.end;
        if (tag.is("track")) {
            if (!tag.closing && !tag.empty) {
                inTrack = true;
                depth = 0;
                title.clear();
                location.clear();
                haveLocation = false;
            } else if (tag.closing && inTrack) {
                // A track that gave no location is dropped here, title and all; one never closed
                // adds nothing either, as the next opening tag resets its fields.
                if (haveLocation) {
                    entries.push_back(
                        makeEntry(title, locationToPath(location, context.folder, true)));
                }
                inTrack = false;
            }
            continue;
        }
        if (!inTrack) {
            continue;
        }
        if (tag.closing) {
            // A title or location taken at depth 0 adds no depth, so a closing tag can arrive with
            // the count already at 0. Going negative would make the depth tests below fail for the
            // rest of the track.
            depth = depth > 0 ? depth - 1 : 0;
            continue;
        }
        // The first location that isn't empty wins. A later one falls through to the last branch
        // and is counted like any other nested element.
        if (depth == 0 && tag.is("location") && !haveLocation) {
            location = elementBytes(text, tag, at);
            haveLocation = !location.empty();
        } else if (depth == 0 && tag.is("title")) {
            title = elementText(text, tag, at);
            untabTitle(title.data(), title.data() + title.size());
        } else if (!tag.empty) {
            // With <extension><title>, the extension makes depth 1, so its title is not taken for
            // the track's but raises depth to 2; the two closing tags bring it back to 0.
            ++depth;
        }
    }
    return entries;
}

bool writeXspf(const EntryStore& entries, PathMapper& paths, std::size_t pieceBytes,
               const PieceSink& sink) {
    PieceOut out(pieceBytes, sink);
    out.put(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n<trackList>\n");
    std::u16string scratch;
    constexpr std::string_view kTrack = "<track><location>";
    constexpr std::string_view kFile = "file://";
    constexpr std::string_view kLocationClose = "</location>";
    constexpr std::string_view kTitle = "<title>";
    constexpr std::string_view kTitleClose = "</title>";
    constexpr std::string_view kTrackClose = "</track>\n";
    constexpr std::size_t kMarkup = kTrack.size() + kFile.size() + kLocationClose.size() +
                                    kTitle.size() + kTitleClose.size() + kTrackClose.size();
    const auto put = [](char* d, std::string_view s) {
        std::memcpy(d, s.data(), s.size());
        return d + s.size();
    };
    for (std::size_t i = 0; i < entries.size() && out.ok(); ++i) {
        const EntryParts parts = splitEntry(entries.at(i));
        const std::u16string_view path = paths.map(parts.path, scratch);
        // The writes below go through a bare pointer with no bounds check, so this must cover the
        // longest form: 59 bytes of markup, plus the worst case for each unit of title and path.
        char* d = out.reserve(kMarkup + kWorstBytesPerUnit * (parts.title.size() + path.size()));
        d = put(d, kTrack);
        if (isWebAddress(path)) {
            d = writeXmlText(path, d);
        } else {
            if (!path.empty() && path.front() == u'/') {
                d = put(d, kFile);
                d = writeUrlPath(path, UrlEscapes::Strict, true, d);
            } else {
                // Players differ on escapes in a relative reference; it holds none that
                // matter (the path mapper sees to that), so it goes unescaped.
                d = writeUrlPath(path, UrlEscapes::Players, true, d);
            }
        }
        d = put(d, kLocationClose);
        if (!parts.title.empty()) {
            d = put(d, kTitle);
            d = writeXmlText(parts.title, d);
            d = put(d, kTitleClose);
        }
        d = put(d, kTrackClose);
        out.commit(d);
    }
    out.put("</trackList>\n</playlist>\n");
    return out.finish();
}

}  // namespace

// A namespace-scope const is private to its source file unless first declared extern.
extern const PlaylistFormat kXspfFormat;
const PlaylistFormat kXspfFormat = {
    "XSPF", u"XSPF Playlists (*.xspf)", u"*.xspf", readXspf, writeXspf, looksXspf,
};

}  // namespace vorlacue
