#include "document/missing_check.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <thread>
#include <unordered_map>

#include "base/text/text_codec.h"
#include "playlist/entry.h"
#include "playlist/formats/references.h"
#include "sys/file_status.h"
#include "sys/mounts.h"

namespace vorlacue::document {
namespace {

bool under(std::string_view path, std::string_view folder) {
    if (folder == "/") {
        return true;
    }
    return path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
           path[folder.size()] == '/';
}

// The deepest of the points that holds path, or nothing.
const std::string* holdingPoint(std::string_view path, const std::vector<std::string>& points) {
    const std::string* best = nullptr;
    for (const std::string& point : points) {
        if (under(path, point) && (best == nullptr || point.size() > best->size())) {
            best = &point;
        }
    }
    return best;
}

// Whether a stat of the path comes back within the time. One that does not is left to come
// back on a thread of its own: a volume of a network that went away can hold it for minutes.
bool answersWithin(const std::string& path, std::chrono::milliseconds within,
                   const std::atomic<bool>& cancel) {
    struct Probe {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
    };
    auto probe = std::make_shared<Probe>();
    try {
        std::thread([probe, path] {
            pathExists(FilePath::fromBytes(path));
            const std::lock_guard<std::mutex> lock(probe->mutex);
            probe->answered = true;
            probe->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return true;  // no thread to wait with: the look itself will tell
    }
    // In short waits, so a look the next change cancels ends at once rather than after the
    // whole time.
    const auto until = std::chrono::steady_clock::now() + within;
    std::unique_lock<std::mutex> lock(probe->mutex);
    while (!probe->answered && !cancel.load() && std::chrono::steady_clock::now() < until) {
        probe->done.wait_for(lock, std::chrono::milliseconds(20));
    }
    return probe->answered;
}

// A desktop mounts a removable disk in a folder of its own below /media/USER or
// /run/media/USER, made when the disk comes and removed when it goes: a path in such a
// folder that is not there is on a disk that is away.
bool removableAway(std::string_view path) {
    std::size_t skip = 0;
    if (path.substr(0, 7) == "/media/") {
        skip = 7;
    } else if (path.substr(0, 11) == "/run/media/") {
        skip = 11;
    } else {
        return false;
    }
    const std::size_t user = path.find('/', skip);
    const std::size_t disk = user == std::string_view::npos ? user : path.find('/', user + 1);
    if (disk == std::string_view::npos) {
        return false;
    }
    return !pathExists(FilePath::fromBytes(std::string(path.substr(0, disk))));
}

}  // namespace

void PathList::add(std::u16string_view path) {
    // No name of a file system is longer than 255 bytes, nor a unit shorter than a byte: a
    // path of longer names names nothing, and is not copied to be told so.
    std::size_t run = 0;
    for (const char16_t c : path) {
        run = c == u'/' ? 0 : run + 1;
        if (run > 255) {
            path = u"\t";  // no path of a file, and so missing
            break;
        }
    }
    std::string bytes = encodeText(path);
    const std::size_t most = std::min({bytes.size(), m_previous.size(), std::size_t{UINT32_MAX}});
    std::size_t shared = 0;
    while (shared < most && bytes[shared] == m_previous[shared]) {
        ++shared;
    }
    m_shared.push_back(static_cast<std::uint32_t>(shared));
    m_tailLengths.push_back(static_cast<std::uint32_t>(bytes.size() - shared));
    m_tails.append(bytes, shared);
    m_previous = std::move(bytes);
}

const std::string& PathList::Reader::next() {
    m_path.resize(m_list.m_shared[m_index]);
    const std::size_t length = m_list.m_tailLengths[m_index];
    m_path.append(m_list.m_tails, m_at, length);
    m_at += length;
    ++m_index;
    return m_path;
}

MissingCheck::MissingCheck(std::chrono::milliseconds answerWithin) : m_answerWithin(answerWithin) {}

std::optional<CheckedList> MissingCheck::check(const EntryStore& entries,
                                               const std::atomic<bool>& cancel) {
    PathList paths;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        paths.add(splitEntry(entries.at(i)).path);
    }
    return check(paths, cancel);
}

std::optional<CheckedList> MissingCheck::check(const PathList& paths,
                                               const std::atomic<bool>& cancel) {
    const std::vector<Mount> mounted = mountedNow();
    std::vector<std::string> mountedPoints;
    std::vector<std::string> network;
    for (const Mount& mount : mounted) {
        mountedPoints.push_back(mount.point);
        if (isNetworkType(mount.type)) {
            network.push_back(mount.point);
        }
    }
    std::sort(mountedPoints.begin(), mountedPoints.end());
    // Volumes that ought to be here but are not: fstab's, and those seen mounted before.
    std::vector<std::string> away;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (const Mount& mount : mountsOfFstab()) {
            m_seenMounted.insert(mount.point);
        }
        for (const std::string& point : m_seenMounted) {
            if (!std::binary_search(mountedPoints.begin(), mountedPoints.end(), point)) {
                away.push_back(point);
            }
        }
        m_seenMounted.insert(mountedPoints.begin(), mountedPoints.end());
    }
    // A network volume answers once or is taken as away for the whole check.
    std::unordered_map<std::string, bool> answering;

    CheckedList checked;
    checked.states.resize(paths.size(), PathState::Present);
    PathList::Reader reader(paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if ((i & 255) == 0 && cancel.load(std::memory_order_relaxed)) {
            return std::nullopt;
        }
        const std::string& bytes = reader.next();
        const std::string_view path = bytes;
        PathState& state = checked.states[i];
        if (formats::addressSchemeLength(path) > 0) {
            state = PathState::NotChecked;
            continue;
        }
        // A relative path, or a Windows drive's, names nothing here.
        if (path.empty() || path.front() != u'/') {
            state = PathState::Missing;
            ++checked.missing;
            continue;
        }
        if (!network.empty()) {
            if (const std::string* point = holdingPoint(bytes, network)) {
                auto [at, added] = answering.emplace(*point, true);
                if (added) {
                    at->second = answersWithin(*point, m_answerWithin, cancel);
                }
                if (!at->second) {
                    state = PathState::Offline;
                    ++checked.offline;
                    continue;
                }
            }
        }
        if (pathExists(FilePath::fromBytes(bytes))) {
            continue;
        }
        if (holdingPoint(bytes, away) != nullptr || removableAway(bytes)) {
            state = PathState::Offline;
            ++checked.offline;
        } else {
            state = PathState::Missing;
            ++checked.missing;
        }
    }
    return checked;
}

}  // namespace vorlacue::document
