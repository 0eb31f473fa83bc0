/*
 * Finds list entries whose file is gone among the files of scanned folders, in two passes over an
 * index. MovedFileIndex::add files each scanned path under its name, its folded name and, for
 * audio, its folded stem. findMovedFiles then runs MovedFileSearch in a fixed order: byRules
 * judges a missing entry by name and shared folders, learn turns sure matches into folder
 * mappings, settle sorts them once all are taught, and byMapping tries the folder they point to. A
 * mapped result replaces the first pass's unless both chose the same file. Names are compared
 * through foldName on both sides, so index keys and lookups must go on using the same folding. The
 * list itself is never changed: withPaths builds a new one.
 */
#include "document/moved_files.h"

#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>
#include <map>
#include <optional>

#include "base/text/text_codec.h"
#include "playlist/entry.h"
#include "playlist/formats/references.h"

namespace vorlacue::document {

namespace {

// Kept in lower case without a full stop, since isAudioExtension lowers the extension it is given
// and not these.
constexpr std::u16string_view kAudioExtensions[] = {
    u"flac", u"opus", u"mp3", u"m4a", u"ogg", u"oga", u"aac",  u"wav",
    u"wma",  u"aiff", u"aif", u"ape", u"wv",  u"mpc", u"alac", u"mp4",
};

// All four are views into the path handed to partsOf, so that text must outlive them.
struct NameParts {
    std::u16string_view folder;  // ending with '/', or empty
    std::u16string_view name;
    std::u16string_view stem;
    std::u16string_view extension;  // without its full stop
};

// "/m/A/01.Song.mp3" gives the folder "/m/A/", the stem "01.Song" and the extension "mp3". A path
// that ends with '/' gives an empty name, which the index skips.
NameParts partsOf(std::u16string_view path) {
    NameParts parts;
    const std::size_t slash = path.rfind(u'/');
    parts.folder =
        slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash + 1);
    parts.name = path.substr(parts.folder.size());
    const std::size_t dot = parts.name.rfind(u'.');
    // A full stop at the start belongs to the stem: ".flac" has no extension and so is not taken
    // for audio. foldedStem keeps the same rule, or stems would not meet in the index.
    if (dot == std::u16string_view::npos || dot == 0) {
        parts.stem = parts.name;
    } else {
        parts.stem = parts.name.substr(0, dot);
        parts.extension = parts.name.substr(dot + 1);
    }
    return parts;
}

// Ignores ASCII case: for "MP3", 'M' (77) becomes 'm' (109). An empty extension matches nothing,
// as no listed one has its length.
bool isAudioExtension(std::u16string_view extension) {
    return std::any_of(std::begin(kAudioExtensions), std::end(kAudioExtensions),
                       [extension](std::u16string_view audio) {
                           return audio.size() == extension.size() &&
                                  std::equal(audio.begin(), audio.end(), extension.begin(),
                                             [](char16_t a, char16_t e) {
                                                 return a == (e >= u'A' && e <= u'Z' ? e + 32 : e);
                                             });
                       });
}

// The stem of a folded name, whose full stop folding leaves where it was.
std::u16string_view foldedStem(std::u16string_view folded) {
    const std::size_t dot = folded.rfind(u'.');
    return dot == std::u16string_view::npos || dot == 0 ? folded : folded.substr(0, dot);
}

// Runs an ICU call that writes into a buffer and returns the length it needs. The text comes back
// unchanged if ICU fails, so a caller gets a usable name in either case.
template <class Apply>
std::u16string throughIcu(std::u16string_view text, const Apply& apply) {
    // Eight spare units let most short names that grow a little fit at the first try.
    std::u16string out(text.size() + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = apply(text, out.data(), static_cast<int32_t>(out.size()), status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU has returned the full length, so the second try has exactly enough room.
        // The status has to be reset first, because ICU functions do nothing when handed a failed
        // one. Having no room for a closing zero is a warning in ICU, not a failure.
        out.assign(static_cast<std::size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        length = apply(text, out.data(), static_cast<int32_t>(out.size()), status);
    }
    if (U_FAILURE(status)) {
        return std::u16string(text);
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// A folder's last name, and the folder above it ('/' at its end).
struct LastFolder {
    std::u16string_view name;
    std::u16string_view above;
};

// folder ends with '/'; empty when there is nothing above the root.
std::optional<LastFolder> lastFolder(std::u16string_view folder) {
    // The root "/" stops here with its one character. A relative "Music/" stops below for want of
    // a slash before the name, so the first folder of a relative path is never counted as shared.
    if (folder.size() < 2 || folder.back() != u'/') {
        return std::nullopt;
    }
    const std::u16string_view inner = folder.substr(0, folder.size() - 1);
    const std::size_t slash = inner.rfind(u'/');
    if (slash == std::u16string_view::npos) {
        return std::nullopt;
    }
    return LastFolder{inner.substr(slash + 1), folder.substr(0, slash + 1)};
}

bool sameFolderName(std::u16string_view a, std::u16string_view b) {
    if (a == b) {
        return true;
    }
    const auto ascii = [](std::u16string_view text) {
        return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
    };
    // Most names differ and are ASCII: compared as they stand, without a folded copy.
    if (ascii(a) && ascii(b)) {
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; };
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
    }
    // One non-ASCII side is enough to need the full folding: the Kelvin sign, for one, folds to a
    // plain "k".
    return foldName(a) == foldName(b);
}

// How many folders two folders share at their ends, and what lies above those.
struct SharedEnd {
    std::size_t folders = 0;
    std::u16string_view aboveA;
    std::u16string_view aboveB;
};

// Walks both folders from their ends while the names agree. "/old/Music/Album/" and
// "/new/Music/Album/" share 2 folders, leaving "/old/" and "/new/". The parts left over keep their
// spelling and are views into a and b; learn makes them into a mapping.
SharedEnd sharedEnd(std::u16string_view a, std::u16string_view b) {
    SharedEnd end{0, a, b};
    while (true) {
        const std::optional<LastFolder> la = lastFolder(end.aboveA);
        const std::optional<LastFolder> lb = lastFolder(end.aboveB);
        if (!la || !lb || !sameFolderName(la->name, lb->name)) {
            return end;
        }
        ++end.folders;
        end.aboveA = la->above;
        end.aboveB = lb->above;
    }
}

// How many folders two folded folders share at their ends.
std::size_t sharedFolders(std::u16string_view a, std::u16string_view b) {
    std::size_t shared = 0;
    while (true) {
        const std::optional<LastFolder> la = lastFolder(a);
        const std::optional<LastFolder> lb = lastFolder(b);
        // Plain comparison is enough, as both sides were folded beforehand. gather folds the
        // entry's folder once and then compares it with many files' folders.
        if (!la || !lb || la->name != lb->name) {
            return shared;
        }
        ++shared;
        a = la->above;
        b = lb->above;
    }
}

// Lower is better among candidates of equal standing.
int ruleRank(MatchRule rule) {
    // Rests on the order in which MatchRule is declared: moving an enumerator changes which
    // candidates come first, as well as the places in sureByRule.
    return static_cast<int>(rule);
}

}  // namespace

// Serves for single names and for whole folders alike, as slashes pass through unchanged. Two
// spellings of one name must give the same result here, because the results are used as map keys.
std::u16string foldName(std::u16string_view name) {
    // ASCII text is the same in every normalisation form, so lowering A to Z gives what the long
    // way below would give, without calling ICU.
    if (std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; })) {
        std::u16string folded(name);
        for (char16_t& c : folded) {
            if (c >= u'A' && c <= u'Z') {
                c = static_cast<char16_t>(c + 32);
            }
        }
        return folded;
    }
    // ICU counts in int32_t. Stopping at a quarter of its range leaves room for the text to grow
    // when decomposed.
    if (name.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 4)) {
        return std::u16string(name);
    }
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status)) {
        return std::u16string(name);
    }
    const auto normalizer = [](const UNormalizer2* form) {
        return [form](std::u16string_view text, char16_t* out, int32_t room, UErrorCode& status) {
            return unorm2_normalize(form, text.data(), static_cast<int32_t>(text.size()), out, room,
                                    &status);
        };
    };
    // Folding comes between the two, as a caseless match of canonical equivalents asks.
    const std::u16string decomposed = throughIcu(name, normalizer(nfd));
    // A composed "É" has become E with a combining acute by now, and folds to e with the acute.
    // The last step joins them to "é", the same result as for a name that was written decomposed.
    const std::u16string folded = throughIcu(
        decomposed, [](std::u16string_view text, char16_t* out, int32_t room, UErrorCode& status) {
            return u_strFoldCase(out, room, text.data(), static_cast<int32_t>(text.size()),
                                 U_FOLD_CASE_DEFAULT, &status);
        });
    return throughIcu(folded, normalizer(nfc));
}

std::string_view describeRule(MatchRule rule) {
    switch (rule) {
        case MatchRule::MappedFolder:
            return "same name in the moved folder";
        case MatchRule::TrailingFolders:
            return "same name under the same folders";
        case MatchRule::UniqueName:
            return "same name, found once";
        case MatchRule::FoldedName:
            return "same name, case or accents written differently";
        case MatchRule::OtherExtension:
            return "same name, another audio type";
    }
    return "";
}

// Errs towards not missing: a file counts as gone when its path cannot name one, or when the
// system says plainly that nothing is there.
bool isMissing(std::u16string_view path) {
    if (path.empty() || formats::isWebAddress(path)) {
        return false;
    }
    // A relative path names no file wherever the program runs; a unit is a byte at least,
    // so one longer than PATH_MAX names none either.
    if (path.front() != u'/' || path.size() > PATH_MAX) {
        return true;
    }
    struct stat info {};
    // stat follows links, so a link whose target is gone is missing too, while a folder at this
    // path counts as present.
    if (::stat(encodeText(path).c_str(), &info) == 0) {
        return false;
    }
    // A folder that may not be read, or a disk that does not answer, says nothing of the file.
    return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG;
}

// Each call is one scan. Rows are numbered on from the files already held, and the three name maps
// refer to files by those numbers, so m_files may only grow.
void MovedFileIndex::add(const EntryStore& scanned) {
    // Kept apart from m_scannedFolders until the end: if the scan returns to a folder after
    // listing a subfolder, the rest of its files must not look like a repeat.
    std::unordered_set<std::u16string> thisScan;
    std::u16string lastFolder;
    bool skipFolder = false;
    std::uint32_t folderNumber = 0;
    for (std::size_t i = 0; i < scanned.size(); ++i) {
        const std::u16string_view path = splitEntry(scanned.at(i)).path;
        const NameParts parts = partsOf(path);
        if (parts.name.empty()) {
            continue;
        }
        // A scan gives a folder's files together.
        if (lastFolder.empty() || parts.folder != lastFolder) {
            lastFolder.assign(parts.folder);
            skipFolder = m_scannedFolders.contains(lastFolder);
            thisScan.insert(lastFolder);
            // Folders that differ only in case or normalisation get one number. The size is read
            // before the insertion, so numbers run 0, 1, 2 and on, and each is the folder's
            // position in m_foldedFolders; the push below must happen exactly when a folder is
            // added.
            const auto [at, added] = m_folders.try_emplace(
                foldName(parts.folder), static_cast<std::uint32_t>(m_folders.size()));
            if (added) {
                m_foldedFolders.push_back(at->first);
            }
            folderNumber = at->second;
        }
        if (skipFolder) {
            continue;
        }
        const auto row = static_cast<std::uint32_t>(m_files.size());
        // The folder's length is also where the name begins, which folderOf uses to cut the folder
        // out of the path again.
        m_files.push_back({std::u16string(path), parts.folder.size(), folderNumber});
        m_byName[std::u16string(parts.name)].push_back(row);
        std::u16string folded = foldName(parts.name);
        // The stem is a view into folded, so this has to come before folded is moved into the next
        // map.
        if (isAudioExtension(parts.extension)) {
            m_byFoldedStem[std::u16string(foldedStem(folded))].push_back(row);
        }
        m_byFoldedName[std::move(folded)].push_back(row);
    }
    m_scannedFolders.merge(thisScan);
}

// Holds the index by reference and hands out references to its paths, so the index must outlive
// the search and stay unchanged during it. byRules and learn come first, then settle, then
// byMapping, which finds no mapping until settle has run.
class MovedFileSearch {
public:
    explicit MovedFileSearch(const MovedFileIndex& index) : m_index(index) {}

    struct Found {
        std::uint32_t file = 0;
        MatchRule rule = MatchRule::TrailingFolders;
        std::size_t folders = 0;  // trailing folders shared with the entry's
        bool inMappedFolder = false;
    };
    // With sure set, candidates stays empty. With neither, no file matched at all.
    struct Decision {
        std::optional<Found> sure;
        std::vector<Found> candidates;  // ranked, when nothing is sure
    };

    // Pass one: the rules alone.
    Decision byRules(std::u16string_view path) const {
        const NameParts parts = partsOf(path);
        std::vector<Found> found = gather(parts, std::nullopt);
        rank(found);
        Decision decision;
        if (found.empty()) {
            // Neither sure nor candidates: the entry ends up in notFound unless the second pass
            // offers something, and that draws on the same gathered names.
            return decision;
        }
        // Of the files sharing the most trailing folders with the entry, one of the exact
        // name, or else one of the name written otherwise, is sure.
        const std::size_t top = found.front().folders;
        // Gives the one match at the top that fits, or null for none and for two or more, since
        // two equally good files leave nothing to choose by.
        const auto alone = [&](auto matches) -> const Found* {
            const Found* one = nullptr;
            for (const Found& f : found) {
                if (f.folders == top && matches(f)) {
                    if (one != nullptr) {
                        return nullptr;
                    }
                    one = &f;
                }
            }
            return one;
        };
        const auto exact = [](const Found& f) {
            return f.rule == MatchRule::TrailingFolders || f.rule == MatchRule::UniqueName;
        };
        const bool exactAtTop = std::any_of(found.begin(), found.end(), [&](const Found& f) {
            return f.folders == top && exact(f);
        });
        const Found* sure = nullptr;
        // With a folder shared, an exact name at the top shuts out folded ones: two exact names
        // there leave the entry doubtful even if a single folded one stands beside them. Another
        // extension is never sure here.
        if (top >= 1) {
            sure = exactAtTop
                       ? alone(exact)
                       : alone([](const Found& f) { return f.rule == MatchRule::FoldedName; });
        } else if (found.size() == 1 && found.front().rule != MatchRule::OtherExtension) {
            sure = &found.front();
        }
        if (sure != nullptr) {
            decision.sure = *sure;
            // The name is unique in the index, but the shared folder is the stronger ground, so
            // that is what gets reported.
            if (sure->rule == MatchRule::UniqueName && top >= 1) {
                decision.sure->rule = MatchRule::TrailingFolders;
            }
            return decision;
        }
        decision.candidates = std::move(found);
        return decision;
    }

    // Pass two: in the folder a mapping names first, where there is one.
    std::optional<Decision> byMapping(std::u16string_view path) const {
        const NameParts parts = partsOf(path);
        const std::optional<std::uint32_t> folder = mappedFolder(parts.folder);
        if (!folder) {
            return std::nullopt;
        }
        Decision decision;
        if (const std::optional<std::uint32_t> file = aloneInFolder(parts, *folder)) {
            decision.sure = Found{*file, MatchRule::MappedFolder,
                                  sharedEnd(parts.folder, folderOf(*file)).folders, true};
            const NameParts found = partsOf(pathOf(*file));
            // The file may have been found by its folded name or by its stem. The rule then says
            // so, while the flag set above still records that a mapping led there.
            if (found.name != parts.name) {
                decision.sure->rule = foldName(found.name) == foldName(parts.name)
                                          ? MatchRule::FoldedName
                                          : MatchRule::OtherExtension;
            }
            return decision;
        }
        // Reached when the mapped folder holds no match, or several of the same kind. Matches from
        // elsewhere are gathered too, with those in the folder ranked first.
        std::vector<Found> found = gather(parts, folder);
        rank(found);
        std::size_t inFolder = 0;
        for (const Found& f : found) {
            inFolder += f.inMappedFolder ? 1 : 0;
        }
        if (inFolder >= 1) {
            const Found& best = found.front();
            const bool alone = inFolder == 1 || found[1].rule != best.rule;
            if (alone) {
                decision.sure = best;
                if (best.rule == MatchRule::TrailingFolders || best.rule == MatchRule::UniqueName) {
                    decision.sure->rule = MatchRule::MappedFolder;
                }
                return decision;
            }
        }
        // A file the first pass was sure of outside the mapped folder is among these, and is now
        // just a candidate.
        decision.candidates = std::move(found);
        return decision;
    }

    // For "/old/Music/A/x.mp3" found at "/new/Music/A/x.mp3" this adds one match to "/old/"
    // becoming "/new/". Where the parts above are equal no folder moved, and an empty part names
    // no folder to map.
    void learn(std::u16string_view from, std::u16string_view to) {
        const SharedEnd end = sharedEnd(partsOf(from).folder, partsOf(to).folder);
        if (end.aboveA == end.aboveB || end.aboveA.empty() || end.aboveB.empty()) {
            return;
        }
        ++m_learned[std::u16string(end.aboveA)][std::u16string(end.aboveB)];
    }

    // The mappings by their old folder, most matches first.
    void settle() {
        for (auto& [from, targets] : m_learned) {
            std::vector<std::pair<std::u16string, std::size_t>>& sorted = m_mappings[from];
            sorted.assign(targets.begin(), targets.end());
            // The targets come out of an ordered map and the sort is stable, so those with equal
            // counts stay in path order and repeated runs give the same result.
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const auto& a, const auto& b) { return a.second > b.second; });
        }
    }

    std::vector<FolderMapping> mappings() const {
        std::vector<FolderMapping> all;
        for (const auto& [from, targets] : m_learned) {
            for (const auto& [to, matches] : targets) {
                all.push_back({from, to, matches});
            }
        }
        std::stable_sort(
            all.begin(), all.end(),
            [](const FolderMapping& a, const FolderMapping& b) { return a.matches > b.matches; });
        return all;
    }

    const std::u16string& pathOf(std::uint32_t file) const { return m_index.m_files[file].path; }

private:
    std::u16string_view folderOf(std::uint32_t file) const {
        const MovedFileIndex::File& f = m_index.m_files[file];
        return std::u16string_view(f.path).substr(0, f.nameAt);
    }

    // The one file in folder of the entry's name, or else of its name written otherwise, or
    // else of its stem with another audio extension; none where there are several of the
    // first kind found. Most entries are found so, with no need to rank the files of their
    // name elsewhere.
    std::optional<std::uint32_t> aloneInFolder(const NameParts& parts, std::uint32_t folder) const {
        const std::u16string folded = foldName(parts.name);
        const MovedFileIndex::Rows* lists[] = {
            rowsOf(m_index.m_byName, std::u16string(parts.name)),
            rowsOf(m_index.m_byFoldedName, folded),
            isAudioExtension(parts.extension)
                ? rowsOf(m_index.m_byFoldedStem, std::u16string(foldedStem(folded)))
                : nullptr,
        };
        for (const MovedFileIndex::Rows* rows : lists) {
            if (rows == nullptr) {
                continue;
            }
            std::optional<std::uint32_t> one;
            for (const std::uint32_t file : *rows) {
                // Folder numbers stand for folded folders, so "A/" and "a/" count as one here and
                // can hold two files of the same exact name.
                if (m_index.m_files[file].folder == folder) {
                    if (one) {
                        return std::nullopt;
                    }
                    one = file;
                }
            }
            if (one) {
                return one;
            }
        }
        return std::nullopt;
    }

    static const MovedFileIndex::Rows* rowsOf(
        const std::unordered_map<std::u16string, MovedFileIndex::Rows>& map,
        const std::u16string& key) {
        const auto at = map.find(key);
        return at == map.end() ? nullptr : &at->second;
    }

    // Every file the rules would offer, with how it matched. A file is offered once, by the
    // best rule it meets.
    std::vector<Found> gather(const NameParts& parts, std::optional<std::uint32_t> mapped) const {
        std::vector<Found> found;
        const auto offer = [&](const MovedFileIndex::Rows* rows, MatchRule rule) {
            if (rows != nullptr) {
                for (const std::uint32_t file : *rows) {
                    found.push_back({file, rule, 0, false});
                }
            }
        };
        const MovedFileIndex::Rows* exact = rowsOf(m_index.m_byName, std::u16string(parts.name));
        // Uniqueness is counted over the whole index, not over the mapped folder. An exact name
        // that several files have is marked TrailingFolders even before shared folders are
        // counted.
        offer(exact, exact != nullptr && exact->size() == 1 ? MatchRule::UniqueName
                                                            : MatchRule::TrailingFolders);
        const std::u16string folded = foldName(parts.name);
        offer(rowsOf(m_index.m_byFoldedName, folded), MatchRule::FoldedName);
        if (isAudioExtension(parts.extension)) {
            offer(rowsOf(m_index.m_byFoldedStem, std::u16string(foldedStem(folded))),
                  MatchRule::OtherExtension);
        }
        // Each file once, by the first rule that offered it.
        std::stable_sort(found.begin(), found.end(),
                         [](const Found& a, const Found& b) { return a.file < b.file; });
        found.erase(std::unique(found.begin(), found.end(),
                                [](const Found& a, const Found& b) { return a.file == b.file; }),
                    found.end());
        const std::u16string folder = foldName(parts.folder);
        for (Found& f : found) {
            f.folders =
                sharedFolders(folder, m_index.m_foldedFolders[m_index.m_files[f.file].folder]);
            f.inMappedFolder = mapped && m_index.m_files[f.file].folder == *mapped;
        }
        return found;
    }

    // byRules and byMapping read the best match from the front, so this must run before they do.
    // In the first pass no file is marked as mapped, and the number of shared folders decides
    // first. The path comes last, so the order does not depend on the scan's.
    void rank(std::vector<Found>& found) const {
        std::stable_sort(found.begin(), found.end(), [this](const Found& a, const Found& b) {
            if (a.inMappedFolder != b.inMappedFolder) {
                return a.inMappedFolder;
            }
            if (a.folders != b.folders) {
                return a.folders > b.folders;
            }
            if (ruleRank(a.rule) != ruleRank(b.rule)) {
                return ruleRank(a.rule) < ruleRank(b.rule);
            }
            return pathOf(a.file) < pathOf(b.file);
        });
    }

    // The folder a learned mapping moves folder to, if it holds any file. The mapping most
    // matches taught comes first, the longer old folder where two taught as many: a match
    // that only shared an album's name (a "Greatest Hits" of another artist) teaches one
    // mapping, the whole library's move teaches many.
    std::optional<std::uint32_t> mappedFolder(std::u16string_view folder) const {
        if (m_mappings.empty()) {
            return std::nullopt;
        }
        struct Applicable {
            std::size_t matches;
            std::size_t fromLength;
            const std::u16string* to;
        };
        std::vector<Applicable> applicable;
        // Tries the folder and each one above it. For "/old/Music/Album/" end is 17, 11, 5 and 1,
        // the last being the root.
        for (std::size_t end = folder.size(); end > 0; end = folder.rfind(u'/', end - 2) + 1) {
            const auto at = m_mappings.find(std::u16string(folder.substr(0, end)));
            if (at != m_mappings.end()) {
                for (const auto& [to, matches] : at->second) {
                    applicable.push_back({matches, end, &to});
                }
            }
            // At 1, end - 2 would wrap round to the largest value, rfind would find the closing
            // slash again, and the loop would never finish.
            if (end == 1) {
                break;
            }
        }
        std::stable_sort(
            applicable.begin(), applicable.end(), [](const Applicable& a, const Applicable& b) {
                return a.matches != b.matches ? a.matches > b.matches : a.fromLength > b.fromLength;
            });
        // With "/old/" mapped to "/new/", "/old/Music/Album/" loses its first 5 characters and
        // becomes "/new/Music/Album/". It is folded for the lookup, as the keys of m_folders are.
        // A mapping that leads to no indexed folder gives way to the next.
        for (const Applicable& mapping : applicable) {
            const auto place = m_index.m_folders.find(
                foldName(*mapping.to + std::u16string(folder.substr(mapping.fromLength))));
            if (place != m_index.m_folders.end()) {
                return place->second;
            }
        }
        return std::nullopt;
    }

    const MovedFileIndex& m_index;
    // Old folder, then new folder, then the number of matches that taught the pair. Both levels
    // are ordered, which settles ties in settle and mappings.
    std::map<std::u16string, std::map<std::u16string, std::size_t>> m_learned;
    std::unordered_map<std::u16string, std::vector<std::pair<std::u16string, std::size_t>>>
        m_mappings;
};

// Each missing entry ends in exactly one of sure, doubtful and notFound, so their sizes add up to
// search.missing.
MovedSearch findMovedFiles(const EntryStore& entries, const MovedFileIndex& index) {
    MovedSearch search;
    MovedFileSearch finder(index);
    struct Missing {
        std::size_t row;
        MovedFileSearch::Decision decision;
    };
    std::vector<Missing> missing;
    for (std::size_t row = 0; row < entries.size(); ++row) {
        const std::u16string_view path = splitEntry(entries.at(row)).path;
        if (!isMissing(path)) {
            continue;
        }
        missing.push_back({row, finder.byRules(path)});
        const MovedFileSearch::Decision& decision = missing.back().decision;
        // A match that shares a folder with the entry shows how the folders above moved; a
        // name found alone elsewhere shows nothing of the kind.
        if (decision.sure && decision.sure->folders >= 1) {
            finder.learn(path, finder.pathOf(decision.sure->file));
        }
    }
    search.missing = missing.size();
    // Mappings are used only after every missing entry has been through the first pass, so the
    // result for an early row can rest on what a later one taught.
    finder.settle();
    search.mappings = finder.mappings();
    for (Missing& m : missing) {
        const std::u16string_view path = splitEntry(entries.at(m.row)).path;
        if (std::optional<MovedFileSearch::Decision> mapped = finder.byMapping(path)) {
            // Where the mapping only confirms what the rules found, the rule is what found it.
            const bool agrees =
                m.decision.sure && mapped->sure && mapped->sure->file == m.decision.sure->file;
            // The first rule is kept and only the flag is set, so such an entry counts under
            // TrailingFolders, say, in sureByRule and in sureMapped as well.
            if (agrees) {
                m.decision.sure->inMappedFolder = true;
            } else {
                // Also replaces a sure match with mere candidates when the mapped folder exists
                // but lacks the file.
                m.decision = std::move(*mapped);
            }
        }
        const MovedFileSearch::Decision& decision = m.decision;
        if (decision.sure) {
            const MovedFileSearch::Found& f = *decision.sure;
            search.sure.push_back({m.row, finder.pathOf(f.file), f.rule, f.inMappedFolder});
            ++search.sureByRule[static_cast<std::size_t>(f.rule)];
            search.sureMapped += f.inMappedFolder ? 1 : 0;
        } else if (!decision.candidates.empty()) {
            DoubtfulEntry doubtful{m.row, {}};
            for (const MovedFileSearch::Found& f : decision.candidates) {
                // The list is ranked, so the cut drops the weakest candidates.
                if (doubtful.candidates.size() == kMostCandidates) {
                    break;
                }
                doubtful.candidates.push_back({finder.pathOf(f.file), f.rule, f.folders});
            }
            search.doubtful.push_back(std::move(doubtful));
        } else {
            search.notFound.push_back(m.row);
        }
    }
    return search;
}

// The new list has as many rows as the old one, so row numbers held elsewhere still fit it.
EntryStore withPaths(const EntryStore& entries, std::span<const Relink> relinks) {
    std::vector<const std::u16string*> byRow(entries.size(), nullptr);
    for (const Relink& relink : relinks) {
        // A relink whose row lies past the end is ignored, and of two for the same row the later
        // one wins. The pointers refer into relinks, which has to stay in place until the loop
        // below is done.
        if (relink.row < byRow.size()) {
            byRow[relink.row] = &relink.path;
        }
    }
    EntryStore changed;
    for (std::size_t row = 0; row < entries.size(); ++row) {
        if (byRow[row] == nullptr) {
            changed.push_back(entries.at(row));
        } else {
            changed.push_back(makeEntry(splitEntry(entries.at(row)).title, *byRow[row]));
        }
    }
    return changed;
}

}  // namespace vorlacue::document
