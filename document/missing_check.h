// Which entries of a list name no file: looked at off the window's thread, given up as soon as
// the list changes again. A file on a volume that is away (a disk not mounted, a share that
// does not answer) is offline rather than missing: it may well come back.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/entry_store.h"

namespace vorlacue::document {

enum class PathState : std::uint8_t {
    Present,
    Missing,     // names no file, and nothing says its volume is away
    Offline,     // lies on a volume that is not mounted or does not answer
    NotChecked,  // a web address
};

// The paths of a list's entries as the file system's bytes, kept for a look that runs while
// the list goes on changing. Each is kept as what it adds to the one before it: the paths of
// one album share their folder, a deep tree's paths their whole start, and a list of long
// paths costs little more than its names.
class PathList {
public:
    // Adds an entry's path.
    void add(std::u16string_view path);
    std::size_t size() const { return m_shared.size(); }

    // Reads the paths in order, each valid until the next.
    class Reader {
    public:
        explicit Reader(const PathList& list) : m_list(list) {}
        const std::string& next();

    private:
        const PathList& m_list;
        std::size_t m_index = 0;
        std::size_t m_at = 0;
        std::string m_path;
    };

private:
    std::string m_previous;
    std::string m_tails;
    std::vector<std::uint32_t> m_shared;  // bytes shared with the path before
    std::vector<std::uint32_t> m_tailLengths;
};

struct CheckedList {
    std::vector<PathState> states;  // one for each entry, in list order
    std::size_t missing = 0;
    std::size_t offline = 0;
};

// Looks at entries' paths. One object serves a window for its whole run: it remembers every
// volume it saw mounted, so one taken away later counts as away, as fstab's volumes do.
class MissingCheck {
public:
    // How long a look at a network volume may take before the volume counts as not
    // answering.
    explicit MissingCheck(std::chrono::milliseconds answerWithin = std::chrono::seconds(2));

    // The state of each entry, or nothing when cancel was set on the way. May run on any
    // thread, several at once.
    std::optional<CheckedList> check(const PathList& paths, const std::atomic<bool>& cancel);
    // The same for the entries' paths as they are.
    std::optional<CheckedList> check(const EntryStore& entries, const std::atomic<bool>& cancel);

private:
    std::chrono::milliseconds m_answerWithin;
    std::mutex m_mutex;
    std::set<std::string> m_seenMounted;  // under m_mutex
};

}  // namespace vorlacue::document
