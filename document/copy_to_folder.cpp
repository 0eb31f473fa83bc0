/*
 * Copies the files a list names into a folder, under names FAT and exFAT can hold, and writes a
 * playlist of the copies last. copyToFolder works in passes over one table of distinct files: it
 * checks the sources, gives each a target name, marks those already in place, compares the rest
 * with the free space, copies, syncs, and only then writes the playlist. A second table, from
 * entry to file, carries the list's order and its repeats through to the playlist. Everything met
 * on the way is gathered in a CopyReport, which reportText turns into sentences. The last part
 * keeps the named profiles that steer a copy in a small text file.
 */
#include "document/copy_to_folder.h"

#include <sys/stat.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include "base/text/case_fold.h"
#include "base/text/text_codec.h"
#include "playlist/entry.h"
#include "playlist/formats/formats.h"
#include "sys/file_copy.h"
#include "sys/file_io.h"
#include "sys/file_path.h"
#include "sys/file_status.h"
#include "sys/safe_path.h"

namespace vorlacue::document {

namespace {

// The longest name FAT and exFAT take, in UTF-16 units. A unit needs at most 3 bytes in UTF-8 (a
// pair needs 4 for its two), so three times this, 765 bytes, is room for any such name.
constexpr std::size_t kNameUnits = 255;
// FAT keeps modification times to two seconds; elsewhere a second covers file systems that
// keep whole seconds.
constexpr int kFatTolerance = 2;
constexpr int kTolerance = 1;

// Covers the whole surrogate range, and with it the units 0xDC00 + byte that stand for bytes
// outside valid UTF-8. Callers test for a proper pair first, so what is caught here is an escape
// or a lone half.
bool isEscapeOrSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// What FAT reserves, and '%' and '#' besides: players read a playlist's line as a URL or as
// a path as they please, and one that starts with '#' as a comment, so a name the copy makes
// holds neither, and every player finds the same file.
bool isReservedCharacter(char16_t c) {
    return c < 0x20 || c == 0x7F ||
           std::u16string_view(u"<>:\"/\\|?*%#").find(c) != std::u16string_view::npos;
}

// The devices Windows keeps names for, in any case and with any extension.
bool isDeviceName(std::u16string_view base) {
    // Spaces before the dot do not make it another name: "CON .txt" arrives as "CON " and is still
    // the device.
    while (!base.empty() && base.back() == u' ') {
        base.remove_suffix(1);
    }
    if (base.size() != 3 && base.size() != 4) {
        return false;
    }
    std::u16string upper(base);
    // The device names are plain ASCII, so raising a to z is enough.
    for (char16_t& c : upper) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
    }
    static constexpr std::array<std::u16string_view, 4> kThree = {u"CON", u"PRN", u"AUX", u"NUL"};
    if (upper.size() == 3) {
        return std::find(kThree.begin(), kThree.end(), upper) != kThree.end();
    }
    // Four units here, so upper[3] exists. COM1 to COM9 and LPT1 to LPT9 are devices; "COM0" and
    // "COMA" are ordinary names.
    return (upper.starts_with(u"COM") || upper.starts_with(u"LPT")) && upper[3] >= u'1' &&
           upper[3] <= u'9';
}

// Windows drops dots and spaces at the end of a name, so two names differing only there would meet
// in one file. The text may come out empty, as "..." does; callers then put "_" in its place,
// which also keeps "." and ".." from ever being a target name.
void trimTrailing(std::u16string& text) {
    while (!text.empty() && (text.back() == u'.' || text.back() == u' ')) {
        text.pop_back();
    }
}

// Counts the bytes the text takes in UTF-8 without encoding it, as a file system may limit a name
// in bytes: "a" is 1, "é" 2, "€" 3, and a pair 4 for both its units. The stems measured here hold
// no lone halves, since safeParts has replaced them.
std::size_t utf8Bytes(std::u16string_view text) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

// The characters of a name that every FAT takes, with the extension's dot found.
struct NameParts {
    std::u16string stem;
    std::u16string extension;  // with its '.', or empty
};

// Replaces rather than drops what a name may not hold, so the length in units stays and names
// remain recognisable: "AC/DC: Live?.mp3" becomes the stem "AC_DC_ Live_" and the extension
// ".mp3". As '/' goes too, no name handed in can reach into another folder.
NameParts safeParts(std::u16string_view name) {
    std::u16string text;
    text.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] <= 0xDFFF) {
            // A character beyond the BMP, whole.
            text += c;
            text += name[++i];
        } else if (isEscapeOrSurrogate(c) || isReservedCharacter(c)) {
            text += u'_';
        } else {
            text += c;
        }
    }
    // Trimming comes before the other checks, so they judge the name as it will stand on the disk.
    trimTrailing(text);
    if (text.empty()) {
        text = u"_";
    }
    // Windows looks at the part before the first dot, whatever follows, so the "_" goes there:
    // "aux.live.mp3" becomes "aux_.live.mp3", and a bare "nul" becomes "nul_".
    const std::size_t firstDot = text.find(u'.');
    if (isDeviceName(std::u16string_view(text).substr(0, firstDot))) {
        text.insert(firstDot == std::u16string::npos ? text.size() : firstDot, u"_");
    }
    NameParts parts;
    // The last dot splits the name, not the first as above. The length compared below counts the
    // dot, so at most 15 units may follow it. After the trimming something does follow it, so an
    // extension is never a lone dot.
    const std::size_t dot = text.rfind(u'.');
    // A leading dot is a hidden name, not an extension; one too long to keep is no extension
    // either.
    if (dot != std::u16string::npos && dot > 0 && text.size() - dot <= 16) {
        parts.stem = text.substr(0, dot);
        parts.extension = text.substr(dot);
    } else {
        parts.stem = std::move(text);
    }
    return parts;
}

// stem, suffix and extension, the stem cut until the whole fits both limits.
std::u16string assemble(const NameParts& parts, std::u16string_view suffix, std::size_t maxBytes) {
    // Only the stem gives way; the suffix and the extension are kept whole, as a player goes by
    // the extension and the suffix tells the names apart.
    std::u16string stem = parts.stem;
    // Both limits are needed. With 255 bytes allowed, 200 Cyrillic letters and ".mp3" are only 204
    // units but 404 bytes, so the stem is cut to 125 letters: 250 + 4 = 254 bytes.
    const auto fits = [&](std::u16string_view s) {
        const std::size_t units = s.size() + suffix.size() + parts.extension.size();
        return units <= kNameUnits &&
               utf8Bytes(s) + utf8Bytes(suffix) + utf8Bytes(parts.extension) <= maxBytes;
    };
    while (!stem.empty() && !fits(stem)) {
        stem.pop_back();
        // Never half a pair.
        if (!stem.empty() && stem.back() >= 0xD800 && stem.back() <= 0xDBFF) {
            stem.pop_back();
        }
    }
    // A cut may leave a dot or a space at the end. With a suffix the stem is followed by " (2)",
    // so its end is not the end of the name.
    if (suffix.empty()) {
        trimTrailing(stem);
    }
    if (stem.empty()) {
        stem = u"_";
    }
    return stem + std::u16string(suffix) + parts.extension;
}

// A key for comparing only: names are written with the case they came in.
std::u16string folded(std::u16string_view name) {
    std::u16string result(name);
    for (char16_t& c : result) {
        c = foldCase(c);
    }
    return result;
}

// The names handed out in one folder of the destination, told apart without regard to
// case, as FAT and exFAT tell them.
class FolderNames {
public:
    // A name for parts that no other in the folder has: itself, or with " (2)", " (3)", ...
    std::u16string take(const NameParts& parts, std::size_t maxBytes) {
        std::u16string name = assemble(parts, {}, maxBytes);
        // insert tests and claims in one step: second is false where the folded name is there
        // already. The name is assembled anew for each number because a longer suffix may cut the
        // stem further. After "Song.mp3", "song.MP3" becomes "song (2).MP3".
        for (int n = 2; !m_taken.insert(folded(name)).second; ++n) {
            name = assemble(parts, u" (" + decodeText(std::to_string(n)) + u")", maxBytes);
        }
        return name;
    }
    // Claims a name as it stands. It has to come before the first take of the folder, or a file
    // could have the name already.
    void reserve(std::u16string_view name) { m_taken.insert(folded(name)); }

private:
    // Folded names of files and folders alike, since on the disk they share one set of names.
    std::set<std::u16string> m_taken;
};

// Without a '/' rfind gives npos, and npos + 1 is 0, so the whole text is the name. The result is
// a view into path, which has to outlive it.
std::u16string_view fileNameOf(std::u16string_view path) {
    return path.substr(path.rfind(u'/') + 1);
}

// Keeps the last '/': "/music/a.mp3" gives "/music/". Without a '/' the folder is empty.
std::u16string_view folderOf(std::u16string_view path) {
    return path.substr(0, path.rfind(u'/') + 1);
}

// One file to copy, however many entries name it.
struct Planned {
    // The absolute path exactly as the entries spell it, and the key by which repeats are found.
    std::u16string source;
    // Below the destination folder, '/' between names.
    std::u16string target;
    // As found while planning; the space check and the progress total are reckoned from it.
    std::uint64_t size = 0;
    // A copy that matches is in place already: it is not copied again, yet still gets its line in
    // the playlist.
    bool skip = false;
};

// The folders of a target, opened from the destination one name at a time, never through a
// link; the last one stays open for the next file, which mostly lies in it too.
class TargetFolders {
public:
    // root is borrowed: it is not closed here and has to stay open as long as this object is used.
    explicit TargetFolders(int root) : m_root(root) {}

    // The folder of target (its part before the last '/'); -1 when it is missing and make
    // is false, or on failure (error set).
    int open(std::u16string_view target, bool make, int& error) {
        const std::u16string_view folder = target.substr(0, target.rfind(u'/') + 1);
        error = 0;
        // A target directly in the destination needs no walk. The descriptor returned, here or
        // below, stays owned elsewhere: the caller must not close it, and may use it only until
        // the next call.
        if (folder.empty()) {
            return m_root;
        }
        if (m_open.valid() && folder == m_folder) {
            return m_open.get();
        }
        // Dropped before the walk, so that after a failure m_folder cannot match a descriptor that
        // is no longer there.
        m_open.reset();
        Descriptor current;
        int at = m_root;
        std::size_t start = 0;
        while (start < folder.size()) {
            const std::size_t slash = folder.find(u'/', start);
            const FilePath name =
                FilePath::fromText(std::u16string(folder.substr(start, slash - start)));
            // Each name is opened in the folder before it: "A/B/" opens A in the root, then B in
            // A. current is replaced only afterwards, since closing it earlier would take away the
            // folder the next name is looked up in.
            Descriptor next = openFolderIn(at, name, make, error);
            if (!next.valid()) {
                return -1;
            }
            current = std::move(next);
            at = current.get();
            start = slash + 1;
        }
        m_open = std::move(current);
        m_folder = folder;
        return m_open.get();
    }

private:
    int m_root;
    Descriptor m_open;
    std::u16string m_folder;
};

std::string errorSentence(int error) {
    std::string text = std::generic_category().message(error);
    return text;
}

// Units go by powers of 1024 with one decimal: 1023 is "1023 bytes", 1536 is "1.5 KiB".
std::string sizeText(std::uint64_t bytes) {
    const char* unit = "bytes";
    double value = static_cast<double>(bytes);
    if (bytes >= (1ull << 30)) {
        value /= static_cast<double>(1ull << 30);
        unit = "GiB";
    } else if (bytes >= (1ull << 20)) {
        value /= static_cast<double>(1ull << 20);
        unit = "MiB";
    } else if (bytes >= 1024) {
        value /= 1024.0;
        unit = "KiB";
    } else {
        return std::to_string(bytes) + " bytes";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, unit);
    return text;
}

std::string filesText(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " file" : " files");
}

// Text in Windows-1252 through ICU's converter; false where a character has no place in it.
class Windows1252 {
public:
    Windows1252() {
        UErrorCode status = U_ZERO_ERROR;
        // Should ICU not have the converter, the pointer stays null and encode answers false for
        // every text.
        m_converter = ucnv_open("windows-1252", &status);
        if (U_FAILURE(status)) {
            m_converter = nullptr;
        }
    }
    ~Windows1252() {
        if (m_converter != nullptr) {
            ucnv_close(m_converter);
        }
    }
    // The converter is closed by the destructor, and a copy would close it a second time.
    Windows1252(const Windows1252&) = delete;
    Windows1252& operator=(const Windows1252&) = delete;

    // Appends to out only on success, so a text that cannot be written leaves out as it was. With
    // substitute a character outside the encoding is replaced; without it, it makes the call fail.
    bool encode(std::u16string_view text, std::string& out, bool substitute) {
        if (m_converter == nullptr) {
            return false;
        }
        // The converter remembers the callback of the last call, and strict and substituting calls
        // take turns, so it is set each time.
        UErrorCode status = U_ZERO_ERROR;
        if (substitute) {
            ucnv_setFromUCallBack(m_converter, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr,
                                  nullptr, &status);
        } else {
            ucnv_setFromUCallBack(m_converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                                  &status);
        }
        ucnv_reset(m_converter);
        // Windows-1252 gives one byte for a character, so this is ample, with room for ICU's
        // terminating zero, which n does not count.
        std::string bytes(text.size() * 2 + 1, '\0');
        status = U_ZERO_ERROR;
        const int32_t n =
            ucnv_fromUChars(m_converter, bytes.data(), static_cast<int32_t>(bytes.size()),
                            reinterpret_cast<const UChar*>(text.data()),
                            static_cast<int32_t>(text.size()), &status);
        if (U_FAILURE(status)) {
            return false;
        }
        out.append(bytes.data(), static_cast<std::size_t>(n));
        return true;
    }

private:
    UConverter* m_converter = nullptr;
};

// A title as one line: control characters as spaces, what is no character as U+FFFD.
std::u16string lineTitle(std::u16string_view title) {
    // A line break inside a title would end the #EXTINF line early, and a player would take the
    // remainder for a path.
    std::u16string text;
    for (std::size_t i = 0; i < title.size(); ++i) {
        const char16_t c = title[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < title.size() && title[i + 1] >= 0xDC00 &&
            title[i + 1] <= 0xDFFF) {
            text += c;
            text += title[++i];
        } else if (isEscapeOrSurrogate(c)) {
            text += u'\uFFFD';
        } else {
            text += c < 0x20 || c == 0x7F ? u' ' : c;
        }
    }
    return text;
}

// What the playlist says of one entry. target is still the path below the destination with '/'
// between names; each format makes its own path from it.
struct PlaylistLine {
    std::u16string title;
    std::u16string target;
};

// The path the playlist writes for a target, as the profile says.
std::u16string playlistPath(const CopyProfile& profile, std::u16string_view target,
                            std::size_t playlistDepth) {
    // With the prefix "D:\Music", the separator '\' and the target "A/b.mp3" the result is
    // "D:\Music\A\b.mp3". Without a prefix and with the playlist one folder down it is
    // "..\A\b.mp3".
    std::u16string path;
    if (!profile.prefix.empty()) {
        path = profile.prefix;
        if (path.back() != u'/' && path.back() != u'\\') {
            path += profile.separator;
        }
    } else {
        for (std::size_t i = 0; i < playlistDepth; ++i) {
            path += u"../";
        }
    }
    path += target;
    // The prefix is the user's own text and keeps its slashes; only what follows it gets the
    // profile's separator. Without a prefix the "../" steps are changed too.
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(
                                    profile.prefix.empty() ? 0 : profile.prefix.size()),
                 path.end(), u'/', profile.separator);
    return path;
}

std::string plainPlaylist(const CopyProfile& profile, const std::vector<PlaylistLine>& lines,
                          std::size_t depth, std::vector<std::u16string>& unwritable) {
    const std::string_view eol = profile.lineEnd == LineEnd::CrLf ? "\r\n" : "\n";
    std::string bytes;
    // A byte order mark counts only as the very first bytes, so it goes ahead of the header.
    if (profile.encoding == TextEncoding::Utf8WithBom) {
        bytes += "\xEF\xBB\xBF";
    }
    bytes += "#EXTM3U";
    bytes += eol;
    Windows1252 windows;
    for (const PlaylistLine& line : lines) {
        const std::u16string path = playlistPath(profile, line.target, depth);
        std::string title;
        std::string written;
        if (profile.encoding == TextEncoding::Windows1252) {
            // The path is encoded strictly: a substitute character would name a file that does not
            // exist. Such an entry is reported and gets no line, though its file is copied. The
            // title is only shown, so there a substitute will do.
            if (!windows.encode(path, written, false)) {
                unwritable.push_back(line.target);
                continue;
            }
            windows.encode(lineTitle(line.title), title, true);
        } else {
            written = encodeText(path);
            title = encodeText(lineTitle(line.title));
        }
        // No title, no line for it: players then show the file's name.
        if (!title.empty()) {
            // -1 is the usual way to say that the length is not known.
            bytes += "#EXTINF:-1,";
            bytes += title;
            bytes += eol;
        }
        bytes += written;
        bytes += eol;
    }
    return bytes;
}

const PlaylistFormat* exportFormatNamed(std::string_view extension) {
    const std::u16string name = u"x." + decodeText(extension);
    for (const PlaylistFormat* format : exportFormats()) {
        if (matchesName(*format, name)) {
            return format;
        }
    }
    return nullptr;
}

// Adds a '/' only where the folder does not end in one. With an empty name it therefore just makes
// sure of the final '/'.
std::u16string joined(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    if (path.empty() || path.back() != u'/') {
        path += u'/';
    }
    return path + std::u16string(name);
}

}  // namespace

std::u16string safeFileName(std::u16string_view name, std::size_t maxBytes) {
    // The cleaning and cutting that copied files get, without the check against names already
    // taken.
    return assemble(safeParts(name), {}, std::min<std::size_t>(maxBytes, kNameUnits * 3));
}

std::span<const CopyProfile> givenProfiles() {
    // A static, so the span, and the pointers findProfile gives into it, hold until the program
    // ends.
    static const std::array<CopyProfile, 3> kGiven = {
        CopyProfile{"Generic (M3U8)", "m3u8", u"", u'/', LineEnd::Lf, TextEncoding::Utf8, u""},
        CopyProfile{"Car stereo (M3U, \\, CRLF)", "m3u", u"", u'\\', LineEnd::CrLf,
                    TextEncoding::Windows1252, u""},
        CopyProfile{"Player with a playlist folder", "m3u8", u"Playlists", u'/', LineEnd::Lf,
                    TextEncoding::Utf8, u""},
    };
    return kGiven;
}

const CopyProfile* findProfile(std::string_view name, const std::vector<CopyProfile>& kept) {
    // The user's profiles come first, so one kept under the name of a given profile takes its
    // place. The pointer is good only while kept is unchanged.
    for (const CopyProfile& profile : kept) {
        if (profile.name == name) {
            return &profile;
        }
    }
    for (const CopyProfile& profile : givenProfiles()) {
        if (profile.name == name) {
            return &profile;
        }
    }
    return nullptr;
}

// No file is copied and no folder made below the destination until the space check has passed.
// From then on a failure or a cancel leaves the finished copies where they are, and the next run
// recognises and skips them. The end of the report is changed only for those two outcomes.
CopyReport copyToFolder(const EntryStore& entries, const CopyRequest& request,
                        CopyProgress& progress) {
    CopyReport report;
    // Returns the shared report with all it has gathered, so the files left out or renamed before
    // a failure are still told.
    const auto fail = [&report](std::string reason) {
        report.end = CopyReport::End::Failed;
        report.reason = std::move(reason);
        return report;
    };
    const CopyProfile& profile = request.profile;
    const PlaylistFormat* xspf = nullptr;
    if (profile.format == "xspf") {
        xspf = exportFormatNamed("xspf");
    } else if (profile.format != "m3u8" && profile.format != "m3u") {
        return fail(
            "The profile names no format this program writes to a folder (M3U8, M3U or "
            "XSPF)");
    }

    const std::string destinationBytes = encodeText(request.destination);
    // Held open to the end: the copies are placed relative to this folder, not by its path looked
    // up again for each file.
    ResolvedPath destination = openFolderSafely(FilePath::fromText(request.destination));
    if (!destination) {
        return fail("The folder " + destinationBytes + " cannot be opened: " + destination.reason);
    }
    FolderSpace space;
    std::string reason;
    if (!folderSpace(destination.folder.get(), space, reason)) {
        return fail("The folder " + destinationBytes + " cannot be looked at: " + reason);
    }
    // The destination's own limit in bytes, but no more than 255 units can need: 255 stays 255,
    // while 1020 becomes 765.
    const std::size_t maxBytes = std::min<std::size_t>(space.nameMax, kNameUnits * 3);

    // The files, once each, in list order; and each entry's file.
    std::vector<Planned> planned;
    // From a path to its place in planned, or kNone for one left out, so a path named often is
    // looked at and reported once. Paths are compared as text; two spellings of one file count as
    // two.
    std::unordered_map<std::u16string, std::size_t> bySource;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // For entries a, b, a this ends as 0, 1, 0 with two files planned. kNone marks an entry that
    // gets no line in the playlist.
    std::vector<std::size_t> entryFile(entries.size(), kNone);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EntryParts parts = splitEntry(entries.at(i));
        const std::u16string path(parts.path);
        if (auto found = bySource.find(path); found != bySource.end()) {
            entryFile[i] = found->second;
            continue;
        }
        // entryFile[i] is kNone from the start, so only the path has to be marked for its repeats.
        const auto leaveOut = [&](std::string why) {
            report.leftOut.emplace_back(path, std::move(why));
            bySource.emplace(path, kNone);
        };
        // Paths here are absolute, so an address such as a radio stream's ends here, before the
        // disk is asked about it.
        if (path.empty() || path.front() != u'/') {
            leaveOut(path.empty() ? "It has no path" : "It is no file of this machine");
            continue;
        }
        struct stat info {};
        if (const int error = fileStatus(FilePath::fromText(path), info); error != 0) {
            leaveOut(errorSentence(error));
            continue;
        }
        // Folders, pipes and devices also have a status, but no content that ends and could be
        // copied.
        if (!S_ISREG(info.st_mode)) {
            leaveOut("It is not a regular file");
            continue;
        }
        // exFAT has no such limit, and the test goes by space.fat alone.
        if (space.fat && static_cast<std::uint64_t>(info.st_size) > kFatLargestFile) {
            leaveOut("It is larger than the 4 GiB a file on FAT can be");
            continue;
        }
        // The size before the push is the index the new file will have.
        entryFile[i] = planned.size();
        bySource.emplace(path, planned.size());
        planned.push_back(Planned{path, {}, static_cast<std::uint64_t>(info.st_size), false});
    }
    report.files = planned.size();

    // The playlist's own name and folder, taken first so that no file takes them.
    const std::u16string extension = u"." + decodeText(profile.format);
    std::u16string playlistFolder;
    std::size_t depth = 0;
    FolderNames rootNames;
    // In a folder of its own the playlist cannot clash with files in the destination, so there
    // only the folder's name is reserved: a source folder "Playlists" would become "Playlists
    // (2)". The depth of 1 later gives one "../" in the paths.
    if (!profile.playlistFolder.empty()) {
        playlistFolder = safeFileName(profile.playlistFolder, maxBytes);
        rootNames.reserve(playlistFolder);
        depth = 1;
    }
    // The extension is joined on before the cleaning, so a name too long loses letters of its stem
    // and keeps ".m3u8".
    const std::u16string playlistName = safeFileName(
        (request.playlistName.empty() ? u"Playlist" : request.playlistName) + extension, maxBytes);
    if (playlistFolder.empty()) {
        rootNames.reserve(playlistName);
    }

    // Names below the destination.
    std::map<std::u16string, FolderNames> names;  // by target folder, "" the destination
    // Has to happen before any take, so that the reserved names count in the destination folder.
    names.emplace(u"", std::move(rootNames));
    // From a target folder and the name of a source folder to the name given for it. Without it,
    // the second file from "Live" would ask for the name again and land in "Live (2)".
    std::map<std::pair<std::u16string, std::u16string>, std::u16string> folderNames;
    if (request.layout == CopyLayout::KeepFolders) {
        // The longest folder all the sources share, ending in '/'. With a single file it is that
        // file's folder, so the file lands directly in the destination.
        std::u16string root;
        for (std::size_t k = 0; k < planned.size(); ++k) {
            const std::u16string_view folder = folderOf(planned[k].source);
            if (k == 0) {
                root = folder;
                continue;
            }
            std::size_t same = 0;
            while (same < root.size() && same < folder.size() && root[same] == folder[same]) {
                ++same;
            }
            // The shared text may stop inside a name, so it is cut back to its last '/'.
            // "/music/rock/" and "/music/roll/" share the 9 units "/music/ro"; the last '/' among
            // them is at 6, which leaves the 7 of "/music/".
            root.resize(root.rfind(u'/', same == 0 ? 0 : same - 1) + 1);
        }
        for (Planned& file : planned) {
            const std::u16string_view below = std::u16string_view(file.source).substr(root.size());
            std::u16string target;
            std::size_t start = 0;
            // Each pass takes one folder name: "rock/Live?/a.mp3" makes target "rock/" and then
            // "rock/Live_/", and leaves "a.mp3" for the file.
            for (std::size_t slash; (slash = below.find(u'/', start)) != std::u16string::npos;
                 start = slash + 1) {
                const std::u16string part(below.substr(start, slash - start));
                auto [at, made] = folderNames.try_emplace({target, part});
                if (made) {
                    // The source folders "Rock" and "rock" are two here but one on FAT, so the
                    // second becomes "rock (2)". Files and folders draw from the same FolderNames,
                    // created empty at the first use of a target folder.
                    at->second = names[target].take(safeParts(part), maxBytes);
                }
                target += at->second + u"/";
            }
            const std::u16string name =
                names[target].take(safeParts(below.substr(start)), maxBytes);
            // The whole path is compared, so a file whose own name stayed is reported too when a
            // folder above it was changed.
            const std::u16string asItWas(below);
            file.target = target + name;
            if (file.target != asItWas) {
                report.renamed.emplace_back(file.source, file.target);
            }
        }
    } else {
        // Numbers of equal width sort by name as by value: 7 is "007", and with 1,200 files
        // "0007".
        const std::size_t width = std::max<std::size_t>(3, std::to_string(planned.size()).size());
        std::vector<std::u16string> titles(planned.size());
        // A file named by several entries takes its title from the first of them that gives one,
        // its own title before one made from the file's name.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entryFile[i] != kNone && titles[entryFile[i]].empty()) {
                const EntryParts parts = splitEntry(entries.at(i));
                titles[entryFile[i]] = parts.title.empty()
                                           ? std::u16string(titleFromFileName(parts.path))
                                           : std::u16string(parts.title);
            }
        }
        // The numbers count planned files, so an entry left out makes no gap and a repeated one
        // uses no second number.
        for (std::size_t k = 0; k < planned.size(); ++k) {
            std::string number = std::to_string(k + 1);
            number.insert(0, width - number.size(), '0');
            const std::u16string_view file = fileNameOf(planned[k].source);
            const std::size_t dot = file.rfind(u'.');
            const std::u16string_view extension =
                dot == std::u16string_view::npos || dot == 0 ? u"" : file.substr(dot);
            // A title taken from the file's name may hold its extension already.
            const bool hasExtension =
                titles[k].size() >= extension.size() &&
                folded(std::u16string_view(titles[k]).substr(
                    titles[k].size() - extension.size())) == folded(extension);
            // For "track.MP3" the title "track.mp3" gives "001 - track.mp3", as the ending is
            // compared without case, while the title "Song" gives "001 - Song.MP3".
            const std::u16string wanted = decodeText(number) + u" - " + titles[k] +
                                          std::u16string(hasExtension ? u"" : extension);
            // This layout uses the destination folder alone; a '/' in a title becomes "_" and
            // makes no folder.
            planned[k].target = names[u""].take(safeParts(wanted), maxBytes);
            if (planned[k].target != wanted) {
                report.renamed.emplace_back(planned[k].source, planned[k].target);
            }
        }
    }

    // What is there already, and whether the rest fits.
    const int tolerance = space.fat || space.exfat ? kFatTolerance : kTolerance;
    // needed is room on the disk, in whole blocks; totalBytes is plain content, the total that
    // progress is measured against.
    std::uint64_t needed = 0;
    std::uint64_t totalBytes = 0;
    {
        TargetFolders folders(destination.folder.get());
        for (Planned& file : planned) {
            int error = 0;
            // Looks without making: where the folder is missing there is no earlier copy, and the
            // file simply stays to be copied.
            const int folder = folders.open(file.target, false, error);
            CopySource existing;
            if (folder >= 0 && fileStatus(FilePath::fromText(file.source), existing.info) == 0) {
                file.skip =
                    matchesCopy(folder, FilePath::fromText(std::u16string(fileNameOf(file.target))),
                                existing, tolerance);
            }
            if (!file.skip) {
                // Rounded up to whole blocks: 100,000 bytes in blocks of 32,768 take 4 of them,
                // 131,072. An older copy about to be replaced is not subtracted.
                needed += (file.size + space.block - 1) / space.block * space.block;
                totalBytes += file.size;
            }
        }
    }
    if (needed > space.available) {
        return fail("The files need " + sizeText(needed) + " and " + destinationBytes + " has " +
                    sizeText(space.available) + " free; nothing was copied");
    }

    // The files.
    const auto halfway = [&](const std::u16string& source, const std::string& why) {
        std::string text = "Could not copy " + encodeText(source) + ": " + why + ". ";
        // Skipped files count as in place too, since they matched; only when there are neither is
        // it true that nothing was copied.
        if (report.copied + report.skipped == 0) {
            text += "Nothing was copied";
        } else {
            text += filesText(report.copied + report.skipped) + " of " +
                    std::to_string(report.files) + " are in place (" + filesText(report.copied) +
                    " copied now, " + sizeText(report.copiedBytes) +
                    "); copying again brings the rest";
        }
        return fail(text + ". No playlist was written");
    };
    {
        TargetFolders folders(destination.folder.get());
        std::uint64_t doneBytes = 0;
        std::size_t doneFiles = 0;
        const auto tell = [&](std::u16string_view file) {
            if (progress.onProgress) {
                progress.onProgress(doneBytes, totalBytes, doneFiles, planned.size(), file);
            }
        };
        for (std::size_t k = 0; k < planned.size(); ++k) {
            Planned& file = planned[k];
            // The flag is looked at before each file and, in piece below, after each part of one,
            // so a long file does not hold up a cancel.
            if (progress.cancel.load()) {
                report.end = CopyReport::End::Cancelled;
                return report;
            }
            if (file.skip) {
                // Counts towards the files done but not the bytes, as its size was left out of
                // totalBytes.
                ++report.skipped;
                ++doneFiles;
                continue;
            }
            tell(file.source);
            CopySource source;
            if (!openCopySource(FilePath::fromText(file.source), source, reason)) {
                // Gone since the list was looked at: left out like a missing one.
                report.leftOut.emplace_back(file.source, reason);
                // Several entries may name this file, and each of them has to lose its line. The
                // file itself stays in planned, so the other indices keep their meaning.
                for (std::size_t& e : entryFile) {
                    if (e == k) {
                        e = kNone;
                    }
                }
                ++doneFiles;
                continue;
            }
            int error = 0;
            // Folders are made only now, one by one as a file needs them, so a file that cannot be
            // opened leaves no empty folder behind.
            const int folder = folders.open(file.target, true, error);
            if (folder < 0) {
                return halfway(file.source, "its folder cannot be made: " + errorSentence(error));
            }
            bool cancelled = false;
            // Answering false stops the copy; cancelled then tells the user's wish from a real
            // error.
            const auto piece = [&](std::uint64_t bytes) {
                doneBytes += bytes;
                report.copiedBytes += bytes;
                tell(file.source);
                return !progress.cancel.load();
            };
            if (!copyFileIn(folder, FilePath::fromText(std::u16string(fileNameOf(file.target))),
                            source, piece, cancelled, reason)) {
                if (cancelled) {
                    report.end = CopyReport::End::Cancelled;
                    return report;
                }
                return halfway(file.source, reason);
            }
            ++report.copied;
            ++doneFiles;
        }
        // A last call with no file in hand, so that skipped files at the end of the list are
        // counted as well.
        tell({});
    }
    // A cancel that came after the last file still prevents the playlist.
    if (progress.cancel.load()) {
        report.end = CopyReport::End::Cancelled;
        return report;
    }
    // The files' bytes on the disk before a playlist names them: a stick pulled out after
    // the playlist is there finds its files whole.
    if (!syncFileSystemOf(destination.folder.get(), reason)) {
        return fail("The copied files could not be written to the disk: " + reason +
                    ". No playlist was written");
    }

    // The playlist, last.
    std::vector<PlaylistLine> lines;
    // Goes by entries, not by files, so the playlist keeps the list's order and its repeats: a, b,
    // a gives three lines for two files.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entryFile[i] != kNone) {
            lines.push_back(
                {std::u16string(splitEntry(entries.at(i)).title), planned[entryFile[i]].target});
        }
    }
    std::u16string playlistFolderPath = request.destination;
    if (!playlistFolder.empty()) {
        int error = 0;
        // Made within the open destination. The descriptor serves only to tell success; the folder
        // is opened again by its path for the writing.
        Descriptor made =
            openFolderIn(destination.folder.get(), FilePath::fromText(playlistFolder), true, error);
        if (!made.valid()) {
            return fail("The playlist's folder " + encodeText(playlistFolder) +
                        " cannot be made: " + errorSentence(error));
        }
        playlistFolderPath = joined(request.destination, playlistFolder);
    }
    const std::u16string playlistPathName = joined(playlistFolderPath, playlistName);
    std::string bytes;
    if (xspf != nullptr) {
        // The exporter works on a list of its own whose paths are those of the copies, and writes
        // them relative to the playlist's folder. The profile's prefix, separator, line end and
        // encoding play no part in this format.
        EntryStore written;
        for (const PlaylistLine& line : lines) {
            written.push_back(makeEntry(line.title, joined(request.destination, line.target)));
        }
        // Joined with an empty name to end in '/'.
        const std::u16string exportFolder = joined(playlistFolderPath, u"");
        PathOptions options;
        options.style = PathStyle::Relative;
        options.exportFolder = exportFolder;
        PathMapper paths(options);
        xspf->write(written, paths, 1 << 20, [&bytes](std::string_view piece) {
            bytes += piece;
            return true;
        });
    } else {
        bytes = plainPlaylist(profile, lines, depth, report.unwritable);
    }
    ResolvedPath folder = openFolderSafely(FilePath::fromText(playlistFolderPath));
    if (!folder) {
        return fail("The playlist's folder cannot be opened: " + folder.reason);
    }
    const auto content = [&bytes](const FileWriter& write) { return write(bytes); };
    // The copies stay if this fails, and the message says so; a further run skips them and tries
    // the playlist again.
    if (!replaceFileIn(folder, FilePath::fromText(playlistName), content, reason)) {
        return fail("The files are copied, but the playlist " + encodeText(playlistPathName) +
                    " could not be written: " + reason);
    }
    report.playlist = playlistPathName;
    return report;
}

std::vector<std::u16string> missingFiles(const EntryStore& entries) {
    std::vector<std::u16string> missing;
    // Views into the entries, which do not change while this runs.
    std::set<std::u16string_view> seen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::u16string_view path = splitEntry(entries.at(i)).path;
        // insert stands last, so only absolute paths are remembered, and a path is reported once,
        // at the place where it is first named.
        if (path.empty() || path.front() != u'/' || !seen.insert(path).second) {
            continue;
        }
        if (!pathExists(FilePath::fromText(std::u16string(path)))) {
            missing.emplace_back(path);
        }
    }
    return missing;
}

std::string reportText(const CopyReport& report) {
    std::string text;
    switch (report.end) {
        case CopyReport::End::Done:
            text = "Copied " + filesText(report.copied) + " (" + sizeText(report.copiedBytes) + ")";
            if (report.skipped > 0) {
                text += "; " + filesText(report.skipped) + " were there already";
            }
            text += ". The playlist is " + encodeText(report.playlist) + ".\n";
            break;
        case CopyReport::End::Cancelled:
            text = "Cancelled after copying " + filesText(report.copied) +
                   ". No playlist was written; copying again brings the rest.\n";
            break;
        case CopyReport::End::Failed:
            // The full stop is added here, so a reason given to fail carries none of its own.
            text = report.reason + ".\n";
            break;
    }
    // The lists below follow whatever the end was, each only when it has something to tell.
    if (!report.leftOut.empty()) {
        text += "Left out, " + filesText(report.leftOut.size()) + ":\n";
        for (const auto& [path, why] : report.leftOut) {
            text += "  " + encodeText(path) + ": " + why + "\n";
        }
    }
    if (!report.renamed.empty()) {
        text += "Names changed to suit FAT and exFAT, " + filesText(report.renamed.size()) + ":\n";
        for (const auto& [source, target] : report.renamed) {
            text += "  " + encodeText(source) + " -> " + encodeText(target) + "\n";
        }
    }
    if (!report.unwritable.empty()) {
        text += "Copied, but left out of the playlist, whose encoding cannot write their names, " +
                filesText(report.unwritable.size()) + ":\n";
        for (const std::u16string& target : report.unwritable) {
            text += "  " + encodeText(target) + "\n";
        }
    }
    return text;
}

}  // namespace vorlacue::document

namespace vorlacue::document {

namespace {

// These words, and those of encodingName, are the ones setKey reads; a change to one side has to
// be made on the other, or a saved file is refused.
std::string lineEndName(LineEnd end) {
    return end == LineEnd::CrLf ? "crlf" : "lf";
}

std::string encodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8WithBom:
            return "utf-8-bom";
        case TextEncoding::Windows1252:
            return "windows-1252";
        // Leaves the switch for the answer below it, which also serves any value without a name of
        // its own.
        case TextEncoding::Utf8:
            break;
    }
    return "utf-8";
}

// Sets one key of a profile from the file; false for a value it cannot take.
bool setKey(CopyProfile& profile, std::string_view key, std::string_view value) {
    // Keys and values are compared exactly, so a blank beside the '=' counts as part of them.
    if (key == "format") {
        if (value != "m3u8" && value != "m3u" && value != "xspf") {
            return false;
        }
        profile.format = std::string(value);
    } else if (key == "playlist-folder") {
        // Taken as it is; copyToFolder makes it a name the disk can hold when it is used.
        profile.playlistFolder = decodeText(value);
    } else if (key == "separator") {
        if (value != "/" && value != "\\") {
            return false;
        }
        profile.separator = value == "/" ? u'/' : u'\\';
    } else if (key == "line-end") {
        if (value != "lf" && value != "crlf") {
            return false;
        }
        profile.lineEnd = value == "lf" ? LineEnd::Lf : LineEnd::CrLf;
    } else if (key == "encoding") {
        if (value == "utf-8") {
            profile.encoding = TextEncoding::Utf8;
        } else if (value == "utf-8-bom") {
            profile.encoding = TextEncoding::Utf8WithBom;
        } else if (value == "windows-1252") {
            profile.encoding = TextEncoding::Windows1252;
        } else {
            return false;
        }
    } else if (key == "prefix") {
        profile.prefix = decodeText(value);
    }
    // Keys of a later version are passed over.
    return true;
}

}  // namespace

std::string profilesPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The XDG rules want an absolute path, so a relative or empty value counts as unset.
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/vorlacue/copy-profiles";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/vorlacue/copy-profiles";
}

ProfilesRead readProfiles(const std::string& path) {
    ProfilesRead read;
    ByteBuffer bytes;
    struct stat info {};
    // A missing file just means that nothing has been kept yet: ok, with no profiles. Other errors
    // are left to the reading below, which gives the reason.
    if (fileStatus(FilePath::fromBytes(path), info) == ENOENT) {
        return read;
    }
    if (!readWholeFile(FilePath::fromBytes(path), bytes, read.reason)) {
        read.ok = false;
        return read;
    }
    const std::string_view text = bytes.view();
    // Counts every line, blank ones and comments too, so the message gives the number an editor
    // shows.
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            // The last line may lack its line break; start then passes the end of the text and the
            // loop stops.
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // More than two characters, so "[]" is no heading; having no '=' either, it is refused
        // below.
        if (line.front() == '[' && line.back() == ']' && line.size() > 2) {
            // A profile starts with its defaults, and the lines after the heading change the last
            // one in the vector. A key that is not given keeps its default.
            read.profiles.push_back(CopyProfile{});
            read.profiles.back().name = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        // The first '=' divides the line, so a value may hold further ones, as a prefix might.
        const std::size_t equals = line.find('=');
        if (read.profiles.empty() || equals == std::string_view::npos ||
            !setKey(read.profiles.back(), line.substr(0, equals), line.substr(equals + 1))) {
            // One bad line, or a setting before the first heading, gives up the whole file; the
            // profiles read so far are cleared, so a part is not taken for the whole.
            read.ok = false;
            read.reason = "Line " + std::to_string(number) + " is not a profile's setting";
            read.profiles.clear();
            return read;
        }
    }
    return read;
}

bool writeProfiles(const std::string& path, const std::vector<CopyProfile>& profiles,
                   std::string& reason) {
    // The form readProfiles takes: a comment, then for each profile a heading and all six
    // settings, so a later change of the defaults does not alter a saved profile.
    std::string text = "# Copy to Folder's profiles, kept by name.\n";
    for (const CopyProfile& profile : profiles) {
        // A line break in a name or a value would start another setting.
        const auto line = [](std::string value) {
            std::replace(value.begin(), value.end(), '\n', ' ');
            std::replace(value.begin(), value.end(), '\r', ' ');
            return value;
        };
        text += "[" + line(profile.name) + "]\n";
        text += "format=" + profile.format + "\n";
        text += "playlist-folder=" + line(encodeText(profile.playlistFolder)) + "\n";
        text += std::string("separator=") + (profile.separator == u'\\' ? "\\" : "/") + "\n";
        text += "line-end=" + lineEndName(profile.lineEnd) + "\n";
        text += "encoding=" + encodingName(profile.encoding) + "\n";
        text += "prefix=" + line(encodeText(profile.prefix)) + "\n";
    }
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    // The first save may find no settings folder, so missing ones are made.
    ResolvedPath made = openFolderSafely(FilePath::fromBytes(folder), MissingFolders::Make);
    if (!made) {
        reason = made.reason;
        return false;
    }
    return replaceFileIn(
        made, FilePath::fromBytes(path.substr(path.rfind('/') + 1)),
        [&text](const FileWriter& write) { return write(text); }, reason);
}

}  // namespace vorlacue::document
