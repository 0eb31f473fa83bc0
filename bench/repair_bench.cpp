// The repairs of a playlist whose music moved, at the sizes their goals name:
//   Find Moved Files, warm: a moved library of 100,000 files and a playlist of 10,000 of them
//     (the generator the tests use), scan, index and search, with what each rule matched,
//     how many moved entries were relinked without a question, wrong links and removed files
//     left alone;
//   Rewrite Paths over 1,000,000 entries with its preview's count of existing files, and the
//     rewrite itself;
//   Remove Duplicates over 1,000,000 entries, one in twenty a second time.
// Each figure is the median and the worst of several runs.
//
//   repair_bench [DATA]   DATA: scripts/bench_data.sh's folder (mixed-shuffled-1000000.asx)
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "document/moved_files.h"
#include "document/path_edits.h"
#include "import/scan/folder_scan.h"
#include "moved_library.h"
#include "playlist/entry.h"
#include "playlist/formats/formats.h"
#include "temp_tree.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vorlacue;
using namespace vorlacue::document;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The goal is held against the slowest run, not the median, so one run over it is enough to print
// OVER. A median of 1.6 s with a worst of 2.3 s fails a goal of 2.0.
void report(const char* what, const std::vector<double>& seconds, double goal) {
    const Stats s = stats(seconds);
    std::printf("%-44s median %.3f s, worst %.3f s (goal <= %.1f s)%s\n", what, s.median, s.worst,
                goal, s.worst <= goal ? "" : "  OVER");
}

// Runs that count. The loops go from 0 through kRuns and drop run 0, so each piece of work is done
// eight times for seven figures.
constexpr int kRuns = 7;

void findMoved() {
    const vorlacue::testing::TempTree tree;
    const vorlacue::testing::MovedLibrary library =
        vorlacue::testing::makeMovedLibrary(tree.root(), 100000, 10000);
    if (!tree.ok() || !library.made) {
        std::fprintf(stderr, "could not make the moved library\n");
        std::exit(1);
    }
    std::printf("moved library: %zu files, %zu entries\n", library.files, library.playlist.size());
    std::vector<double> whole, scans, indexing, searches;
    // Declared outside the loop because the counts printed below are taken from the last run's
    // result.
    MovedSearch search;
    // The first run warms the caches and is not counted.
    for (int run = 0; run <= kRuns; ++run) {
        const Clock::time_point start = Clock::now();
        // All three stages are read off one start time, so each reading includes the stages before
        // it. Readings of 0.5, 0.8 and 1.2 s mean 0.5 s of scan, 0.3 s of index and 0.4 s of
        // search.
        EntryStore found = scanFolder(FilePath::fromBytes(library.newRoot), true);
        const double scanned = secondsSince(start);
        // Built anew in each run, so that no run searches an index that already holds an earlier
        // run's files.
        MovedFileIndex index;
        index.add(found);
        const double indexed = secondsSince(start);
        search = findMovedFiles(library.playlist, index);
        const double done = secondsSince(start);
        if (run > 0) {
            whole.push_back(done);
            scans.push_back(scanned);
            indexing.push_back(indexed - scanned);
            searches.push_back(done - indexed);
        }
    }
    report("Find Moved Files, scan + index + search", whole, 2.0);
    std::printf("  of it: scan median %.3f s, index %.3f s, search %.3f s\n", stats(scans).median,
                stats(indexing).median, stats(searches).median);
    std::size_t moved = 0, removed = 0, right = 0, wrong = 0, removedLinked = 0;
    // The conditional yields the counter itself, which is then incremented. Every fate other than
    // Removed counts as moved, and that total is the divisor of the percentage below.
    for (const auto fate : library.fates) {
        (fate == vorlacue::testing::MovedLibrary::Fate::Removed ? removed : moved)++;
    }
    // Checks each automatic link against the generator's own record: relink.row is a row of the
    // playlist, and library.now holds where that row's file is now. An empty text there means the
    // file was removed, so a link for it is counted apart from a link to the wrong file.
    for (const Relink& relink : search.sure) {
        if (library.now[relink.row].empty()) {
            ++removedLinked;
        } else if (relink.path == library.now[relink.row]) {
            ++right;
        } else {
            ++wrong;
        }
    }
    std::printf("  missing %zu: moved %zu, removed %zu\n", search.missing, moved, removed);
    std::printf("  relinked without a question: %zu of %zu moved (%.2f%%, goal >= 99%%)\n", right,
                moved, 100.0 * static_cast<double>(right) / static_cast<double>(moved));
    std::printf("  wrong automatic links: %zu, removed files linked: %zu (goal 0, 0)\n", wrong,
                removedLinked);
    std::printf("  doubtful: %zu, no candidate: %zu\n", search.doubtful.size(),
                search.notFound.size());
    // The loop number serves both as the MatchRule and as the index into sureByRule, so the rules
    // must be numbered from 0 without gaps, with kMatchRules as their count.
    for (std::size_t rule = 0; rule < kMatchRules; ++rule) {
        std::printf("  rule %-48s %zu\n",
                    std::string(describeRule(static_cast<MatchRule>(rule))).c_str(),
                    search.sureByRule[rule]);
    }
    std::printf("  of the sure ones, in a learned mapping's folder: %zu; mappings learned: %zu\n",
                search.sureMapped, search.mappings.size());
}

EntryStore millionEntries(const std::string& data) {
    const std::string bytes = bench::readFile(data + "/mixed-shuffled-1000000.asx");
    return ownFormat().read(bytes, {});
}

// Times two kinds of rewriter on the same list: a fixed leading folder, and a regular expression
// whose captured folder name is put back as $1. The second turns /home/user/Music/a.flac into
// /srv/user/music/a.flac.
void rewrite(const EntryStore& entries) {
    Result<std::shared_ptr<const PathRewriter>> made = PathRewriter::make(
        {PathRewrite::Kind::LeadingFolder, u"/home/user/Music/", u"/mnt/music/"});
    Result<std::shared_ptr<const PathRewriter>> pattern = PathRewriter::make(
        {PathRewrite::Kind::Pattern, u"^/home/([^/]+)/Music/", u"/srv/$1/music/"});
    // Both results are checked before value() is called on either of them.
    if (!made.ok() || !pattern.ok()) {
        std::exit(1);
    }
    for (const auto& [what, rewriter] : {std::pair{"leading folder", made.value()},
                                         std::pair{"regular expression", pattern.value()}}) {
        std::vector<double> previews, rewrites;
        RewritePreview preview;
        for (int run = 0; run <= kRuns; ++run) {
            const Clock::time_point start = Clock::now();
            preview = previewRewrite(entries, {}, *rewriter, 20);
            const double previewed = secondsSince(start);
            // The new list lives until the end of the iteration, after the clock has been read, so
            // freeing it is not part of the figure.
            const EntryStore rewritten = rewritePaths(entries, {}, *rewriter);
            if (run > 0) {
                previews.push_back(previewed);
                // The clock has run since before the preview, so the preview's share is taken off
                // to leave the rewrite alone.
                rewrites.push_back(secondsSince(start) - previewed);
            }
        }
        std::printf("Rewrite Paths (%s), 1,000,000 entries: %zu rewritten, %zu existing\n", what,
                    preview.rewritten, preview.existing);
        report("  preview with its count", previews, 1.0);
        report("  the rewrite", rewrites, 1.0);
    }
}

// Builds a list as long as the original with repeated entries mixed in, then times finding the
// groups and making the list without them.
void duplicates(const EntryStore& original) {
    // One entry in twenty again further down, as a list added to twice has them.
    EntryStore entries;
    const std::size_t n = original.size();
    for (std::size_t row = 0; row < n; ++row) {
        entries.push_back(original.at(row));
        // After rows 19, 39, 59 and so on, one more entry is added, taken from a row far from its
        // neighbours. With 1,000,000 entries, row 19 brings in row 150,461 (19 * 7919), and the
        // remainder keeps later products inside the list.
        if (row % 20 == 19) {
            entries.push_back(original.at((row * 7919) % n));
        }
    }
    // Cuts the list back to its first n entries, so that the figures are for the size the goal
    // names. From 1,000,000 entries the loop above makes 1,050,000, and the last 50,000 go.
    while (entries.size() > n) {
        entries.erase(entries.size() - 1);
    }
    std::vector<double> finds, removals;
    Duplicates found;
    for (int run = 0; run <= kRuns; ++run) {
        const Clock::time_point start = Clock::now();
        found = findDuplicates(entries);
        const double done = secondsSince(start);
        const EntryStore kept = withoutDuplicates(entries, found);
        if (run > 0) {
            finds.push_back(done);
            // Unlike the rewrite's figure, this one keeps the search in it: it is the whole time
            // from the untouched list to the one without duplicates, as the label in the report
            // says.
            removals.push_back(secondsSince(start));
        }
    }
    std::printf("Remove Duplicates, %zu entries: %zu groups, %zu removed\n", entries.size(),
                found.groups.size(), found.removed);
    report("  the groups", finds, 1.0);
    report("  the groups and the list without them", removals, 1.0);
}

}  // namespace

int main(int argc, char** argv) {
    findMoved();
    // Read once and handed on by const reference, so both measurements below start from the same
    // entries. The moved library is generated and does not need this data.
    const EntryStore entries = millionEntries(bench::dataFolder(argc > 1 ? argv[1] : nullptr));
    rewrite(entries);
    duplicates(entries);
    return 0;
}
