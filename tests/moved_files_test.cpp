// Find Moved Files below the window: real files in a temporary tree, the folder scan Import
// uses, and what the search says of each missing entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text/text_codec.h"
#include "document/moved_files.h"
#include "import/scan/folder_scan.h"
#include "moved_library.h"
#include "playlist/entry.h"
#include "temp_tree.h"

using namespace vorlacue;
using namespace vorlacue::document;
using vorlacue::testing::TempTree;

namespace {

// Decodes file names held as bytes into the UTF-16 that entries hold. outcomeOf encodes paths back
// before comparing, so a decomposed accent such as e followed by the bytes CC 81 must come through
// both steps unchanged and not be composed.
std::u16string u16(const std::string& bytes) {
    return decodeText(bytes);
}

// Rows follow the order of the paths, so a row in a search result is also the index into this
// argument. Each entry gets the same title, which the relinking test relies on when it builds the
// entry it expects.
EntryStore playlistOf(const std::vector<std::u16string>& paths) {
    EntryStore entries;
    for (const std::u16string& path : paths) {
        entries.push_back(makeEntry(u"title", path));
    }
    return entries;
}

MovedFileIndex indexOf(const std::string& folder) {
    MovedFileIndex index;
    index.add(scanFolder(FilePath::fromBytes(folder), true, 2));
    return index;
}

// Makes the parent folder before each file and stops at the first failure. Cases put several files
// in one folder, so tree.folder is asked for the same folder more than once and has to succeed
// when it is already there.
bool makeFiles(const TempTree& tree, const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        const std::size_t slash = file.rfind('/');
        // A name without a slash lies straight in the tree's root and needs no folder made first.
        if ((slash != std::string::npos && !tree.folder(file.substr(0, slash))) ||
            !tree.file(file)) {
            return false;
        }
    }
    return true;
}

// What the search made of row 0.
std::string outcomeOf(const MovedSearch& search, const std::string& root) {
    // The temporary root differs from run to run, so it is cut off to let outcomes be written as
    // fixed text. The root ends in a slash, so what is left starts with "new/". A path outside the
    // root is kept whole, which shows up as a mismatch.
    const auto relative = [&root](const std::u16string& path) {
        std::string bytes = encodeText(path);
        return bytes.starts_with(root) ? bytes.substr(root.size()) : bytes;
    };
    for (const Relink& relink : search.sure) {
        if (relink.row == 0) {
            return "sure " + relative(relink.path) + " (" + std::string(describeRule(relink.rule)) +
                   ")";
        }
    }
    for (const DoubtfulEntry& doubtful : search.doubtful) {
        if (doubtful.row == 0) {
            std::string text = "doubtful";
            // Candidates are joined in the order the search gives them, so the expected texts of
            // doubtful cases also fix that order: the file under A/ comes before the one under B/.
            for (const Candidate& candidate : doubtful.candidates) {
                text += " " + relative(candidate.path);
            }
            return text;
        }
    }
    for (const std::size_t row : search.notFound) {
        if (row == 0) {
            return "not found";
        }
    }
    // A row in none of the three lists was not counted as missing. This is how a file still in its
    // place and a web address show themselves.
    return "not missing";
}

// Each case searches for one entry among a few files and compares the whole outcome as text, rule
// included. For example, Music/B/Live/x.mp3 shares three trailing folders with the file under B
// but only Live with the one under A, so B wins. When C/Live/t.ogg shares just Live with two
// files, neither wins and both are offered.
TEST(FindMovedFiles, EachRuleInItsOrder) {
    // These three must match the wording of describeRule to the letter, as outcomeOf puts that
    // wording into its text.
    const std::string kSame = "same name under the same folders";
    const std::string kUnique = "same name, found once";
    const std::string kFolded = "same name, case or accents written differently";
    const struct {
        const char* what;
        std::vector<std::string> files;  // under new/
        std::string entry;               // under old/ unless absolute
        std::string outcome;
    } cases[] = {
        {"the trailing folders pick one of several files of the name",
         {"A/Live/01 - Intro.flac", "B/Live/01 - Intro.flac", "B/Demos/01 - Intro.flac"},
         "B/Demos/01 - Intro.flac",
         "sure new/B/Demos/01 - Intro.flac (" + kSame + ")"},
        {"more trailing folders shared win",
         {"Music/A/Live/x.mp3", "Music/B/Live/x.mp3"},
         "Music/B/Live/x.mp3",
         "sure new/Music/B/Live/x.mp3 (" + kSame + ")"},
        {"a name no other file has, folders renamed",
         {"Sorted/Other/song.mp3", "Sorted/Other/else.mp3"},
         "Mine/Album/song.mp3",
         "sure new/Sorted/Other/song.mp3 (" + kUnique + ")"},
        {"several files of the name and no folder shared",
         {"A/x/01 - Intro.flac", "B/y/01 - Intro.flac"},
         "C/z/01 - Intro.flac",
         "doubtful new/A/x/01 - Intro.flac new/B/y/01 - Intro.flac"},
        {"as many folders shared by two",
         {"A/Live/t.ogg", "B/Live/t.ogg"},
         "C/Live/t.ogg",
         "doubtful new/A/Live/t.ogg new/B/Live/t.ogg"},
        {"another case",
         {"Art/Alb/Song Title.flac"},
         "Art/Alb/song title.flac",
         "sure new/Art/Alb/Song Title.flac (" + kFolded + ")"},
        {"decomposed as a Mac writes it",
         {"Art/Alb/Caf\x65\xcc\x81.flac"},
         "Art/Alb/Café.flac",
         "sure new/Art/Alb/Caf\x65\xcc\x81.flac (" + kFolded + ")"},
        {"composed, the list decomposed",
         {"Art/Alb/Noël.mp3"},
         "Art/Alb/Noe\xcc\x88l.mp3",
         "sure new/Art/Alb/Noël.mp3 (" + kFolded + ")"},
        {"case and accents at once",
         {"Art/Alb/ÉTÉ.flac"},
         "Art/Alb/e\xcc\x81te\xcc\x81.flac",
         "sure new/Art/Alb/ÉTÉ.flac (" + kFolded + ")"},
        {"the exact name before one of another case",
         {"Art/Alb/a.flac", "Art/Alb/A.flac"},
         "Art/Alb/a.flac",
         "sure new/Art/Alb/a.flac (" + kSame + ")"},
        {"another audio type is only offered",
         {"Art/Alb/01 - Song.opus", "Art/Alb/02 - Other.opus"},
         "Art/Alb/01 - Song.flac",
         "doubtful new/Art/Alb/01 - Song.opus"},
        {"a stem of a file that is not audio is not offered",
         {"Art/Alb/01 - Song.txt"},
         "Art/Alb/01 - Song.flac",
         "not found"},
        {"nothing of the name", {"Art/Alb/other.flac"}, "Art/Alb/gone.flac", "not found"},
        {"a file that is there is left alone",
         {"Art/Alb/here.flac"},
         "/new/Art/Alb/here.flac",
         "not missing"},
        {"a web address is left alone", {"Art/Alb/x.mp3"}, "http://host/x.mp3", "not missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each case keeps the files of one from becoming candidates in the next.
        const TempTree tree;
        ASSERT_TRUE(tree.ok());
        std::vector<std::string> files;
        for (const std::string& file : c.files) {
            files.push_back("new/" + file);
        }
        ASSERT_TRUE(makeFiles(tree, files));
        // Nothing is made under old/, so an entry placed there is missing. An entry starting with
        // a slash is taken from the tree's root, its own slash dropped because the root ends in
        // one: "/new/Art/Alb/here.flac" then names a file that was made. Web addresses go in as
        // they are.
        const std::string entry = c.entry.starts_with("http") ? c.entry
                                  : c.entry.starts_with("/")  ? tree.root() + c.entry.substr(1)
                                                              : tree.root() + "old/" + c.entry;
        const MovedSearch search =
            findMovedFiles(playlistOf({u16(entry)}), indexOf(tree.path("new/")));
        EXPECT_EQ(outcomeOf(search, tree.root()), c.outcome);
    }
}

// The rows are judged together here: the files found by name show that old/ became new/, and that
// changes the verdict on the others. Row 2 has only an .opus file in place of its .flac, which the
// table above merely offers, but it is sure once the folder is known. Row 3 is not at its mapped
// place under A, so the file of that name under B stays an offer, although no other file has the
// name.
TEST(FindMovedFiles, LearnedFoldersMakeOtherTypesSureAndOtherAlbumsDoubtful) {
    const TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(makeFiles(tree, {
                                    "new/Music/A/Hits/01 - Intro.flac",
                                    "new/Music/A/Hits/02 - Two.flac",
                                    "new/Music/A/Hits/03 - Three.opus",
                                    "new/Music/B/Hits/04 - Gone.flac",
                                    "new/Music/B/Hits/05 - Five.flac",
                                    "new/Music/B/Hits/06 - Six.flac",
                                }));
    const std::string old = tree.root() + "old/Music/";
    const EntryStore entries = playlistOf({
        u16(old + "A/Hits/01 - Intro.flac"),
        u16(old + "A/Hits/02 - Two.flac"),
        u16(old + "A/Hits/03 - Three.flac"),
        // Gone from A's album; B's album of the same name has a file so called.
        u16(old + "A/Hits/04 - Gone.flac"),
        u16(old + "B/Hits/05 - Five.flac"),
    });
    const MovedSearch search = findMovedFiles(entries, indexOf(tree.path("new/")));
    EXPECT_EQ(search.missing, 5u);
    ASSERT_FALSE(search.mappings.empty());
    // The old and new paths agree from Music/ downwards, so the learned pair is the part before
    // it, not the album folder.
    EXPECT_EQ(encodeText(search.mappings.front().from), tree.root() + "old/");
    EXPECT_EQ(encodeText(search.mappings.front().to), tree.root() + "new/");
    ASSERT_EQ(search.sure.size(), 4u);
    const std::string now = tree.root() + "new/Music/";
    // Row 3 is left out because it is the doubtful one. The loop compares by position, so the sure
    // links must also come in row order.
    const struct {
        std::size_t row;
        std::string path;
        MatchRule rule;
    } expected[] = {
        {0, now + "A/Hits/01 - Intro.flac", MatchRule::TrailingFolders},
        {1, now + "A/Hits/02 - Two.flac", MatchRule::TrailingFolders},
        {2, now + "A/Hits/03 - Three.opus", MatchRule::OtherExtension},
        {4, now + "B/Hits/05 - Five.flac", MatchRule::TrailingFolders},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(search.sure[i].row, expected[i].row);
        EXPECT_EQ(encodeText(search.sure[i].path), expected[i].path);
        EXPECT_EQ(search.sure[i].rule, expected[i].rule);
        // The mapped flag is separate from the rule: links found by their trailing folders carry
        // it as well.
        EXPECT_TRUE(search.sure[i].mapped);
    }
    ASSERT_EQ(search.doubtful.size(), 1u);
    EXPECT_EQ(search.doubtful[0].row, 3u);
    ASSERT_EQ(search.doubtful[0].candidates.size(), 1u);
    EXPECT_EQ(encodeText(search.doubtful[0].candidates[0].path), now + "B/Hits/04 - Gone.flac");

    // Only rows with a sure link get a new path. Row 2 keeps its title and takes the .opus path,
    // while the doubtful row 3 stays equal to the entry it was.
    const EntryStore relinked = withPaths(entries, search.sure);
    ASSERT_EQ(relinked.size(), entries.size());
    EXPECT_EQ(relinked.at(2), makeEntry(u"title", u16(now + "A/Hits/03 - Three.opus")));
    EXPECT_EQ(relinked.at(3), entries.at(3));
}

TEST(FindMovedFiles, AFolderSearchedTwiceOffersItsFilesOnce) {
    const TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(makeFiles(tree, {"new/Music/Alb/song.mp3"}));
    MovedFileIndex index;
    index.add(scanFolder(FilePath::fromBytes(tree.path("new/")), true, 2));
    // This folder lies inside the one added before, so song.mp3 is scanned twice. It must be held
    // once, or the name would no longer count as found once.
    index.add(scanFolder(FilePath::fromBytes(tree.path("new/Music/")), true, 2));
    EXPECT_EQ(index.size(), 1u);
    const MovedSearch search =
        findMovedFiles(playlistOf({u16(tree.path("elsewhere/song.mp3"))}), index);
    EXPECT_EQ(outcomeOf(search, tree.root()),
              "sure new/Music/Alb/song.mp3 (same name, found once)");
}

// The generator's own record of where each file went is the judge.
TEST(FindMovedFiles, AMovedLibraryIsFoundAgainWithoutAWrongLink) {
    const TempTree tree;
    ASSERT_TRUE(tree.ok());
    const vorlacue::testing::MovedLibrary library =
        vorlacue::testing::makeMovedLibrary(tree.root(), 2500, 500);
    ASSERT_TRUE(library.made);
    ASSERT_EQ(library.playlist.size(), 500u);
    const MovedSearch search = findMovedFiles(library.playlist, indexOf(library.newRoot));
    EXPECT_EQ(search.missing, library.playlist.size());
    std::size_t movedCount = 0;
    std::size_t removed = 0;
    // Counters are indexed by the number of the Fate value, so each value has to lie between 0 and
    // 4. A further kind of change needs a larger array.
    std::array<std::size_t, 5> fates{};
    for (std::size_t row = 0; row < library.fates.size(); ++row) {
        ++fates[static_cast<std::size_t>(library.fates[row])];
        if (library.fates[row] == vorlacue::testing::MovedLibrary::Fate::Removed) {
            ++removed;
        } else {
            ++movedCount;
        }
    }
    // The fixture has every kind of change in it.
    for (const std::size_t n : fates) {
        EXPECT_GT(n, 0u);
    }
    for (const Relink& relink : search.sure) {
        // The record runs parallel to the playlist's rows, and an empty path in it stands for a
        // removed file. Such a row must have no sure link, and any other sure link must name
        // exactly the recorded place.
        EXPECT_FALSE(library.now[relink.row].empty())
            << encodeText(library.playlist.at(relink.row)) << " was removed, yet linked to "
            << encodeText(relink.path);
        EXPECT_EQ(encodeText(relink.path), encodeText(library.now[relink.row]));
    }
    // The three lists together account for as many entries as are missing, so none is dropped
    // without a word.
    EXPECT_EQ(search.doubtful.size() + search.notFound.size() + search.sure.size(),
              library.playlist.size());
    // At least 99 in 100 of the moved files must be linked for sure. Multiplying both sides avoids
    // the rounding of a division: with 450 moved files, 446 links pass and 445 do not.
    EXPECT_GE(search.sure.size() * 100, movedCount * 99);
    EXPECT_GE(search.doubtful.size() + search.notFound.size(), removed);
}

}  // namespace
