// Rewrite Paths and Remove Duplicates: edits of many entries' paths at once, below the
// window. Each gives back what it would do, for the window to show before it applies the
// whole as one step.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/file_commands.h"
#include "playlist/entry_store.h"

struct URegularExpression;

namespace vorlacue::document {

struct PathRewrite {
    enum class Kind {
        LeadingFolder,  // from: a folder at the start of a path, replaced by to
        Pattern,        // from: a regular expression, each match replaced by to ($1 its groups)
    };
    Kind kind = Kind::LeadingFolder;
    std::u16string from;
    std::u16string to;
};

// One rewrite, ready to use on any number of paths.
class PathRewriter {
public:
    // A rewriter, or why the rewrite cannot be made (no folder, a pattern that is not one).
    static Result<std::shared_ptr<const PathRewriter>> make(const PathRewrite& rewrite);
    ~PathRewriter();
    PathRewriter(const PathRewriter&) = delete;
    PathRewriter& operator=(const PathRewriter&) = delete;

    // The path rewritten into out; false where the rewrite leaves it as it is or would leave
    // it empty. Safe to call from several threads at once.
    bool rewrite(std::u16string_view path, std::u16string& out) const;

    // One thread's use of the rewriter over many paths, cheaper than rewrite for each.
    class Session {
    public:
        explicit Session(const PathRewriter& rewriter);
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;
        bool rewrite(std::u16string_view path, std::u16string& out);

    private:
        const PathRewriter& m_rewriter;
        URegularExpression* m_matcher = nullptr;
    };

private:
    class Pattern;
    PathRewriter() = default;
    PathRewrite m_rewrite;
    std::unique_ptr<Pattern> m_pattern;
};

struct RewritePreview {
    // Before and after, for the first rewritten rows.
    struct Row {
        std::size_t row = 0;
        std::u16string before;
        std::u16string after;
    };
    std::vector<Row> first;
    std::size_t rewritten = 0;
    // Rewritten paths that name an existing file.
    std::size_t existing = 0;
};

// What the rewrite does to the rows (every row where rows is empty): up to shown rows shown,
// every rewritten path counted and looked for on the disk.
RewritePreview previewRewrite(const EntryStore& entries, std::span<const std::size_t> rows,
                              const PathRewriter& rewriter, std::size_t shown);

// The entries with the rewrite made on the rows (every row where rows is empty), titles kept.
EntryStore rewritePaths(const EntryStore& entries, std::span<const std::size_t> rows,
                        const PathRewriter& rewriter);

// Entries naming the same file: their rows, in order, the first of each group the one kept.
// Paths are compared once normalised (NFC, one '/' between names, no "." folder); a web
// address is compared as it stands.
struct Duplicates {
    std::vector<std::vector<std::size_t>> groups;
    // The rows that go: all but the first of each group.
    std::size_t removed = 0;
};
Duplicates findDuplicates(const EntryStore& entries);

// The entries without every group's later rows.
EntryStore withoutDuplicates(const EntryStore& entries, const Duplicates& duplicates);

// A path as duplicates compare it.
std::u16string normalisedPath(std::u16string_view path);

}  // namespace vorlacue::document
