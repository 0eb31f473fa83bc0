#include "references.h"

#include <algorithm>
#include <cstring>

#include "base/text/text_codec.h"
#include "format_tools.h"

namespace vorlacue::formats {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A reference's white space goes: an XML URI collapses it, and players pad lines and
// attributes with spaces no file name is expected to begin or end with.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool sameNoCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c =
            text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

bool startsFileScheme(std::string_view text) {
    return text.size() >= 5 && sameNoCase(text.substr(0, 5), "file:");
}

template <class Char>
bool startsWith(std::basic_string_view<Char> text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (text[i] != static_cast<Char>(prefix[i])) {
            return false;
        }
    }
    return true;
}

template <class Char>
bool isText(std::basic_string_view<Char> text, std::string_view what) {
    return text.size() == what.size() && startsWith(text, what);
}

// Whether a segment of the path begins with '.', as a dot segment does. Dots are few in a
// path, slashes many: the search is for the dots.
template <class Char>
bool hasDots(std::basic_string_view<Char> path) {
    std::size_t dot = path.find(Char('.'));
    while (dot != std::basic_string_view<Char>::npos) {
        if (dot == 0 || path[dot - 1] == Char('/')) {
            return true;
        }
        dot = path.find(Char('.'), dot + 1);
    }
    return false;
}

// RFC 3986, section 5.2.4: "." and ".." go, each ".." with the segment before it. The path
// as it is when it has none; else the new one, kept in storage.
template <class Char>
std::basic_string_view<Char> removeDotSegments(std::basic_string_view<Char> in,
                                               std::basic_string<Char>& storage) {
    if (!hasDots(in)) {
        return in;
    }
    std::basic_string<Char> out;
    out.reserve(in.size());
    const auto dropLastSegment = [&out] {
        const std::size_t slash = out.rfind(Char('/'));
        out.resize(slash == std::basic_string<Char>::npos ? 0 : slash);
    };
    while (!in.empty()) {
        if (startsWith(in, "../")) {
            in.remove_prefix(3);
        } else if (startsWith(in, "./")) {
            in.remove_prefix(2);
        } else if (startsWith(in, "/./")) {
            in.remove_prefix(2);
        } else if (isText(in, "/.")) {
            out.push_back(Char('/'));
            break;
        } else if (startsWith(in, "/../")) {
            in.remove_prefix(3);
            dropLastSegment();
        } else if (isText(in, "/..")) {
            dropLastSegment();
            out.push_back(Char('/'));
            break;
        } else if (isText(in, ".") || isText(in, "..")) {
            break;
        } else {
            const std::size_t end = std::min(in.find(Char('/'), 1), in.size());
            out.append(in.substr(0, end));
            in.remove_prefix(end);
        }
    }
    storage = std::move(out);
    return storage;
}

// A reference in its parts (RFC 3986, section 3): views into the text it was read from, or
// into the storage that resolving it made a path in.
struct Parts {
    std::string_view scheme;  // empty: none
    bool hasAuthority = false;
    std::string_view authority;
    std::string_view path;
    bool hasQuery = false;
    std::string_view query;
    bool hasFragment = false;
    std::string_view fragment;

    bool isFile() const { return sameNoCase(scheme, "file"); }
};

// Where an authority ends: at the first '/', '?' or '#'. (std::string_view::find_first_of
// takes a search of the set for every byte.)
std::size_t authorityEnd(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '/' || text[i] == '?' || text[i] == '#') {
            return i;
        }
    }
    return text.size();
}

Parts parse(std::string_view text) {
    Parts parts;
    // Only "file:" and a scheme before "://" are schemes here: a drive letter ("C:") or a
    // colon in a file's name would be one by the letter of the grammar.
    if (startsFileScheme(text)) {
        parts.scheme = text.substr(0, 4);
        text.remove_prefix(5);
    } else if (const std::size_t n = addressSchemeLength(text); n > 0) {
        parts.scheme = text.substr(0, n);
        text.remove_prefix(n + 1);
    }
    if (text.substr(0, 2) == "//") {
        text.remove_prefix(2);
        const std::size_t end = authorityEnd(text);
        parts.hasAuthority = true;
        parts.authority = text.substr(0, end);
        text.remove_prefix(end);
    }
    const std::size_t pathEnd = std::min({text.find('?'), text.find('#'), text.size()});
    parts.path = text.substr(0, pathEnd);
    text.remove_prefix(pathEnd);
    if (!text.empty() && text.front() == '?') {
        const std::size_t end = std::min(text.find('#'), text.size());
        parts.hasQuery = true;
        parts.query = text.substr(1, end - 1);
        text.remove_prefix(end);
    }
    if (!text.empty() && text.front() == '#') {
        parts.hasFragment = true;
        parts.fragment = text.substr(1);
    }
    return parts;
}

std::string compose(const Parts& parts) {
    std::string out;
    if (!parts.scheme.empty()) {
        out.append(parts.scheme).push_back(':');
    }
    if (parts.hasAuthority) {
        out.append("//").append(parts.authority);
    }
    out.append(parts.path);
    if (parts.hasQuery) {
        out.append("?").append(parts.query);
    }
    if (parts.hasFragment) {
        out.append("#").append(parts.fragment);
    }
    return out;
}

// RFC 3986, section 5.2.2, with its non-strict rule for a scheme the base shares: players
// write "file:name.mp3" for a file beside the playlist. A path made anew is kept in storage.
Parts resolve(Parts r, const Parts& base, std::string& storage) {
    if (r.isFile() && base.isFile()) {
        r.scheme = {};
    }
    Parts t;
    if (!r.scheme.empty()) {
        t = r;
        t.path = removeDotSegments(t.path, storage);
        return t;
    }
    if (r.hasAuthority) {
        t.hasAuthority = true;
        t.authority = r.authority;
        t.path = removeDotSegments(r.path, storage);
        t.hasQuery = r.hasQuery;
        t.query = r.query;
    } else {
        if (r.path.empty()) {
            t.path = base.path;
            t.hasQuery = r.hasQuery || base.hasQuery;
            t.query = r.hasQuery ? r.query : base.query;
        } else {
            if (r.path.front() == '/') {
                t.path = removeDotSegments(r.path, storage);
            } else {
                const std::size_t slash = base.path.rfind('/');
                if (base.hasAuthority && base.path.empty()) {
                    storage = "/";
                } else if (slash != std::string_view::npos) {
                    storage.assign(base.path.substr(0, slash + 1));
                } else {
                    storage.clear();
                }
                storage.append(r.path);
                // A base without a scheme (a playlist read from no folder) leaves a relative
                // reference as it stands: there is nothing it could climb out of.
                t.path = storage;
                if (!base.scheme.empty() || storage.front() == '/') {
                    t.path = removeDotSegments(t.path, storage);
                }
            }
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        }
        t.hasAuthority = base.hasAuthority;
        t.authority = base.authority;
    }
    t.scheme = base.scheme;
    t.hasFragment = r.hasFragment;
    t.fragment = r.fragment;
    return t;
}

bool isUnreservedOrSlash(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

// The text of a path's bytes, or nothing when it names no file: empty, or holding a NUL.
std::optional<std::u16string> pathText(std::string_view bytes) {
    if (bytes.empty() || std::memchr(bytes.data(), '\0', bytes.size()) != nullptr) {
        return std::nullopt;
    }
    return decodePlain(bytes);
}

// The path of this machine's file a file URL names, its escapes decoded.
std::optional<std::u16string> localPath(std::string_view path) {
    if (path.find('%') == std::string_view::npos) {
        return pathText(path);
    }
    return pathText(percentDecode(path));
}

// "/C:/a.mp3", as a file URL of a drive gives it: the drive's own path.
std::optional<std::u16string> withoutSlashBeforeDrive(std::optional<std::u16string> path) {
    if (path && path->size() >= 3 && (*path)[0] == u'/' &&
        isDrivePath(std::u16string_view(*path).substr(1))) {
        path->erase(0, 1);
    }
    return path;
}

}  // namespace

std::optional<std::string> windowsLocation(std::string_view location) {
    location = trimmed(location);
    const bool drive = isDrivePath(location);
    if (!drive && (location.find('\\') == std::string_view::npos || location.front() == '/' ||
                   startsFileScheme(location) || addressSchemeLength(location) > 0)) {
        return std::nullopt;
    }
    std::string slashes(location);
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    return slashes;
}

std::string folderBase(std::u16string_view folder) {
    if (folder.empty()) {
        return {};
    }
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string base = "file://";
    for (const char c : encodeText(folder)) {
        const auto b = static_cast<unsigned char>(c);
        if (isUnreservedOrSlash(b)) {
            base.push_back(c);
        } else {
            base.push_back('%');
            base.push_back(kHex[b >> 4]);
            base.push_back(kHex[b & 15]);
        }
    }
    return base;
}

std::string resolveBase(std::string_view reference, std::string_view base) {
    reference = trimmed(reference);
    if (reference.empty()) {
        return std::string(base);
    }
    std::string storage;
    Parts t = base.empty() ? parse(reference) : resolve(parse(reference), parse(base), storage);
    // A base has no fragment: it is the document's, not the base's.
    t.hasFragment = false;
    return compose(t);
}

std::optional<std::u16string> referenceToPath(std::string_view reference, std::string_view base,
                                              bool* windows) {
    reference = trimmed(reference);
    // A Windows program writes its paths as they are, which no URL resolution would read
    // right: a drive or a share stands for itself, a backslash between names is a '/'.
    if (const std::optional<std::string> slashes = windowsLocation(reference)) {
        if (windows != nullptr) {
            *windows = *slashes != reference;
        }
        if (isDrivePath(std::string_view(*slashes)) || slashes->substr(0, 2) == "//") {
            return pathText(*slashes);
        }
        return referenceToPath(*slashes, base);
    }
    const Parts r = parse(reference);
    const bool absolute = !r.scheme.empty();
    // A reference to the document itself ("", "#x", "file:") names the playlist, no entry.
    if (!r.hasAuthority && r.path.empty() && (r.scheme.empty() || r.isFile())) {
        return std::nullopt;
    }
    std::string storage;
    Parts t;
    if (base.empty()) {
        t = r;
        if (!t.path.empty() && (t.path.front() == '/' || !t.scheme.empty())) {
            t.path = removeDotSegments(t.path, storage);
        }
    } else {
        t = resolve(r, parse(base), storage);
    }
    if (!t.scheme.empty() && !t.isFile()) {
        // An address stays as it was written, or as its base and it make it.
        return decodePlain(absolute ? std::string(reference) : compose(t));
    }
    if (t.hasAuthority && !t.authority.empty() && !sameNoCase(t.authority, "localhost")) {
        // A file on another machine is no local file: like an address, it stays as written.
        return decodePlain(absolute ? std::string(reference) : compose(t));
    }
    // A query or a fragment is no part of a file's name.
    return withoutSlashBeforeDrive(localPath(t.path));
}

std::optional<std::u16string> plainPathToPath(std::string_view location, std::u16string_view folder,
                                              bool decode) {
    location = trimmed(location);
    if (startsFileScheme(location)) {
        return referenceToPath(location, folderBase(folder));
    }
    if (isDrivePath(location)) {
        return pathText(location);
    }
    if (addressSchemeLength(location) > 0) {
        return decodePlain(location);
    }
    const std::string decoded =
        decode && location.find('%') != std::string_view::npos ? percentDecode(location) : "";
    std::optional<std::u16string> path = pathText(decoded.empty() ? location : decoded);
    if (!path) {
        return path;
    }
    if (path->front() != u'/' && !folder.empty()) {
        path->insert(0, folder);
    }
    if (path->front() == u'/' && (hasDots(location) || hasDots(folder))) {
        std::u16string storage;
        const std::u16string_view clean = removeDotSegments(std::u16string_view(*path), storage);
        if (clean.size() != path->size()) {
            return std::u16string(clean);
        }
    }
    return path;
}

}  // namespace vorlacue::formats
