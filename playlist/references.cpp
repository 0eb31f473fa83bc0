#include "references.h"

#include "format_tools.h"
#include "text_codec.h"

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

// A reference in its parts (RFC 3986, section 3). Views into the text it was read from; the
// path is owned, as resolving makes new ones.
struct Parts {
    std::string_view scheme;  // empty: none
    bool hasAuthority = false;
    std::string_view authority;
    std::string path;
    bool hasQuery = false;
    std::string_view query;
    bool hasFragment = false;
    std::string_view fragment;

    bool isFile() const { return sameNoCase(scheme, "file"); }
};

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
        const std::size_t end = std::min(text.find_first_of("/?#"), text.size());
        parts.hasAuthority = true;
        parts.authority = text.substr(0, end);
        text.remove_prefix(end);
    }
    const std::size_t pathEnd = std::min(text.find_first_of("?#"), text.size());
    parts.path.assign(text.substr(0, pathEnd));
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

// Drops the last segment of out and the '/' before it.
void dropLastSegment(std::string& out) {
    const std::size_t slash = out.rfind('/');
    out.resize(slash == std::string::npos ? 0 : slash);
}

// RFC 3986, section 5.2.4: "." and ".." go, each ".." with the segment before it.
std::string removeDotSegments(std::string_view in) {
    if (!(in.substr(0, 1) == "." || in.find("/.") != std::string_view::npos)) {
        return std::string(in);
    }
    std::string out;
    out.reserve(in.size());
    while (!in.empty()) {
        if (in.substr(0, 3) == "../") {
            in.remove_prefix(3);
        } else if (in.substr(0, 2) == "./") {
            in.remove_prefix(2);
        } else if (in.substr(0, 3) == "/./") {
            in.remove_prefix(2);
        } else if (in == "/.") {
            out.push_back('/');
            break;
        } else if (in.substr(0, 4) == "/../") {
            in.remove_prefix(3);
            dropLastSegment(out);
        } else if (in == "/..") {
            dropLastSegment(out);
            out.push_back('/');
            break;
        } else if (in == "." || in == "..") {
            break;
        } else {
            const std::size_t end = std::min(in.find('/', 1), in.size());
            out.append(in.substr(0, end));
            in.remove_prefix(end);
        }
    }
    return out;
}

// RFC 3986, section 5.2.2, with its non-strict rule for a scheme the base shares: players
// write "file:name.mp3" for a file beside the playlist.
Parts resolve(Parts r, const Parts& base) {
    if (r.isFile() && base.isFile()) {
        r.scheme = {};
    }
    Parts t;
    if (!r.scheme.empty()) {
        t = std::move(r);
        t.path = removeDotSegments(t.path);
        return t;
    }
    if (r.hasAuthority) {
        t.hasAuthority = true;
        t.authority = r.authority;
        t.path = removeDotSegments(r.path);
        t.hasQuery = r.hasQuery;
        t.query = r.query;
    } else {
        if (r.path.empty()) {
            t.path = base.path;
            t.hasQuery = r.hasQuery || base.hasQuery;
            t.query = r.hasQuery ? r.query : base.query;
        } else {
            if (r.path.front() == '/') {
                t.path = removeDotSegments(r.path);
            } else if (base.hasAuthority && base.path.empty()) {
                t.path = removeDotSegments("/" + r.path);
            } else {
                const std::size_t slash = base.path.rfind('/');
                std::string merged(slash == std::string::npos
                                       ? std::string_view()
                                       : std::string_view(base.path).substr(0, slash + 1));
                merged.append(r.path);
                // A base without a scheme (a playlist read from no folder) leaves a relative
                // reference as it stands: there is nothing it could climb out of.
                t.path = base.scheme.empty() && (merged.empty() || merged.front() != '/')
                             ? std::move(merged)
                             : removeDotSegments(merged);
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

// The path of this machine's file a file URL names, or nothing when it names none.
std::optional<std::u16string> localPath(const Parts& t) {
    if (t.path.empty()) {
        return std::nullopt;
    }
    const std::string bytes = percentDecode(t.path);
    if (bytes.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return decodePlain(bytes);
}

}  // namespace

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
    Parts t = base.empty() ? parse(reference) : resolve(parse(reference), parse(base));
    // A base has no fragment: it is the document's, not the base's.
    t.hasFragment = false;
    return compose(t);
}

std::optional<std::u16string> referenceToPath(std::string_view reference, std::string_view base) {
    reference = trimmed(reference);
    Parts r = parse(reference);
    const bool absolute = !r.scheme.empty();
    // A reference to the document itself ("", "#x", "file:") names the playlist, no entry.
    if (!r.hasAuthority && r.path.empty() && (r.scheme.empty() || r.isFile())) {
        return std::nullopt;
    }
    Parts t;
    if (base.empty()) {
        t = std::move(r);
        if (!t.path.empty() && (t.path.front() == '/' || !t.scheme.empty())) {
            t.path = removeDotSegments(t.path);
        }
    } else {
        t = resolve(std::move(r), parse(base));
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
    return localPath(t);
}

std::optional<std::u16string> plainPathToPath(std::string_view location, std::u16string_view folder,
                                              bool decode) {
    location = trimmed(location);
    if (startsFileScheme(location)) {
        return referenceToPath(location, folderBase(folder));
    }
    if (addressSchemeLength(location) > 0) {
        return decodePlain(location);
    }
    if (location.empty()) {
        return std::nullopt;
    }
    std::string path = decode ? percentDecode(location) : std::string(location);
    if (path.front() != '/' && !folder.empty()) {
        path.insert(0, encodeText(folder));
    }
    if (path.front() == '/') {
        path = removeDotSegments(path);
    }
    if (path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return decodePlain(path);
}

}  // namespace vorlacue::formats
