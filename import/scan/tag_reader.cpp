/*
 * Reads artist, title, album and length from audio files through TagLib, makes playlist titles
 * from them, and keeps what was read on disk so that unchanged files need not be parsed again. The
 * usual order is load, tagsOf, save: load replaces the map in memory, tagsOf answers from it or
 * reads the file and adds the result, and save writes the map back if anything joined it. load and
 * save share one folder check and one binary layout, so a change to the fields of one must be made
 * in the other. A missing or damaged cache file counts as an empty cache, while an unusable folder
 * is a failure with a reason.
 */
#include "import/scan/tag_reader.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "base/text/text_codec.h"
#include "base/threads/work_split.h"
#include "playlist/entry.h"
#include "sys/file_io.h"
#include "sys/file_path.h"
#include "sys/safe_path.h"

namespace vorlacue {

namespace {

constexpr char kCacheName[] = "tags";
constexpr char kMagic[] = "VORLACUE-TAGS 1\n";
// The terminating NUL is left out, so the file starts with these 16 characters and the count
// follows at once.
constexpr std::size_t kMagicSize = sizeof kMagic - 1;
// Far beyond any real cache; a bigger file is taken as damaged rather than read into memory.
constexpr std::size_t kMostCacheBytes = std::size_t{512} << 20;

std::string errorText(int error) {
    return std::generic_category().message(error);
}

// The tag comes out of TagLib as UTF-8 and loses spaces, TABs and NULs at both ends. A tag of
// nothing but those becomes empty, which titleFromTemplate treats as a field without a value.
std::u16string tagText(const TagLib::String& text) {
    std::u16string out = decodeText(text.to8Bit(true));
    const auto notSpace = [](char16_t c) { return c != u' ' && c != u'\t' && c != u'\0'; };
    std::size_t first = 0;
    while (first < out.size() && !notSpace(out[first])) {
        ++first;
    }
    std::size_t last = out.size();
    while (last > first && !notSpace(out[last - 1])) {
        --last;
    }
    return out.substr(first, last - first);
}

// An empty result means no absolute path was found in the environment or the password database;
// openCacheFolder turns it into a failure.
std::string cacheFolderPath() {
    // A relative value is no value: the folder would move with the current one.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
        return std::string(cache) + "/vorlacue";
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') {
        return {};
    }
    return std::string(home) + "/.cache/vorlacue";
}

// The folder, made for the user alone where missing, and refused where someone else owns it
// or may enter it: the cache tells what music the user has.
Descriptor openCacheFolder(const std::string& path, std::string& reason) {
    if (path.empty()) {
        reason = "There is no home folder to keep it in";
        return {};
    }
    ResolvedPath reached = openFolderSafely(FilePath::fromBytes(path), MissingFolders::Make);
    if (!reached) {
        reason = reached.reason;
        return {};
    }
    // The checks look at the open descriptor, not at the path again, so they hold for the very
    // folder in which the callers then open, rename and remove files.
    struct stat st {};
    if (::fstat(reached.folder.get(), &st) != 0) {
        reason = errorText(errno);
        return {};
    }
    if (st.st_uid != ::geteuid()) {
        reason = "It belongs to another user";
        return {};
    }
    // Any permission bit for group or others is enough to refuse: 0750 leaves 050 and fails, 0700
    // leaves 0 and passes.
    if ((st.st_mode & 077) != 0) {
        reason = "Other users may enter it; only its owner should (chmod 700 makes it so)";
        return {};
    }
    // An O_PATH descriptor marks a place in the file tree without having opened the folder for
    // reading, so it is reported as permission denied.
    if ((::fcntl(reached.folder.get(), F_GETFL) & O_PATH) != 0) {
        reason = errorText(EACCES);
        return {};
    }
    return std::move(reached.folder);
}

// The layout is little-endian whatever the machine, so a home folder shared between machines
// reads the same.
void putNumber(std::string& out, std::uint64_t value, int bytes) {
    // The lowest byte goes first: 300 in four bytes becomes 2C 01 00 00. Reader::number puts the
    // bytes together in the same order.
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    }
}

void putText(std::string& out, std::string_view text) {
    // The length counts bytes, not characters, and stands before the text, so a path may hold any
    // byte without needing an end mark.
    putNumber(out, text.size(), 4);
    out.append(text);
}

// 64-bit FNV-1a, to notice a cache file that was damaged or cut short. The cast to unsigned char
// keeps bytes from 0x80 up from being sign-extended, so the sum is the same whether char is signed
// or not.
std::uint64_t checksum(std::string_view bytes) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    }
    return hash;
}

// Walks over bytes it does not own, which must outlive it. m_at never passes the end, so the
// subtractions that give the bytes left cannot wrap below zero.
class Reader {
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}
    bool number(std::uint64_t& value, int bytes) {
        if (m_bytes.size() - m_at < static_cast<std::size_t>(bytes)) {
            return false;
        }
        value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= std::uint64_t{static_cast<unsigned char>(m_bytes[m_at + i])} << (8 * i);
        }
        m_at += static_cast<std::size_t>(bytes);
        return true;
    }
    bool text(std::string& out) {
        std::uint64_t size = 0;
        // The length is checked against the bytes left before anything is copied, so a wrong one
        // ends the load instead of asking for a huge string. On failure the position may already
        // be past the length, so the caller has to give up.
        if (!number(size, 4) || m_bytes.size() - m_at < size) {
            return false;
        }
        out.assign(m_bytes.substr(m_at, size));
        m_at += size;
        return true;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
};

// write may take fewer bytes than offered, so the rest is offered again; a call interrupted by a
// signal is simply repeated.
bool writeAll(int fd, std::string_view bytes, std::string& reason) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            reason = errorText(errno);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string unpredictableName() {
    return ".tags-" + unpredictableLetters(12);
}

}  // namespace

// Runs on several threads at once from tagsOf, so it keeps no state outside its own variables. A
// file TagLib cannot open gives the default FileTags, and a length of zero or less is stored as
// -1.
FileTags readFileTags(const std::string& path) {
    FileTags tags;
    TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Average);
    if (file.isNull()) {
        return tags;
    }
    if (const TagLib::Tag* tag = file.tag(); tag != nullptr) {
        tags.artist = tagText(tag->artist());
        tags.title = tagText(tag->title());
        tags.album = tagText(tag->album());
    }
    if (const TagLib::AudioProperties* audio = file.audioProperties(); audio != nullptr) {
        const int length = audio->lengthInMilliseconds();
        tags.durationMs = length > 0 ? length : -1;
    }
    return tags;
}

std::u16string titleFromTemplate(std::u16string_view templ, const FileTags& tags,
                                 std::u16string_view fileName) {
    // The template as text, field, text, field, ..., text.
    std::vector<std::u16string> texts(1);
    // texts always holds one more item than values: "%artist% - %title%" gives the texts "", " - "
    // and "", with the two values between them. The values are views into tags and fileName.
    std::vector<std::u16string_view> values;
    for (std::size_t at = 0; at < templ.size();) {
        // A '%' without a partner is plain text. The next '%' always closes, so "100% %title%"
        // pairs the first two signs and contains no field, while "100%% %title%" gives "100% " and
        // then the title.
        const std::size_t end = templ[at] == u'%' ? templ.find(u'%', at + 1) : templ.npos;
        if (end == templ.npos) {
            texts.back().push_back(templ[at++]);
            continue;
        }
        const std::u16string_view name = templ.substr(at + 1, end - at - 1);
        const std::u16string* value = name == u"artist"  ? &tags.artist
                                      : name == u"title" ? &tags.title
                                      : name == u"album" ? &tags.album
                                                         : nullptr;
        if (value != nullptr) {
            // The addresses are compared to tell which field this is. The file name stands in for
            // a missing title alone; an empty artist or album stays empty and is dropped below.
            values.push_back(value->empty() && value == &tags.title ? fileName
                                                                    : std::u16string_view(*value));
            texts.emplace_back();
        } else if (name.empty()) {
            texts.back().push_back(u'%');
        } else {
            // Not a field: kept as written, so a typo shows in the titles.
            texts.back().append(templ.substr(at, end - at + 1));
        }
        at = end + 1;
    }
    std::u16string out = texts.front();
    // values.size() is no valid index and means that no value has been written yet.
    std::size_t previous = values.size();
    for (std::size_t i = 0; i < values.size(); ++i) {
        // An empty field takes the text after it along. With "%artist% - %album% - %title%" and no
        // album, the title is joined by the text that followed the artist, giving "A - T" rather
        // than "A -  - T".
        if (values[i].empty()) {
            continue;
        }
        // Between two fields with values stands the text that followed the first of them.
        if (previous != values.size()) {
            out.append(texts[previous + 1]);
        }
        out.append(values[i]);
        previous = i;
    }
    // Without a single value, as with an empty template or one that has no fields, the file name
    // is the whole title and the template's own text is dropped.
    if (previous == values.size()) {
        out.assign(fileName);
    } else {
        out.append(texts.back());
    }
    // A TAB ends the title within a playlist entry, so one inside a tag or the template must not
    // reach it.
    untabTitle(out.data(), out.data() + out.size());
    return out;
}

TagCache::TagCache() : m_folder(cacheFolderPath()) {}

TagCache::TagCache(std::string folder) : m_folder(std::move(folder)) {}

TagCache::~TagCache() = default;

// False means the folder cannot be used. A cache file that is missing, foreign, too big or damaged
// gives true and an empty map, and the files are then read anew.
bool TagCache::load(std::string& reason) {
    m_entries.clear();
    const Descriptor folder = openCacheFolder(m_folder, reason);
    if (!folder.valid()) {
        return false;
    }
    const Descriptor file(::openat(folder.get(), kCacheName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || static_cast<std::uint64_t>(st.st_size) > kMostCacheBytes) {
        return true;
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes before the expected size means the file shrank after fstat, so it is treated
        // as damaged.
        if (n <= 0) {
            return true;
        }
        got += static_cast<std::size_t>(n);
    }
    // The 16 bytes are the least that can follow the magic: an 8-byte count and an 8-byte
    // checksum.
    if (bytes.size() < kMagicSize + 16 || bytes.compare(0, kMagicSize, kMagic) != 0) {
        return true;
    }
    // The body is what the checksum covers, the count and the entries. In a file of 40 bytes it is
    // bytes 16 to 31, with the checksum in 32 to 39.
    const std::string_view body =
        std::string_view(bytes).substr(kMagicSize, bytes.size() - kMagicSize - 8);
    std::uint64_t sum = 0;
    Reader tail(std::string_view(bytes).substr(bytes.size() - 8));
    if (!tail.number(sum, 8) || sum != checksum(body)) {
        return true;
    }
    Reader in(body);
    std::uint64_t count = 0;
    if (!in.number(count, 8)) {
        return true;
    }
    // Entries gather here and reach m_entries only once the whole body has been read, so a failure
    // halfway leaves no partial cache.
    std::unordered_map<std::string, Entry> entries;
    std::string path;
    std::string artist;
    std::string title;
    std::string album;
    for (std::uint64_t i = 0; i < count; ++i) {
        Entry entry;
        std::uint64_t mtime = 0;
        std::uint64_t duration = 0;
        if (!in.text(path) || !in.number(entry.size, 8) || !in.number(mtime, 8) ||
            !in.number(duration, 8) || !in.text(artist) || !in.text(title) || !in.text(album)) {
            return true;
        }
        entry.mtimeNs = static_cast<std::int64_t>(mtime);
        // A length of -1 was written as 64 set bits, and the cast brings it back as -1.
        entry.tags.durationMs = static_cast<std::int64_t>(duration);
        entry.tags.artist = decodeText(artist);
        entry.tags.title = decodeText(title);
        entry.tags.album = decodeText(album);
        entries.insert_or_assign(path, std::move(entry));
    }
    // A count that is too high runs out of bytes in the loop; one that is too low leaves bytes
    // over and is caught here.
    if (in.atEnd()) {
        m_entries = std::move(entries);
    }
    m_changed = false;
    return true;
}

bool TagCache::save(std::string& reason) {
    if (!m_changed) {
        return true;
    }
    const Descriptor folder = openCacheFolder(m_folder, reason);
    if (!folder.valid()) {
        return false;
    }
    std::string bytes(kMagic, kMagicSize);
    putNumber(bytes, m_entries.size(), 8);
    for (const auto& [path, entry] : m_entries) {
        putText(bytes, path);
        putNumber(bytes, entry.size, 8);
        putNumber(bytes, static_cast<std::uint64_t>(entry.mtimeNs), 8);
        putNumber(bytes, static_cast<std::uint64_t>(entry.tags.durationMs), 8);
        putText(bytes, encodeText(entry.tags.artist));
        putText(bytes, encodeText(entry.tags.title));
        putText(bytes, encodeText(entry.tags.album));
    }
    putNumber(bytes, checksum(std::string_view(bytes).substr(kMagicSize)), 8);

    std::string temporary;
    Descriptor file;
    // The new cache is written under another name and renamed at the end, so the old one stays
    // whole until then. O_EXCL refuses a name already in use, and only that case is tried again,
    // up to 100 times.
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        temporary = unpredictableName();
        file = Descriptor(::openat(folder.get(), temporary.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid() && errno != EEXIST) {
            break;
        }
    }
    if (!file.valid()) {
        reason = "Cannot create a file in " + m_folder + ": " + errorText(errno);
        return false;
    }
    bool written = writeAll(file.get(), bytes, reason);
    // The data must be on disk before the rename, or a crash could leave the cache's name on a
    // file whose contents were never stored.
    if (written && ::fsync(file.get()) != 0) {
        reason = errorText(errno);
        written = false;
    }
    if (written) {
        // Some file systems report a failed write only on closing, so this too decides whether the
        // old cache may be replaced.
        if (const int error = file.close(); error != 0) {
            reason = errorText(error);
            written = false;
        }
    }
    if (written && ::renameat(folder.get(), temporary.c_str(), folder.get(), kCacheName) != 0) {
        reason = errorText(errno);
        written = false;
    }
    // The half-made file is removed and m_changed stays true, so a later save tries again.
    if (!written) {
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return false;
    }
    m_changed = false;
    return true;
}

std::vector<FileTags> TagCache::tagsOf(const std::vector<std::string>& paths, unsigned threads,
                                       std::size_t* hits) {
    std::vector<FileTags> tags(paths.size());
    std::vector<Entry> read(paths.size());
    // A char for each path, not vector<bool>, which packs neighbours into one byte that several
    // threads would then write at once.
    std::vector<char> fresh(paths.size(), 0);
    WorkSplit split(threads == 0 ? threadsWorthUsing() : threads);
    // The map is only looked at while the threads run; what they read joins it after.
    split.run(paths.size(), [&](std::size_t i) {
        struct stat st {};
        // A file that cannot be examined keeps its default tags and is not put in the cache.
        if (::stat(paths[i].c_str(), &st) != 0) {
            return;
        }
        const auto size = static_cast<std::uint64_t>(st.st_size);
        const std::int64_t mtime =
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        // Size and modification time must both match exactly, down to the nanosecond; otherwise
        // the file is parsed again and its entry replaced.
        if (const auto found = m_entries.find(paths[i]); found != m_entries.end() &&
                                                         found->second.size == size &&
                                                         found->second.mtimeNs == mtime) {
            tags[i] = found->second.tags;
            return;
        }
        // These were taken before the tags are read. If the file changes meanwhile, the entry
        // carries the older time and the next run reads the file again.
        read[i].size = size;
        read[i].mtimeNs = mtime;
        read[i].tags = readFileTags(paths[i]);
        tags[i] = read[i].tags;
        fresh[i] = 1;
    });
    std::size_t answered = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (fresh[i] != 0) {
            // Back on the calling thread alone, the map may be changed. The entry can be moved
            // from, as its tags were already copied to the result.
            m_entries.insert_or_assign(paths[i], std::move(read[i]));
            m_changed = true;
        } else {
            ++answered;
        }
    }
    if (hits != nullptr) {
        *hits = answered;
    }
    return tags;
}

}  // namespace vorlacue
