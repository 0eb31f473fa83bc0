// Find Moved Files: entries whose file is gone from its path, found again among the files of
// folders the user names. Below the window: it gives back what it found and changes nothing;
// the window applies the sure matches as one step and asks about the doubtful ones.
//
// A missing entry's name is looked for in this order: the same name under the same trailing
// folders, the same name where no other file has it, the name regardless of case and of
// Unicode normalisation (a Mac writes names decomposed), and last the same stem with another
// audio extension. The sure matches of the first pass teach folder mappings (the part of the
// old path before the folders both paths share, and what stands in its place now), and a
// second pass tries the mapped folder first: there a name found regardless of case, or the
// same stem with another audio extension, is sure as well, and a match elsewhere is only
// offered, since the entry's own album is there without it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "playlist/entry_store.h"

namespace vorlacue::document {

// How an entry's file was found again.
enum class MatchRule : std::uint8_t {
    MappedFolder,     // the same name where a learned folder mapping puts it
    TrailingFolders,  // the same name under the same trailing folders
    UniqueName,       // the same name, which no other file has
    FoldedName,       // the same name regardless of case and normalisation
    OtherExtension,   // the same stem with another audio extension
};
inline constexpr std::size_t kMatchRules = 5;
// A few words for a person: "same name under the same folders".
std::string_view describeRule(MatchRule rule);

// The files of the searched folders, by name.
class MovedFileIndex {
public:
    // Takes the paths of the entries a folder scan found (title, TAB, path).
    void add(const EntryStore& scanned);
    std::size_t size() const { return m_files.size(); }

private:
    friend class MovedFileSearch;
    struct File {
        std::u16string path;
        std::size_t nameAt = 0;
        // Its folder's place in m_folders.
        std::uint32_t folder = 0;
    };
    using Rows = std::vector<std::uint32_t>;
    std::vector<File> m_files;
    std::unordered_map<std::u16string, Rows> m_byName;
    std::unordered_map<std::u16string, Rows> m_byFoldedName;
    // Audio files only, by their folded stem.
    std::unordered_map<std::u16string, Rows> m_byFoldedStem;
    // Every folder holding a file, folded, ending with '/', and its number.
    std::unordered_map<std::u16string, std::uint32_t> m_folders;
    // The same folded folders by their number.
    std::vector<std::u16string> m_foldedFolders;
    // The folders as earlier scans gave them: a folder searched twice (a folder named inside
    // another one named) adds its files once.
    std::unordered_set<std::u16string> m_scannedFolders;
};

struct Relink {
    std::size_t row = 0;
    std::u16string path;
    MatchRule rule = MatchRule::MappedFolder;
    // Found in the folder a learned mapping named.
    bool mapped = false;
};

struct Candidate {
    std::u16string path;
    MatchRule rule = MatchRule::TrailingFolders;
    // Folders at the end of its folder that the entry's has too.
    std::size_t sharedFolders = 0;
};

// An entry with candidates, none of them sure: best first.
struct DoubtfulEntry {
    std::size_t row = 0;
    std::vector<Candidate> candidates;
};

struct FolderMapping {
    std::u16string from;  // ending with '/'
    std::u16string to;    // ending with '/'
    std::size_t matches = 0;
};

struct MovedSearch {
    // Entries whose path names a local file that is not there.
    std::size_t missing = 0;
    std::vector<Relink> sure;
    std::vector<DoubtfulEntry> doubtful;
    // Missing entries with no candidate at all: they stay as they are.
    std::vector<std::size_t> notFound;
    // Sure matches by rule, counted by MatchRule.
    std::array<std::size_t, kMatchRules> sureByRule{};
    // Of them, those found in the folder a learned mapping named.
    std::size_t sureMapped = 0;
    // The mappings learned, most matches first.
    std::vector<FolderMapping> mappings;
};

// At most this many candidates are offered for a doubtful entry.
inline constexpr std::size_t kMostCandidates = 8;

// Looks for the file of every missing entry among the files of index. Web addresses and
// entries whose file exists are left alone.
MovedSearch findMovedFiles(const EntryStore& entries, const MovedFileIndex& index);

// The entries with each relink's path in place of its row's, titles kept, rows in order.
EntryStore withPaths(const EntryStore& entries, std::span<const Relink> relinks);

// Whether an entry's path names a local file that is not there: a web address or an empty
// path is never missing.
bool isMissing(std::u16string_view path);

// A name compared regardless of case and of Unicode normalisation: decomposed, folded and
// composed again.
std::u16string foldName(std::u16string_view name);

}  // namespace vorlacue::document
