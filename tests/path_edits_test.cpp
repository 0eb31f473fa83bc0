// Rewrite Paths and Remove Duplicates below the window, each judged against a plain loop or a
// table written out by hand.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/text/text_codec.h"
#include "document/path_edits.h"
#include "playlist/entry.h"
#include "temp_tree.h"

using namespace vorlacue;
using namespace vorlacue::document;
using vorlacue::testing::TempTree;

namespace {

// Goes through decodeText so that a byte outside valid UTF-8, such as the \xff in some cases
// below, becomes text that encodeText can turn back into the same byte. The tables can therefore
// be written as plain byte strings.
std::u16string u16(const std::string& bytes) {
    return decodeText(bytes);
}

// Drops the reason of a refusal and returns null, so a caller has to check the pointer before
// using it. A test that wants the reason calls PathRewriter::make itself.
std::shared_ptr<const PathRewriter> rewriterOf(PathRewrite::Kind kind, const std::string& from,
                                               const std::string& to) {
    Result<std::shared_ptr<const PathRewriter>> made =
        PathRewriter::make({kind, u16(from), u16(to)});
    return made.ok() ? made.value() : nullptr;
}

TEST(RewritePaths, FoldersAndPatterns) {
    using K = PathRewrite::Kind;
    // An empty after stands for a rewrite that returns false, so a row cannot expect an empty path
    // as a result. The ".*" row, whose replacement would leave nothing, therefore expects a
    // refusal.
    const struct {
        K kind;
        std::string from, to, path;
        std::string after;  // empty: left as it is
    } cases[] = {
        {K::LeadingFolder, "/home/old/Music", "/mnt/disk/Music", "/home/old/Music/a/b.mp3",
         "/mnt/disk/Music/a/b.mp3"},
        {K::LeadingFolder, "/home/old/Music/", "/mnt/Music/", "/home/old/Music/b.mp3",
         "/mnt/Music/b.mp3"},
        // Only a whole folder: "Music2" is not "Music".
        {K::LeadingFolder, "/home/old/Music", "/mnt", "/home/old/Music2/b.mp3", ""},
        {K::LeadingFolder, "/home/old/", "/mnt/", "/x/home/old/b.mp3", ""},
        {K::LeadingFolder, "/home/old/", "/mnt/", "http://host/home/old/b.mp3", ""},
        {K::LeadingFolder, "/a/", "/a/", "/a/b.mp3", ""},
        {K::LeadingFolder, "/Música/", "/mnt/", "/Música/b.mp3", "/mnt/b.mp3"},
        {K::Pattern, "^/home/([^/]+)/", "/srv/$1/", "/home/ann/Music/x.flac",
         "/srv/ann/Music/x.flac"},
        {K::Pattern, "\\\\", "/", "C:\\Music\\a.mp3", "C:/Music/a.mp3"},
        {K::Pattern, "\\.flac$", ".opus", "/m/a.flac.flac", "/m/a.flac.opus"},
        {K::Pattern, "(?<disk>/mnt/[a-z]+)/", "${disk}/old/", "/mnt/usb/a.mp3",
         "/mnt/usb/old/a.mp3"},
        {K::Pattern, "\\$", "\\$\\$", "/m/$a.mp3", "/m/$$a.mp3"},
        {K::Pattern, "nomatch", "x", "/m/a.mp3", ""},
        // Nothing left would be no path at all.
        {K::Pattern, ".*", "", "/m/a.mp3", ""},
        {K::Pattern, "é", "e", "/m/caf\xc3\xa9.mp3", "/m/cafe.mp3"},
        // A byte that is not UTF-8 is kept as it was.
        {K::Pattern, "^/m/", "/n/", "/m/\xff.mp3", "/n/\xff.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to + " on " + c.path);
        const std::shared_ptr<const PathRewriter> rewriter = rewriterOf(c.kind, c.from, c.to);
        ASSERT_NE(rewriter, nullptr);
        std::u16string out;
        // out is looked at only when rewrite returned true; the test asks nothing of its content
        // after false.
        const bool rewritten = rewriter->rewrite(u16(c.path), out);
        EXPECT_EQ(rewritten, !c.after.empty());
        if (rewritten) {
            EXPECT_EQ(encodeText(out), c.after);
        }
    }
}

TEST(RewritePaths, WhatCannotBeARewriteIsRefusedWithItsReason) {
    using K = PathRewrite::Kind;
    // Each reason is only the beginning of the expected message, so a row may stop where the
    // wording goes on, as the last one does after "neither".
    const struct {
        K kind;
        std::string from, to, reason;
    } cases[] = {
        {K::LeadingFolder, "", "/mnt/", "Name the folder to replace"},
        {K::LeadingFolder, "/a/", "", "Name the folder that takes its place"},
        {K::Pattern, "", "x", "Write the pattern to look for"},
        {K::Pattern, "([a-z]", "x", "The pattern is not a regular expression"},
        {K::Pattern, "(a)", "$2", "The replacement names group 2, which the pattern does not have"},
        {K::Pattern, "(a)", "x$", "The replacement ends with a lone $"},
        {K::Pattern, "(a)", "x\\", "The replacement ends with a lone \\"},
        {K::Pattern, "(a)", "${nope}", "The replacement names a group the pattern does not have"},
        {K::Pattern, "(a)", "$x", "The replacement's $ is followed by neither"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        Result<std::shared_ptr<const PathRewriter>> made =
            PathRewriter::make({c.kind, u16(c.from), u16(c.to)});
        // Has to end the test on failure, since the next line reads failure(), which a successful
        // result does not have.
        ASSERT_FALSE(made.ok());
        // rfind with position 0 can match only at the start, so this is a starts-with test and
        // text after the expected reason is accepted.
        EXPECT_EQ(made.failure().reason.rfind(c.reason, 0), 0u) << made.failure().reason;
    }
}

// Enough rows for several pieces of the work, some chosen, against a plain loop.
TEST(RewritePaths, PreviewAndRewriteAgreeWithAPlainLoop) {
    const TempTree tree;
    ASSERT_TRUE(tree.ok());
    // Only "new" is made on disk; "old" and "other" occur just as text in the playlist. A
    // rewritten path therefore exists only where the loop below puts a file.
    ASSERT_TRUE(tree.folder("new"));
    EntryStore entries;
    for (int i = 0; i < 40000; ++i) {
        const std::string folder = i % 3 == 0 ? "old/" : "other/";
        entries.push_back(makeEntry(u"t" + u16(std::to_string(i)),
                                    u16(tree.root() + folder + std::to_string(i) + ".mp3")));
        // Both conditions together pick the multiples of 3000: 0, 3000 and so on to 39000, 14
        // files for the 13334 rows that lie under "old/".
        if (i % 3 == 0 && i % 1000 == 0) {
            ASSERT_TRUE(tree.file("new/" + std::to_string(i) + ".mp3"));
        }
    }
    const std::shared_ptr<const PathRewriter> rewriter =
        rewriterOf(PathRewrite::Kind::LeadingFolder, tree.path("old"), tree.path("new"));
    ASSERT_NE(rewriter, nullptr);
    std::vector<std::size_t> chosen;
    // A step of 7 shares no factor with 3 or 1000, so the chosen rows mix those under "old/" with
    // others. Of the 5715 chosen, the 1905 multiples of 21 are rewritten, and rows 0 and 21000
    // find their file.
    for (std::size_t row = 0; row < entries.size(); row += 7) {
        chosen.push_back(row);
    }
    for (const bool all : {true, false}) {
        SCOPED_TRACE(all ? "all rows" : "chosen rows");
        // An empty span means every row, not none; both previewRewrite and rewritePaths are held
        // to that here.
        const std::span<const std::size_t> rows =
            all ? std::span<const std::size_t>() : std::span<const std::size_t>(chosen);
        // With all rows every flag is already 1, so the loop over chosen changes nothing;
        // otherwise it sets just the chosen ones.
        std::vector<char> isChosen(entries.size(), all ? 1 : 0);
        for (const std::size_t row : chosen) {
            isChosen[row] = 1;
        }
        std::size_t rewritten = 0;
        std::size_t existing = 0;
        std::vector<std::size_t> firstRows;
        EntryStore expected;
        for (std::size_t row = 0; row < entries.size(); ++row) {
            const std::string name = std::to_string(row) + ".mp3";
            if (isChosen[row] != 0 && row % 3 == 0) {
                ++rewritten;
                // Reached only for multiples of 3, so this repeats the condition under which the
                // files were made.
                existing += row % 1000 == 0 ? 1 : 0;
                // The 5 must match the limit given to previewRewrite below. The rows expected are
                // 0, 3, 6, 9, 12 for all rows and 0, 21, 42, 63, 84 for the chosen ones.
                if (firstRows.size() < 5) {
                    firstRows.push_back(row);
                }
                // Built afresh with the same title, so a rewrite that touched anything but the
                // path would show up in the comparison.
                expected.push_back(
                    makeEntry(u"t" + u16(std::to_string(row)), u16(tree.root() + "new/" + name)));
            } else {
                expected.push_back(entries.at(row));
            }
        }
        const RewritePreview preview = previewRewrite(entries, rows, *rewriter, 5);
        EXPECT_EQ(preview.rewritten, rewritten);
        EXPECT_EQ(preview.existing, existing);
        ASSERT_EQ(preview.first.size(), firstRows.size());
        for (std::size_t i = 0; i < firstRows.size(); ++i) {
            EXPECT_EQ(preview.first[i].row, firstRows[i]);
            EXPECT_EQ(encodeText(preview.first[i].after),
                      tree.root() + "new/" + std::to_string(firstRows[i]) + ".mp3");
        }
        // The result is a store of its own: entries serves again in the second round and has to
        // keep its old paths.
        const EntryStore result = rewritePaths(entries, rows, *rewriter);
        ASSERT_EQ(result.size(), expected.size());
        for (std::size_t row = 0; row < result.size(); ++row) {
            // Stops at the first differing row, which it names, instead of reporting up to 40000
            // of them.
            ASSERT_EQ(result.at(row), expected.at(row)) << row;
        }
    }
}

TEST(RemoveDuplicates, PathsThatNameOneFileAfterNormalising) {
    // Rows in a group ascend and the groups are ordered by their first row, not by path: "/b.mp3"
    // at row 0 puts {0, 3} before {1, 2}.
    const struct {
        std::vector<std::string> paths;
        std::vector<std::vector<std::size_t>> groups;
    } cases[] = {
        {{"/m/a.mp3", "/m/b.mp3", "/m/a.mp3", "/m/a.mp3"}, {{0, 2, 3}}},
        {{"/m//a.mp3", "/m/./a.mp3", "/m/a.mp3/", "/m/a.mp3"}, {{0, 1, 2, 3}}},
        {{"/m/Caf\xc3\xa9.mp3", "/m/Cafe\xcc\x81.mp3"}, {{0, 1}}},
        // Case counts on Linux, and ".." is left alone: a link may stand before it.
        {{"/m/a.mp3", "/m/A.mp3", "/m/x/../a.mp3"}, {}},
        // A web address is compared as it stands.
        {{"http://h//a", "http://h/a", "http://h//a"}, {{0, 2}}},
        {{"/b.mp3", "/a.mp3", "/a.mp3", "/b.mp3"}, {{0, 3}, {1, 2}}},
        {{"/m/\xff.mp3", "/m//\xff.mp3", "/m/\xfe.mp3"}, {{0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paths.front());
        EntryStore entries;
        for (std::size_t i = 0; i < c.paths.size(); ++i) {
            // The title is the row number, so entries with equal paths still differ and the check
            // below can tell which of them was kept.
            entries.push_back(makeEntry(u16(std::to_string(i)), u16(c.paths[i])));
        }
        const Duplicates duplicates = findDuplicates(entries);
        EXPECT_EQ(duplicates.groups, c.groups);
        const EntryStore kept = withoutDuplicates(entries, duplicates);
        // Marked from the table, not from what findDuplicates returned, so withoutDuplicates is
        // judged independently. The first row of a group stays: {0, 2, 3} marks 2 and 3.
        std::vector<char> goes(entries.size(), 0);
        for (const auto& group : c.groups) {
            for (std::size_t i = 1; i < group.size(); ++i) {
                goes[group[i]] = 1;
            }
        }
        // next walks the kept entries in step with the rows that stay, which checks their order
        // too. In the first case rows 0 and 1 stay and next ends at 2.
        std::size_t next = 0;
        for (std::size_t row = 0; row < entries.size(); ++row) {
            if (goes[row] == 0) {
                ASSERT_LT(next, kept.size());
                EXPECT_EQ(kept.at(next++), entries.at(row));
            }
        }
        // Catches entries left over at the end, which the loop would not notice.
        EXPECT_EQ(next, kept.size());
    }
}

// Many rows over several pieces of the work, against a map of the first row of each path.
TEST(RemoveDuplicates, ManyRowsAgreeWithAPlainMap) {
    EntryStore entries;
    // A fixed start value gives the same rows on every run; the unsigned multiplication wraps at
    // 64 bits by definition.
    std::uint64_t state = 7;
    for (int i = 0; i < 60000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Takes the high 24 bits, as the low bits of such a generator repeat after short cycles.
        // With 60000 rows and 30000 possible numbers, repeats are certain.
        const unsigned n = static_cast<unsigned>(state >> 40) % 30000;
        // Every other path written with a doubled '/', the same file all the same.
        entries.push_back(makeEntry(u"t", u16((n % 2 ? "/m//" : "/m/") + std::to_string(n))));
    }
    std::map<std::string, std::vector<std::size_t>> byPath;
    for (std::size_t row = 0; row < entries.size(); ++row) {
        std::string path = encodeText(splitEntry(entries.at(row)).path);
        if (path.starts_with("/m//")) {
            // Removes the second '/', at index 2: "/m//7" becomes "/m/7".
            path.erase(2, 1);
        }
        // Rows are visited in ascending order, so each list is sorted and its front is the row to
        // keep.
        byPath[path].push_back(row);
    }
    std::vector<std::vector<std::size_t>> expected;
    for (auto& [path, rows] : byPath) {
        if (rows.size() > 1) {
            expected.push_back(rows);
        }
    }
    // The groups share no row, so their first rows order them.
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return a.front() < b.front(); });
    const Duplicates duplicates = findDuplicates(entries);
    EXPECT_EQ(duplicates.groups, expected);
    // A group loses all rows but its first and a path that occurs once keeps its row, which leaves
    // one row for each key of the map.
    EXPECT_EQ(withoutDuplicates(entries, duplicates).size(), byPath.size());
}

}  // namespace
