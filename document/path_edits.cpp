/*
 * Computes edits over the paths of a whole entry list without touching the list given: a preview,
 * a new list, or groups of rows. PathRewriter::make checks a rule and compiles its pattern once;
 * each Session then borrows a matcher of its own, and the pool of matchers behind a mutex is the
 * state threads share. Row work is cut into fixed pieces for inPieces, where a piece writes to its
 * own slots alone, and results are joined in piece order, so the outcome does not depend on thread
 * timing. findDuplicates compares keys made as normalisedPath makes them, and its groups are row
 * numbers, so withoutDuplicates needs the same list.
 */
#include "document/path_edits.h"

#include <sys/stat.h>
#include <unicode/unorm2.h>
#include <unicode/uregex.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <limits>
#include <mutex>

#include "base/text/text_codec.h"
#include "base/threads/work_split.h"
#include "playlist/entry.h"
#include "playlist/formats/references.h"

namespace vorlacue::document {

namespace {

// Rows a piece of the work takes at least: fewer are not worth a thread.
constexpr std::size_t kRowsPerPiece = 16 * 1024;

// ICU takes lengths as int32_t, so sizes are held against this before they are narrowed.
constexpr std::size_t kMostUnits = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());

// Rounds up, so 16,385 rows make 2 pieces. No rows still make 1, which lets rewritePaths take the
// front of its parts without a check.
std::size_t piecesFor(std::size_t rows) {
    return std::max<std::size_t>(1, (rows + kRowsPerPiece - 1) / kRowsPerPiece);
}

// Whether stat reaches something at the path. It follows links, so a link whose target is gone
// counts as missing. Web addresses and overlong paths are turned away before the disk is asked.
bool names(const std::u16string& path) {
    if (path.empty() || path.size() > PATH_MAX || formats::isWebAddress(path)) {
        return false;
    }
    struct stat info {};
    return ::stat(encodeText(path).c_str(), &info) == 0;
}

// The slash makes a prefix end where a name ends: "/music" becomes "/music/", which "/music2/a"
// does not start with. An empty folder stays empty rather than turning into the root.
std::u16string withSlash(std::u16string folder) {
    if (!folder.empty() && folder.back() != u'/') {
        folder += u'/';
    }
    return folder;
}

// Why a replacement text refers to a group the pattern lacks, or is cut short; empty when
// it is sound. ICU says so only once a match is replaced, which may never happen in a
// preview.
std::string replacementFault(const URegularExpression* pattern, std::u16string_view to) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t groups = uregex_groupCount(const_cast<URegularExpression*>(pattern), &status);
    for (std::size_t i = 0; i < to.size(); ++i) {
        // A backslash takes the next unit literally, so both are stepped over and an escaped $ is
        // never read as a group.
        if (to[i] == u'\\') {
            if (++i == to.size()) {
                return "The replacement ends with a lone \\";
            }
            continue;
        }
        if (to[i] != u'$') {
            continue;
        }
        if (++i == to.size()) {
            return "The replacement ends with a lone $ (write \\$ for the sign itself)";
        }
        if (to[i] >= u'0' && to[i] <= u'9') {
            // Checking the first digit is enough: ICU takes further digits into the number only
            // while such a group exists, so with one group "$12" means group 1 followed by "2".
            // $0, the whole match, passes with any pattern.
            if (to[i] - u'0' > groups) {
                return "The replacement names group " + std::string(1, static_cast<char>(to[i])) +
                       ", which the pattern does not have";
            }
            continue;
        }
        if (to[i] == u'{') {
            const std::size_t close = to.find(u'}', i);
            if (close == std::u16string_view::npos) {
                return "The replacement's ${ has no }";
            }
            // The text between the braces: in "${ab}" i is 1 and close is 4, which gives 2 units
            // from position 2.
            const std::u16string_view name = to.substr(i + 1, close - i - 1);
            status = U_ZERO_ERROR;
            uregex_groupNumberFromName(const_cast<URegularExpression*>(pattern), name.data(),
                                       static_cast<int32_t>(name.size()), &status);
            if (U_FAILURE(status)) {
                return "The replacement names a group the pattern does not have";
            }
            // Left on the brace, since the loop's own step moves past it.
            i = close;
            continue;
        }
        return "The replacement's $ is followed by neither a group's number nor {name} (write "
               "\\$ for the sign itself)";
    }
    return {};
}

}  // namespace

// The compiled pattern, and copies of it for threads, since one ICU matcher holds the text
// it works on.
class PathRewriter::Pattern {
public:
    explicit Pattern(URegularExpression* compiled) : m_compiled(compiled) {}
    // Closes only the copies that lie in the pool. One still lent to a Session is not among them,
    // so the rewriter must outlive its sessions.
    ~Pattern() {
        for (URegularExpression* copy : m_copies) {
            uregex_close(copy);
        }
        uregex_close(m_compiled);
    }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    const URegularExpression* compiled() const { return m_compiled; }

    // Hands out an idle copy, or clones a new one after the lock is released, so that threads
    // starting together do not wait for each other's clone. The pool thus grows to the largest
    // number of sessions alive at once.
    URegularExpression* borrow() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_copies.empty()) {
                URegularExpression* copy = m_copies.back();
                m_copies.pop_back();
                return copy;
            }
        }
        UErrorCode status = U_ZERO_ERROR;
        URegularExpression* copy = uregex_clone(m_compiled, &status);
        if (U_FAILURE(status)) {
            throw std::bad_alloc();
        }
        return copy;
    }
    // The copy may still point at the last path it was given; the next Session sets its own text
    // before matching.
    void giveBack(URegularExpression* copy) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_copies.push_back(copy);
    }

private:
    // Owned, and only cloned or asked about its groups; no text is ever set on it.
    URegularExpression* m_compiled;
    std::mutex m_mutex;
    std::vector<URegularExpression*> m_copies;
};

// A rewriter without a pattern replaces a leading folder; the null matcher is how rewrite tells
// the two kinds apart.
PathRewriter::Session::Session(const PathRewriter& rewriter)
    : m_rewriter(rewriter),
      m_matcher(rewriter.m_pattern ? rewriter.m_pattern->borrow() : nullptr) {}

PathRewriter::Session::~Session() {
    if (m_matcher != nullptr) {
        m_rewriter.m_pattern->giveBack(m_matcher);
    }
}

// path must not view out's own text, because out is overwritten while path is still read. After
// false, out may hold leftovers and is not to be used.
bool PathRewriter::Session::rewrite(std::u16string_view path, std::u16string& out) {
    const PathRewrite& rule = m_rewriter.m_rewrite;
    if (m_matcher == nullptr) {
        // With from "/old/" and to "/new/", "/old/a.mp3" becomes "/new/a.mp3". A path that is just
        // "/old" does not match.
        if (!path.starts_with(rule.from)) {
            return false;
        }
        out.assign(rule.to);
        out.append(path.substr(rule.from.size()));
        // False when both folders are the same, so such rows are not counted as rewritten.
        return out != path;
    }
    if (path.size() > kMostUnits / 2) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    // ICU keeps a pointer to the text, not a copy, so path has to stay alive until the last
    // replaceAll below.
    uregex_setText(m_matcher, path.data(), static_cast<int32_t>(path.size()), &status);
    // Looking for a match first spares paths without one the replacement. The find does not use up
    // that match, since replaceAll starts again from the beginning.
    if (U_FAILURE(status) || !uregex_find(m_matcher, 0, &status) || U_FAILURE(status)) {
        return false;
    }
    const std::u16string& to = rule.to;
    // Callers pass the same out for many paths, so using its full capacity makes a second attempt
    // rare once it has grown.
    out.resize(std::max<std::size_t>(out.capacity(), path.size() + to.size() + 16));
    int32_t length = uregex_replaceAll(m_matcher, to.data(), static_cast<int32_t>(to.size()),
                                       out.data(), static_cast<int32_t>(out.size()), &status);
    // Even when the buffer is too small ICU returns the full length: a result of 120 units in a
    // buffer of 100 gives 120, and the second run gets 121. The warning means that the text fitted
    // but its terminating zero did not. The status is cleared because ICU calls do nothing while
    // it holds a failure.
    if (status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING) {
        out.resize(static_cast<std::size_t>(length) + 1);
        status = U_ZERO_ERROR;
        length = uregex_replaceAll(m_matcher, to.data(), static_cast<int32_t>(to.size()),
                                   out.data(), static_cast<int32_t>(out.size()), &status);
    }
    if (U_FAILURE(status)) {
        return false;
    }
    out.resize(static_cast<std::size_t>(length));
    // A pattern that would delete the entire path leaves the entry as it was.
    return !out.empty() && out != path;
}

// Defined here because destroying m_pattern needs the full Pattern, which the header only
// declares.
PathRewriter::~PathRewriter() = default;

Result<std::shared_ptr<const PathRewriter>> PathRewriter::make(const PathRewrite& rewrite) {
    // The constructor is private, so make_shared could not call it.
    std::shared_ptr<PathRewriter> rewriter(new PathRewriter);
    rewriter->m_rewrite = rewrite;
    if (rewrite.kind == PathRewrite::Kind::LeadingFolder) {
        if (rewrite.from.empty()) {
            return Failure{FailureKind::NotAPlaylist, "Name the folder to replace"};
        }
        if (rewrite.to.empty()) {
            return Failure{FailureKind::NotAPlaylist, "Name the folder that takes its place"};
        }
        rewriter->m_rewrite.from = withSlash(rewrite.from);
        rewriter->m_rewrite.to = withSlash(rewrite.to);
        return std::shared_ptr<const PathRewriter>(std::move(rewriter));
    }
    if (rewrite.from.empty()) {
        return Failure{FailureKind::NotAPlaylist, "Write the pattern to look for"};
    }
    if (rewrite.from.size() > kMostUnits || rewrite.to.size() > kMostUnits) {
        return Failure{FailureKind::NotAPlaylist, "The pattern is too long"};
    }
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    URegularExpression* compiled = uregex_open(
        rewrite.from.data(), static_cast<int32_t>(rewrite.from.size()), 0, &where, &status);
    if (U_FAILURE(status)) {
        if (compiled != nullptr) {
            uregex_close(compiled);
        }
        // ICU's offset starts at 0 and the message counts from 1: offset 3 reads as character 4.
        return Failure{FailureKind::NotAPlaylist, "The pattern is not a regular expression (" +
                                                      std::string(u_errorName(status)) +
                                                      " at character " +
                                                      std::to_string(where.offset + 1) + ")"};
    }
    // From here the rewriter owns the compiled pattern, so the failure return below closes it too.
    rewriter->m_pattern = std::make_unique<Pattern>(compiled);
    if (std::string fault = replacementFault(compiled, rewrite.to); !fault.empty()) {
        return Failure{FailureKind::NotAPlaylist, std::move(fault)};
    }
    return std::shared_ptr<const PathRewriter>(std::move(rewriter));
}

// Borrows and returns a matcher on every call, which for a pattern takes the pool's lock twice;
// loops over many rows hold one Session instead.
bool PathRewriter::rewrite(std::u16string_view path, std::u16string& out) const {
    Session session(*this);
    return session.rewrite(path, out);
}

namespace {

// Calls each(row) for the chosen rows (all where rows is empty) of one piece.
template <class Each>
void forRowsOf(std::size_t piece, std::size_t count, std::span<const std::size_t> rows,
               const Each& each) {
    // Pieces divide positions in rows, not row numbers, so the piece count must come from the same
    // total. Of 40,000 positions, piece 2 covers 32,768 up to 40,000.
    const std::size_t total = rows.empty() ? count : rows.size();
    const std::size_t first = piece * kRowsPerPiece;
    const std::size_t last = std::min(total, first + kRowsPerPiece);
    for (std::size_t i = first; i < last; ++i) {
        const std::size_t row = rows.empty() ? i : rows[i];
        // A chosen row past the end of the list is passed over.
        if (row < count) {
            each(row);
        }
    }
}

}  // namespace

RewritePreview previewRewrite(const EntryStore& entries, std::span<const std::size_t> rows,
                              const PathRewriter& rewriter, std::size_t shown) {
    const std::size_t pieces = piecesFor(rows.empty() ? entries.size() : rows.size());
    std::vector<RewritePreview> parts(pieces);
    // Each piece fills its own part, so counting needs no lock.
    inPieces(threadsWorthUsing(), pieces, [&](std::size_t piece) {
        RewritePreview& part = parts[piece];
        PathRewriter::Session session(rewriter);
        std::u16string out;
        forRowsOf(piece, entries.size(), rows, [&](std::size_t row) {
            const std::u16string_view path = splitEntry(entries.at(row)).path;
            if (!session.rewrite(path, out)) {
                return;
            }
            ++part.rewritten;
            part.existing += names(out) ? 1 : 0;
            // A piece cannot know how many rows earlier pieces will find, so each keeps up to
            // shown of them.
            if (part.first.size() < shown) {
                part.first.push_back({row, std::u16string(path), out});
            }
        });
    });
    RewritePreview preview;
    // With shown at 5, a first part holding 2 rows and a second holding 5 give those 2 and then 3.
    // The totals still count every rewritten row.
    for (RewritePreview& part : parts) {
        preview.rewritten += part.rewritten;
        preview.existing += part.existing;
        for (RewritePreview::Row& row : part.first) {
            if (preview.first.size() < shown) {
                preview.first.push_back(std::move(row));
            }
        }
    }
    return preview;
}

EntryStore rewritePaths(const EntryStore& entries, std::span<const std::size_t> rows,
                        const PathRewriter& rewriter) {
    // One flag for each entry, since the result holds unchosen entries too. It stays empty when
    // all rows are meant, and the threads only read it.
    std::vector<char> chosen;
    if (!rows.empty()) {
        chosen.assign(entries.size(), 0);
        for (const std::size_t row : rows) {
            if (row < entries.size()) {
                chosen[row] = 1;
            }
        }
    }
    // Each piece makes its own rows' entries, in order; the pieces are joined in order.
    const std::size_t pieces = piecesFor(entries.size());
    std::vector<EntryStore> parts(pieces);
    inPieces(threadsWorthUsing(), pieces, [&](std::size_t piece) {
        PathRewriter::Session session(rewriter);
        std::u16string out;
        // Runs over the full list whatever was chosen, so that every entry lands in its place.
        forRowsOf(piece, entries.size(), {}, [&](std::size_t row) {
            const std::u16string_view entry = entries.at(row);
            const EntryParts split = splitEntry(entry);
            // The flag is tested first, so unchosen rows cost no matching. A rewrite that returns
            // false also leads to the plain copy below.
            if ((chosen.empty() || chosen[row] != 0) && session.rewrite(split.path, out)) {
                parts[piece].push_back(makeEntry(split.title, out));
            } else {
                parts[piece].push_back(entry);
            }
        });
    });
    EntryStore rewritten = std::move(parts.front());
    for (std::size_t i = 1; i < parts.size(); ++i) {
        rewritten.append(parts[i]);
    }
    return rewritten;
}

namespace {

// NFC leaves ASCII text unchanged, so such paths can skip ICU.
bool isAscii(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

// Whether normalising can change the path: a '/' twice, a "." folder, a '/' at the end, or a
// character outside ASCII.
bool mayChange(std::u16string_view path) {
    if (!isAscii(path)) {
        return true;
    }
    // The size test keeps the root "/" from counting as a path with a slash at its end.
    if (path.size() > 1 && path.back() == u'/') {
        return true;
    }
    if (path.ends_with(u"/.") || path.starts_with(u"./")) {
        return true;
    }
    return path.find(u"//") != std::u16string_view::npos ||
           path.find(u"/./") != std::u16string_view::npos;
}

}  // namespace

std::u16string normalisedPath(std::u16string_view path) {
    // A web address is left alone because the loop below would shrink its "//" to one slash.
    if (formats::isWebAddress(path) || !mayChange(path)) {
        return std::u16string(path);
    }
    std::u16string composed(path);
    // A quarter of the limit keeps the buffer size of three times the path plus one within
    // int32_t. A longer path is not composed but still has its slashes tidied.
    if (!isAscii(path) && path.size() <= kMostUnits / 4) {
        UErrorCode status = U_ZERO_ERROR;
        // Makes two spellings of one letter equal: "e" followed by U+0301 becomes U+00E9. The
        // instance belongs to ICU and must not be closed.
        const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
        if (U_SUCCESS(status)) {
            // NFC grows UTF-16 text to at most three times its length; the extra unit is for the
            // terminating zero.
            composed.assign(path.size() * 3 + 1, u'\0');
            const int32_t length =
                unorm2_normalize(nfc, path.data(), static_cast<int32_t>(path.size()),
                                 composed.data(), static_cast<int32_t>(composed.size()), &status);
            composed.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
            if (U_FAILURE(status)) {
                composed.assign(path);
            }
        }
    }
    // Names between the '/'s, without the empty ones and ".".
    std::u16string normal;
    normal.reserve(composed.size());
    const bool absolute = !composed.empty() && composed.front() == u'/';
    std::size_t at = 0;
    // The last round may start at the very end, where the name is empty and adds nothing.
    // "/a//./b/" yields "", "a", "", ".", "b" and "", which join to "/a/b".
    while (at <= composed.size()) {
        std::size_t end = composed.find(u'/', at);
        if (end == std::u16string::npos) {
            end = composed.size();
        }
        const std::u16string_view name = std::u16string_view(composed).substr(at, end - at);
        // ".." is kept: where a folder is a link, going into it and up again need not lead back to
        // where one was.
        if (!name.empty() && name != u".") {
            if (!normal.empty() || absolute) {
                normal += u'/';
            }
            normal += name;
        }
        at = end + 1;
    }
    // An absolute path without names, such as "//", is the root. A relative one such as "./" comes
    // out empty.
    if (normal.empty() && absolute) {
        normal = u"/";
    }
    return normal;
}

Duplicates findDuplicates(const EntryStore& entries) {
    const std::size_t count = entries.size();
    // A path's key is the path itself where normalising cannot change it, so most keys cost
    // nothing to make; the others are kept by their piece, in a deque that never moves them.
    std::vector<std::u16string_view> keys(count);
    std::vector<std::size_t> hashes(count);
    const std::size_t pieces = piecesFor(count);
    std::vector<std::deque<std::u16string>> made(pieces);
    inPieces(threadsWorthUsing(), pieces, [&](std::size_t piece) {
        forRowsOf(piece, count, {}, [&](std::size_t row) {
            std::u16string_view path = splitEntry(entries.at(row)).path;
            if (!formats::isWebAddress(path) && mayChange(path)) {
                // The key views the string kept in made, which must therefore outlive the grouping
                // below.
                path = made[piece].emplace_back(normalisedPath(path));
            }
            keys[row] = path;
            hashes[row] = std::hash<std::u16string_view>()(path);
        });
    });
    // Rows of one path lie side by side once sorted by the hash of their key, earliest first;
    // a run of one hash is split by the keys themselves, so a collision groups nothing. A
    // sort of compact pairs beats a hash set of a million rows, which misses the cache on
    // every insert.
    std::vector<std::pair<std::size_t, std::uint32_t>> order(count);
    for (std::size_t row = 0; row < count; ++row) {
        // Rows are held in 32 bits to keep the pairs small, which requires a list of fewer than
        // 2^32 entries.
        order[row] = {hashes[row], static_cast<std::uint32_t>(row)};
    }
    std::sort(order.begin(), order.end());
    Duplicates duplicates;
    std::vector<std::vector<std::size_t>> run;
    for (std::size_t at = 0; at < count;) {
        std::size_t end = at + 1;
        while (end < count && order[end].first == order[at].first) {
            ++end;
        }
        if (end - at > 1) {
            run.clear();
            // Say rows 2, 5 and 9 share a hash and have keys A, B and A: the groups become {2, 9}
            // and {5}. The first is kept and adds 1 to removed; the second is dropped as it has a
            // single row.
            for (std::size_t i = at; i < end; ++i) {
                const std::uint32_t row = order[i].second;
                const auto same = std::find_if(run.begin(), run.end(), [&](const auto& group) {
                    return keys[group.front()] == keys[row];
                });
                if (same == run.end()) {
                    run.push_back({row});
                } else {
                    same->push_back(row);
                }
            }
            for (std::vector<std::size_t>& group : run) {
                if (group.size() > 1) {
                    duplicates.removed += group.size() - 1;
                    duplicates.groups.push_back(std::move(group));
                }
            }
        }
        at = end;
    }
    // Groups were found in the order of their hashes; this puts them in list order. No two share a
    // first row, as each row joins one group at most.
    std::sort(duplicates.groups.begin(), duplicates.groups.end(),
              [](const auto& a, const auto& b) { return a.front() < b.front(); });
    return duplicates;
}

EntryStore withoutDuplicates(const EntryStore& entries, const Duplicates& duplicates) {
    std::vector<char> goes(entries.size(), 0);
    for (const std::vector<std::size_t>& group : duplicates.groups) {
        // Starts at 1 because the group's first row is the one that stays.
        for (std::size_t i = 1; i < group.size(); ++i) {
            if (group[i] < goes.size()) {
                goes[group[i]] = 1;
            }
        }
    }
    EntryStore kept;
    for (std::size_t row = 0; row < entries.size(); ++row) {
        if (goes[row] == 0) {
            kept.push_back(entries.at(row));
        }
    }
    return kept;
}

}  // namespace vorlacue::document
