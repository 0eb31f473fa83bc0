// Which entries of a list name no file: looked at off the window's thread, given up as soon as
// the list changes again. A file on a volume that is away (a disk not mounted, a share that
// does not answer) is offline rather than missing: it may well come back.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "playlist/entry_store.h"

namespace vorlacue::document {

enum class PathState : std::uint8_t {
    Present,
    Missing,     // names no file, and nothing says its volume is away
    Offline,     // lies on a volume that is not mounted or does not answer
    NotChecked,  // a web address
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
    std::optional<CheckedList> check(const EntryStore& entries, const std::atomic<bool>& cancel);

private:
    std::chrono::milliseconds m_answerWithin;
    std::mutex m_mutex;
    std::set<std::string> m_seenMounted;  // under m_mutex
};

}  // namespace vorlacue::document
