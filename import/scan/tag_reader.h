// Titles and durations from the tags of audio files, read on threads and kept between runs in
// a cache of the user's own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorlacue {

// What a file's tags say. Empty texts where a tag is missing or empty; durationMs is -1 where
// the length is not known (not an audio file TagLib reads, or one it cannot open).
struct FileTags {
    std::u16string artist;
    std::u16string title;
    std::u16string album;
    std::int64_t durationMs = -1;

    bool operator==(const FileTags&) const = default;
};

// The tags of the file at path (bytes of its name), read without the cache. A file that is
// missing, unreadable or of no kind TagLib knows gives empty tags and no duration.
FileTags readFileTags(const std::string& path);

// The template a title is made from when none is set.
inline constexpr std::u16string_view kDefaultTitleTemplate = u"%artist% \u2013 %title%";

// A title from template, whose %artist%, %title% and %album% stand for those tags. A field
// whose tag is empty goes, together with the text that joins it to its neighbour, so
// "%artist% – %title%" without an artist is the title alone; an empty %title% is the file's
// name (fileName), and so is a template that gives nothing. "%%" is one '%'. TABs become
// spaces, as in every title.
std::u16string titleFromTemplate(std::u16string_view templ, const FileTags& tags,
                                 std::u16string_view fileName);

// The tags of files already read, by path, size and modification time: a file changed since
// is read again. Kept in the user's cache folder (XDG_CACHE_HOME, else ~/.cache) in a folder
// of the user's own (0700) and a file only the user may read (0600), never through a link
// another user planted. A cache file that is damaged, cut short or of another layout is taken
// as empty; nothing of it is trusted beyond its checks.
class TagCache {
public:
    // The cache in the user's cache folder.
    TagCache();
    // The cache in folder (made, for the user alone, if missing): for a second cache beside
    // the user's.
    explicit TagCache(std::string folder);
    ~TagCache();
    TagCache(const TagCache&) = delete;
    TagCache& operator=(const TagCache&) = delete;

    // Reads the cache file; false with reason when the folder is refused (a missing or damaged
    // file is no failure: the cache just starts empty).
    bool load(std::string& reason);
    // Writes it through a file that replaces the old one once complete.
    bool save(std::string& reason);

    std::size_t size() const { return m_entries.size(); }
    const std::string& folder() const { return m_folder; }

    // The tags of each path, from the cache where the file's size and time match, else read
    // on up to threads threads (0: one per processor) and kept. Paths are bytes. hits, when
    // given, counts those the cache answered.
    std::vector<FileTags> tagsOf(const std::vector<std::string>& paths, unsigned threads = 0,
                                 std::size_t* hits = nullptr);

private:
    struct Entry {
        std::uint64_t size = 0;
        std::int64_t mtimeNs = 0;
        FileTags tags;
    };
    std::string m_folder;
    std::unordered_map<std::string, Entry> m_entries;
    bool m_changed = false;
};

}  // namespace vorlacue
