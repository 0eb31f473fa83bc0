/*
 * Writes a list as ASX text and picks entries out of such text by plain substring searches,
 * without parsing markup or escaping anything. Writing splits each entry into title and path;
 * reading cuts the text into segments and joins the title and path found in each. The two sides
 * depend on each other: writtenAsItStands chooses the form of the href, and plainPath has to find
 * the path in either form.
 */
#include "tests/reference/asx_reference.h"

#include <algorithm>

#include "base/text/text_codec.h"
#include "playlist/entry.h"

namespace vorlacue {
namespace {

constexpr std::u16string_view kEntryOpen = u"<entry>";
constexpr std::u16string_view kEntryClose = u"</entry>";
constexpr std::u16string_view kTitleOpen = u"<title>";
constexpr std::u16string_view kTitleClose = u"</title>";
constexpr std::u16string_view kFileScheme = u"file://";
constexpr std::u16string_view kHref = u"href=";
constexpr auto npos = std::u16string_view::npos;

bool contains(std::u16string_view text, std::u16string_view part) {
    return text.find(part) != npos;
}

bool isWebAddress(std::u16string_view path) {
    const std::size_t colon = path.find(u"://");
    if (colon == npos || colon == 0) {
        return false;
    }
    const auto letter = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    return letter(path[0]) &&
           std::all_of(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(colon),
                       [&](char16_t c) {
                           return letter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' ||
                                  c == u'.';
                       });
}

std::u16string_view plainTitle(std::u16string_view segment) {
    const std::size_t t = segment.find(kTitleOpen);
    if (t == npos) {
        return {};
    }
    const std::size_t e = segment.find(kTitleClose, t);
    if (e == npos) {
        return {};
    }
    // In <title>ab</title> t is 0 and e is 9, which gives 2 units from position 7, as a view into
    // the text.
    return segment.substr(t + kTitleOpen.size(), e - t - kTitleOpen.size());
}

std::u16string_view plainPath(std::u16string_view segment) {
    const std::size_t f = segment.find(kFileScheme);
    if (f != npos) {
        // Taking the segment's last quote keeps quotes inside the path. If the closing one is
        // missing, the last quote may lie before the path, and the length computed below would
        // wrap around.
        const std::size_t q = segment.rfind(u'"');
        if (q == npos || q < f + kFileScheme.size()) {
            return {};
        }
        return segment.substr(f + kFileScheme.size(), q - f - kFileScheme.size());
    }
    const std::size_t h = segment.find(kHref);
    if (h == npos) {
        return {};
    }
    const std::size_t open = segment.find(u'"', h + kHref.size());
    if (open == npos) {
        return {};
    }
    const std::size_t close = segment.find(u'"', open + 1);
    if (close == npos) {
        return {};
    }
    return segment.substr(open + 1, close - open - 1);
}

}  // namespace

bool writtenAsItStands(std::u16string_view path) {
    return isWebAddress(path) && !contains(path, kFileScheme) && !contains(path, u"\"");
}

void writePlaylist(const PlaylistList& list, FileBytes& out) {
    std::string file = "<ASX VERSION=\"3.0\">\n";
    for (int i = 0; i < list.count(); ++i) {
        const EntryParts parts = splitEntry(list.textAt(i));
        file += "<entry>\n<title>" + encodeText(parts.title) + "</title>\n<ref href=\"";
        if (!writtenAsItStands(parts.path)) {
            file += "file://";
        }
        file += encodeText(parts.path) + "\" />\n</entry>\n";
    }
    file += "</ASX>";
    out.insert(out.end(), file.begin(), file.end());
}

EntryStore readEntries(std::u16string_view text) {
    EntryStore entries;
    std::size_t a = text.find(kEntryOpen);
    while (a != npos) {
        const std::size_t b = text.find(kEntryClose, a);
        const std::u16string_view segment = b == npos ? text.substr(a) : text.substr(a, b - a + 1);
        entries.push_back(makeEntry(plainTitle(segment), plainPath(segment)));
        // Searching on from the closing tag passes over any <entry> nested in the segment, so
        // nested openings give one entry.
        a = b == npos ? npos : text.find(kEntryOpen, b);
    }
    return entries;
}

void readPlaylist(std::u16string_view text, PlaylistList& list) {
    list.replaceSorted(readEntries(text));
}

void readPlaylist(std::string_view bytes, PlaylistList& list) {
    // A byte view does not convert to a UTF-16 view, so this call goes to another overload than
    // the readEntries above.
    list.replaceSorted(readEntries(bytes));
}

}  // namespace vorlacue
