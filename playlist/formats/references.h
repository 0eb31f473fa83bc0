// References in other players' playlists, and the paths of the entries they name: URLs, and
// relative references resolved against a base the way RFC 3986 resolves them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorlacue::formats {

// The length of the URL scheme that begins the text and that "://" follows (a letter, then
// letters, digits, '+', '-' or '.'), or 0 when the text does not begin so. Only a scheme
// with "://" counts: "C:" or "name:x" are parts of paths, not schemes.
template <class Char>
constexpr std::size_t addressSchemeLength(std::basic_string_view<Char> text) {
    const auto letter = [](Char c) {
        return (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z'));
    };
    if (text.empty() || !letter(text[0])) {
        return 0;
    }
    std::size_t i = 1;
    while (i < text.size() &&
           (letter(text[i]) || (text[i] >= Char('0') && text[i] <= Char('9')) ||
            text[i] == Char('+') || text[i] == Char('-') || text[i] == Char('.'))) {
        ++i;
    }
    const bool slashes = i + 3 <= text.size() && text[i] == Char(':') && text[i + 1] == Char('/') &&
                         text[i + 2] == Char('/');
    return slashes ? i : 0;
}

// Whether the path is an address as it stands (a scheme and "://"), not a path of the file
// system.
inline bool isWebAddress(std::u16string_view path) {
    return addressSchemeLength(path) > 0;
}

// Whether the path begins with a drive letter, as a Windows path does ("C:/Music/a.mp3"
// once read): it names no file here until it is found again.
template <class Char>
constexpr bool isDrivePath(std::basic_string_view<Char> path) {
    return path.size() >= 3 &&
           ((path[0] >= Char('a') && path[0] <= Char('z')) ||
            (path[0] >= Char('A') && path[0] <= Char('Z'))) &&
           path[1] == Char(':') && (path[2] == Char('/') || path[2] == Char('\\'));
}

// A location written in one of Windows' forms, with '/' between its names: a drive
// ("C:\Music\a.mp3" gives "C:/Music/a.mp3"), a share ("\\server\share\a.mp3" gives
// "//server/share/a.mp3"), or any other path with a backslash between names
// ("..\Music\a.mp3", "\Music\a.mp3"). Nothing for a location that is none of them: a URL,
// or a path that begins with '/', whose backslashes are parts of its names.
std::optional<std::string> windowsLocation(std::string_view location);

// The base URI of references in a playlist in folder (absolute, ending with '/'): its
// file:// URL. Empty when the folder is: relative references then stay as they are.
std::string folderBase(std::u16string_view folder);

// A base the playlist gives (an ASX <base>, an XSPF xml:base), resolved against the base in
// effect where it stands. Blank: the base stays as it was.
std::string resolveBase(std::string_view reference, std::string_view base);

// The entry's path for a URI reference (entities already decoded): a file URL of this
// machine (no host, or "localhost") becomes the local path it names, its escapes decoded,
// its query and fragment dropped; any other URL stays as written; a relative reference is
// resolved against base first. Dot segments go, white space around the reference too.
// Nothing when it names no file: an empty path, or one that holds a NUL.
// A reference in one of Windows' forms (above) is read as that form with '/' between its names,
// and windows, where set, is told so; a file URL of a drive ("file:///C:/a.mp3") gives the
// drive's path ("C:/a.mp3").
std::optional<std::u16string> referenceToPath(std::string_view reference, std::string_view base,
                                              bool* windows = nullptr);

// The same for a location in a plain-text playlist: a URL is read as above; anything else is
// a path, percent-decoded with decode, taken from folder when relative, its dot segments
// removed. A drive's path stays as it is: no folder of this machine holds it.
std::optional<std::u16string> plainPathToPath(std::string_view location, std::u16string_view folder,
                                              bool decode);

}  // namespace vorlacue::formats
