#include "document/recovery_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "sys/file_io.h"

namespace vorlacue {

namespace {

constexpr const char* kFolder = "vorlacue";
constexpr std::string_view kWindowPrefix = "window-";
// The one recovery file of the versions before windows kept their own.
constexpr std::string_view kFirstVersionFile = "recovery";
constexpr const char* kAsideSuffix = ".damaged";
// Pieces of the size Save writes in, so that a write costs as few calls as Save's.
constexpr std::size_t kPieceBytes = 256 * 1024;
// The list is written afresh once its journal outgrows it (or this, for a small list), and
// once replaying the journal at the next start would move more than this many entries, so
// that a restore costs about as much as reading the list. Each record of an insert or an
// erase costs a move of the entries after it.
constexpr std::uint64_t kJournalFloor = std::uint64_t{1} << 20;
constexpr std::uint64_t kReplayBudget = std::uint64_t{64} << 20;

std::string errorText(int error) {
    return std::generic_category().message(error);
}

bool failWith(std::string& reason, std::string why) {
    reason = std::move(why);
    return false;
}

std::string stateFolder() {
    // A relative value is no value: the folder would move with the current one.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        return state;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') {
        return {};
    }
    return std::string(home) + "/.local/state";
}

// A name nobody can predict, for a file on its way into place.
std::string unpredictableName(const std::string& prefix) {
    return prefix + unpredictableLetters(12);
}

// ---- Reading what windows that are gone left -------------------------------------------

// Reads the whole of the open file, of size bytes as it was opened.
bool readOpenFile(int fd, std::size_t size, std::string& bytes, std::string& reason) {
    try {
        bytes.assign(size, '\0');
    } catch (const std::bad_alloc&) {
        return failWith(reason, "There is not enough memory to read it");
    }
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got =
            ::pread(fd, bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return failWith(reason, errorText(errno));
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return true;
}

// A window's recovery, or the single one that earlier versions kept.
bool isRecoveryName(std::string_view name) {
    return name == kFirstVersionFile ||
           (name.starts_with(kWindowPrefix) && name.find('.') == std::string_view::npos);
}

std::vector<std::string> recoveryNames(int folder) {
    std::vector<std::string> names;
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0) {
            ::close(listed);
        }
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        if (isRecoveryName(e->d_name)) {
            names.emplace_back(e->d_name);
        }
    }
    ::closedir(dir);
    return names;
}

// ---- Writing -------------------------------------------------------------------------

// Renames from to to in the folder unless to exists; a file system without the no-replace
// rename gets a look first and a plain rename, which serves for a name nobody can guess.
int renameNoReplace(int folder, const std::string& from, const std::string& to) {
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL) {
        return -1;
    }
    struct stat st {};
    if (::fstatat(folder, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(folder, from.c_str(), folder, to.c_str());
}

// Every byte at its place, or the reason it could not be.
bool writeAllAt(int fd, std::string_view bytes, off_t at, std::string& reason) {
    while (!bytes.empty()) {
        const ssize_t written =
            ::pwrite(fd, bytes.data(), std::min<std::size_t>(bytes.size(), 1 << 30), at);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return failWith(reason, errorText(written < 0 ? errno : ENOSPC));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        at += written;
    }
    return true;
}

bool syncedWrite(int fd, std::string_view bytes, off_t at, std::string& reason) {
    if (!writeAllAt(fd, bytes, at, reason)) {
        return false;
    }
    // The promise is the change kept within moments, power cut or not: the data and the
    // file's new size reach the disk now. Times are not needed for reading it back.
    if (::fdatasync(fd) != 0) {
        return failWith(reason, errorText(errno));
    }
    return true;
}

}  // namespace

// ---- The folder ------------------------------------------------------------------------

FilePath recoveryFolderPath() {
    const std::string state = stateFolder();
    return state.empty() ? FilePath() : FilePath::fromBytes(state + '/' + kFolder);
}

RecoveryFolder::State RecoveryFolder::open(bool make, std::string& reason) {
    m_path = recoveryFolderPath();
    if (m_path.empty()) {
        reason = "There is no home folder to keep it in";
        return State::Refused;
    }
    ResolvedPath reached =
        openFolderSafely(m_path, make ? MissingFolders::Make : MissingFolders::Refuse);
    if (!reached) {
        if (reached.error == ENOENT && !make) {
            return State::Missing;
        }
        reason = reached.reason;
        return State::Refused;
    }
    struct stat st {};
    if (::fstat(reached.folder.get(), &st) != 0) {
        reason = errorText(errno);
        return State::Refused;
    }
    if (st.st_uid != ::geteuid()) {
        reason = "It belongs to another user";
        return State::Refused;
    }
    // Changing the mode of a folder found so would change what may already be exposed; the
    // user decides about it.
    if ((st.st_mode & 077) != 0) {
        reason = "Other users may enter it; only its owner should (chmod 700 makes it so)";
        return State::Refused;
    }
    // The user's own folder is readable, so the walk opened it for listing and syncing.
    if ((::fcntl(reached.folder.get(), F_GETFL) & O_PATH) != 0) {
        reason = errorText(EACCES);
        return State::Refused;
    }
    m_fd = std::move(reached.folder);
    return State::Open;
}

// ---- The keeper ------------------------------------------------------------------------

// A recovery found at the start, held open and locked until it may go.
struct RecoveryKeeper::Orphan {
    Descriptor folder;
    Descriptor file;
    std::string name;
};

class RecoveryKeeper::Worker {
public:
    struct Batch {
        std::vector<Edit> edits;
        bool unsaved = false;
        std::vector<std::shared_ptr<Orphan>> orphans;
    };

    ~Worker() {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    void submit(Batch batch) {
        std::unique_lock lock(m_mutex);
        m_queue.push_back(std::move(batch));
        ++m_submitted;
        if (!m_thread.joinable() && !m_inline) {
            try {
                m_thread = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                // No thread to be had: the window keeps its list itself, only more slowly.
                m_inline = true;
            }
        }
        if (m_inline) {
            std::vector<Batch> batches = std::exchange(m_queue, {});
            lock.unlock();
            process(batches);
            lock.lock();
            m_done += batches.size();
            return;
        }
        lock.unlock();
        m_wake.notify_one();
    }

    // Which request for the list whole is the latest (0: none yet). The window hands over a
    // share of its list with its next step once this grows.
    std::uint64_t wholeWanted() const { return m_wholeWanted.load(std::memory_order_acquire); }

    bool flush(std::string& reason) {
        std::unique_lock lock(m_mutex);
        const std::uint64_t target = m_submitted;
        m_finished.wait(lock, [&] { return m_done >= target; });
        reason = m_error;
        return m_error.empty();
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return !m_queue.empty() || m_stop; });
            if (m_queue.empty()) {
                return;
            }
            // Everything waiting goes to the disk at once: a burst of steps costs one sync.
            std::vector<Batch> batches = std::exchange(m_queue, {});
            lock.unlock();
            process(batches);
            lock.lock();
            m_done += batches.size();
            m_finished.notify_all();
        }
    }

    void process(std::vector<Batch>& batches) {
        std::string reason;
        bool kept = false;
        try {
            kept = keep(batches, reason);
        } catch (const std::bad_alloc&) {
            // A change may have been missed: the list whole again puts it right.
            m_lost = true;
            wantWhole(true);
            reason = "There is not enough memory to keep it";
        }
        const std::lock_guard lock(m_mutex);
        m_error = kept ? std::string() : reason;
    }

    // Asks the window for its list whole; required: the file cannot be brought up to date
    // without it (there is none, it is damaged, or changes were missed).
    void wantWhole(bool required) {
        m_wholeRequired = m_wholeRequired || required;
        m_wholeWanted.store(++m_wholeRequests, std::memory_order_release);
    }

    // The number of entries the list has after record, or false when it names an entry the
    // list does not have.
    static bool sizeAfter(const JournalRecord& record, std::uint64_t& size) {
        switch (record.kind) {
            case JournalRecord::Kind::Insert:
                if (record.index > size) {
                    return false;
                }
                ++size;
                return true;
            case JournalRecord::Kind::Erase:
                if (record.index >= size) {
                    return false;
                }
                --size;
                return true;
            case JournalRecord::Kind::Append:
                size += record.entries.size();
                return true;
            case JournalRecord::Kind::Cut:
                if (record.index > size) {
                    return false;
                }
                size = record.index;
                return true;
            case JournalRecord::Kind::TakenIn:
                return true;
        }
        return false;
    }

    void dropBase() {
        m_base = EntryStore();
        m_hasBase = false;
        m_afterBase.clear();
        m_afterBaseRecords = 0;
    }

    bool keep(std::vector<Batch>& batches, std::string& reason) {
        // The records since the end of the file, in order.
        std::string journal;
        std::size_t records = 0;
        for (Batch& batch : batches) {
            for (Edit& edit : batch.edits) {
                if (edit.whole) {
                    // A share of the window's list: held only until it is on the disk, so the
                    // text the window lets go of meanwhile is not kept for long.
                    m_size = edit.record.entries.size();
                    m_base = std::move(edit.record.entries);
                    m_hasBase = true;
                    m_wholeRequired = m_wholeRequired || edit.required;
                    m_afterBase.clear();
                    m_afterBaseRecords = 0;
                    m_lost = false;
                    continue;
                }
                const std::size_t start = journal.size();
                appendJournalRecord(edit.record, journal);
                ++records;
                if (m_hasBase) {
                    m_afterBase.append(journal, start);
                    ++m_afterBaseRecords;
                }
                if (!sizeAfter(edit.record, m_size)) {
                    m_lost = true;
                }
            }
            m_unsaved = batch.unsaved;
            m_orphans.insert(m_orphans.end(), batch.orphans.begin(), batch.orphans.end());
        }
        if (!m_unsaved) {
            // Saved, loaded or taken back to that: nothing for a next start, and the lists
            // restored from the orphans are in the file the user chose.
            dropBase();
            m_wholeRequired = false;
            removeOwnFile();
            removeOrphans();
            return true;
        }
        if (m_lost && !m_hasBase) {
            wantWhole(true);
            return failWith(reason, "There was not enough memory to keep it");
        }
        // The files restored from are named in this one before they go, so that a kill
        // between the two cannot bring their lists back twice.
        const std::string taken = takenInRecord();
        const bool fileGood = m_file.valid() && !m_broken;
        if (m_hasBase) {
            if (writeWhole(m_base, reason)) {
                const std::string after = std::exchange(m_afterBase, {}) + taken;
                const std::size_t afterRecords = std::exchange(m_afterBaseRecords, 0);
                dropBase();
                m_wholeRequired = false;
                if (!appendToJournal(after, afterRecords, reason)) {
                    wantWhole(true);
                    return false;
                }
                removeOrphans();
                return true;
            }
            if (m_wholeRequired || !fileGood) {
                return false;  // the list is tried again with the next change, or at a flush
            }
            // A list written afresh only because the journal grew long may find no room where
            // a record still fits: the journal then goes on, and the list is asked for again.
            dropBase();
            wantWhole(false);
        } else if (!fileGood) {
            wantWhole(true);
            return failWith(reason, m_error.empty()
                                        ? std::string("The list is not written whole yet")
                                        : m_error);
        }
        journal += taken;
        if (!appendToJournal(journal, records, reason)) {
            wantWhole(true);
            return false;
        }
        if (m_journalBytes > std::max(m_baseBytes, kJournalFloor) ||
            m_records * (m_size + 1) > kReplayBudget) {
            wantWhole(false);
        }
        removeOrphans();
        return true;
    }

    bool openFolder(std::string& reason) {
        return m_folderOpen ||
               (m_folderOpen = m_folder.open(true, reason) == RecoveryFolder::State::Open);
    }

    bool appendToJournal(const std::string& journal, std::size_t records, std::string& reason) {
        if (journal.empty()) {
            return true;
        }
        if (!syncedWrite(m_file.get(), journal, static_cast<off_t>(m_end), reason)) {
            // A record cut short would end the journal where it is read; gone, the next
            // change writes the list whole.
            // Cut back to its last whole record, or not: the list goes whole next time anyway.
            [[maybe_unused]] const int cut = ::ftruncate(m_file.get(), static_cast<off_t>(m_end));
            m_broken = true;
            return false;
        }
        m_end += journal.size();
        m_journalBytes += journal.size();
        m_records += records;
        return true;
    }

    // The list written afresh, into a file that is locked before it takes the window's name,
    // so no start ever sees it unlocked while this window lives.
    bool writeWhole(const EntryStore& list, std::string& reason) {
        if (!openFolder(reason)) {
            return false;
        }
        const int folder = m_folder.fd();
        Descriptor file(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        const bool unnamed = file.valid() && ::access("/proc/self/fd", X_OK) == 0;
        std::string temporary;
        if (!unnamed) {
            file.reset();
            for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
                temporary = unpredictableName("." + std::string(kWindowPrefix));
                file =
                    Descriptor(::openat(folder, temporary.c_str(),
                                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
                if (!file.valid() && errno != EEXIST) {
                    break;
                }
            }
            if (!file.valid()) {
                return failWith(reason, "Cannot create a file in it: " + errorText(errno));
            }
        }
        const auto removeTemporary = [&] {
            if (!temporary.empty()) {
                ::unlinkat(folder, temporary.c_str(), 0);
            }
        };
        off_t at = 0;
        bool written = writeRecoveryInPieces(list, kPieceBytes, [&](std::string_view piece) {
            if (!writeAllAt(file.get(), piece, at, reason)) {
                return false;
            }
            at += static_cast<off_t>(piece.size());
            return true;
        });
        if (const std::string taken = takenInRecord(); written && !taken.empty()) {
            written = writeAllAt(file.get(), taken, at, reason);
            at += static_cast<off_t>(taken.size());
        }
        if (written && ::fsync(file.get()) != 0) {
            written = failWith(reason, errorText(errno));
        }
        if (!written || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            if (written) {
                reason = errorText(errno);
            }
            removeTemporary();
            return false;
        }
        if (!putInPlace(file, unnamed, temporary, reason)) {
            removeTemporary();
            return false;
        }
        // The name is durable only once the folder is synced.
        ::fsync(folder);
        // The file replaced, with its lock, goes with the descriptor.
        m_file = std::move(file);
        m_end = static_cast<std::uint64_t>(at);
        m_baseBytes = m_end;
        m_journalBytes = 0;
        m_records = 0;
        m_broken = false;
        return true;
    }

    bool putInPlace(const Descriptor& file, bool unnamed, std::string& temporary,
                    std::string& reason) {
        const int folder = m_folder.fd();
        const std::string self = "/proc/self/fd/" + std::to_string(file.get());
        if (m_name.empty() || !m_file.valid()) {
            // A new name, or the old one again: linked whole, never over anything.
            for (int attempt = 0; attempt < 100; ++attempt) {
                if (m_name.empty()) {
                    m_name = unpredictableName(std::string(kWindowPrefix));
                }
                const int done = unnamed ? ::linkat(AT_FDCWD, self.c_str(), folder, m_name.c_str(),
                                                    AT_SYMLINK_FOLLOW)
                                         : renameNoReplace(folder, temporary, m_name);
                if (done == 0) {
                    temporary.clear();
                    return true;
                }
                if (errno != EEXIST) {
                    return failWith(reason, errorText(errno));
                }
                m_name.clear();
            }
            return failWith(reason, errorText(EEXIST));
        }
        if (unnamed) {
            for (int attempt = 0; attempt < 100 && temporary.empty(); ++attempt) {
                temporary = unpredictableName("." + std::string(kWindowPrefix));
                if (::linkat(AT_FDCWD, self.c_str(), folder, temporary.c_str(),
                             AT_SYMLINK_FOLLOW) != 0) {
                    const int failed = errno;
                    temporary.clear();
                    if (failed != EEXIST) {
                        return failWith(reason, errorText(failed));
                    }
                }
            }
        }
        if (temporary.empty() ||
            ::renameat(folder, temporary.c_str(), folder, m_name.c_str()) != 0) {
            return failWith(reason, errorText(errno));
        }
        temporary.clear();
        return true;
    }

    // A record naming the files restored from that are still to go; empty when none are.
    std::string takenInRecord() const {
        std::string bytes;
        if (!m_orphans.empty()) {
            JournalRecord record;
            record.kind = JournalRecord::Kind::TakenIn;
            for (const std::shared_ptr<Orphan>& orphan : m_orphans) {
                record.entries.push_back(std::u16string(orphan->name.begin(), orphan->name.end()));
            }
            appendJournalRecord(record, bytes);
        }
        return bytes;
    }

    void removeOwnFile() {
        if (!m_file.valid()) {
            return;
        }
        ::unlinkat(m_folder.fd(), m_name.c_str(), 0);
        ::fsync(m_folder.fd());
        m_file.reset();
    }

    void removeOrphans() {
        for (const std::shared_ptr<Orphan>& orphan : m_orphans) {
            // Only the file held locked goes, whatever now has its name.
            struct stat held {};
            struct stat named {};
            if (::fstat(orphan->file.get(), &held) == 0 &&
                ::fstatat(orphan->folder.get(), orphan->name.c_str(), &named,
                          AT_SYMLINK_NOFOLLOW) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                ::unlinkat(orphan->folder.get(), orphan->name.c_str(), 0);
                ::fsync(orphan->folder.get());
            }
        }
        m_orphans.clear();
    }

    // Shared with the window's thread.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::vector<Batch> m_queue;
    std::uint64_t m_submitted = 0;
    std::uint64_t m_done = 0;
    std::string m_error;
    std::atomic<std::uint64_t> m_wholeWanted{0};
    bool m_stop = false;
    bool m_inline = false;
    std::thread m_thread;

    // The keeper's thread alone.
    RecoveryFolder m_folder;
    bool m_folderOpen = false;
    // The list is not kept here: a share of it comes along when it is to be written whole,
    // and goes once it is.
    EntryStore m_base;  // the list to be written whole, while m_hasBase
    bool m_hasBase = false;
    std::string m_afterBase;  // the records of the changes after m_base, to follow it
    std::size_t m_afterBaseRecords = 0;
    std::uint64_t m_size = 0;  // the entries the window's list holds, as far as handed over
    bool m_lost = false;       // a change was missed
    bool m_wholeRequired = false;
    std::uint64_t m_wholeRequests = 0;
    bool m_unsaved = false;
    Descriptor m_file;  // the window's recovery, locked; invalid while there is none
    std::string m_name;
    std::uint64_t m_end = 0;  // where the next record goes
    std::uint64_t m_baseBytes = 0;
    std::uint64_t m_journalBytes = 0;
    std::uint64_t m_records = 0;
    bool m_broken = false;  // the journal could not be appended to: write the list afresh
    std::vector<std::shared_ptr<Orphan>> m_orphans;
};

RecoveryKeeper::RecoveryKeeper() : m_worker(std::make_unique<Worker>()) {}

RecoveryKeeper::~RecoveryKeeper() = default;

void RecoveryKeeper::inserted(std::size_t index, std::u16string_view text) {
    if (!m_worker) {
        return;
    }
    Edit edit;
    edit.record.kind = JournalRecord::Kind::Insert;
    edit.record.index = index;
    edit.record.text = text;
    m_pending.push_back(std::move(edit));
}

void RecoveryKeeper::erased(std::size_t index) {
    if (!m_worker) {
        return;
    }
    Edit edit;
    edit.record.kind = JournalRecord::Kind::Erase;
    edit.record.index = index;
    m_pending.push_back(std::move(edit));
}

void RecoveryKeeper::appended(const EntryStore& list, std::size_t first) {
    if (!m_worker) {
        return;
    }
    Edit edit;
    edit.record.kind = JournalRecord::Kind::Append;
    for (std::size_t i = first; i < list.size(); ++i) {
        edit.record.entries.push_back(list.at(i));
    }
    m_pending.push_back(std::move(edit));
}

void RecoveryKeeper::cut(std::size_t count) {
    if (!m_worker) {
        return;
    }
    Edit edit;
    edit.record.kind = JournalRecord::Kind::Cut;
    edit.record.index = count;
    m_pending.push_back(std::move(edit));
}

void RecoveryKeeper::replaced(const EntryStore&) {
    if (!m_worker) {
        return;
    }
    // What came before in this step is no longer needed, and the list goes whole when the
    // step is done (nothing is copied now: a Load leaves nothing unsaved).
    m_pending.clear();
    m_needWhole = true;
}

RecoveryKeeper::Edit RecoveryKeeper::whole(const EntryStore& list, bool required) {
    Edit edit;
    edit.whole = true;
    edit.required = required;
    // Shared, not copied: only the entries' places are, which for 100,000 entries takes what
    // copying 1.6 MB takes.
    edit.record.entries = list.share();
    return edit;
}

void RecoveryKeeper::settled(const EntryStore& list, bool unsaved) {
    if (!m_worker) {
        return;
    }
    const std::uint64_t wanted = m_worker->wholeWanted();
    const bool sendWhole = unsaved && (m_needWhole || wanted > m_wholeAnswered);
    if (m_pending.empty() && !sendWhole && unsaved == m_unsaved &&
        (!unsaved || m_orphans.empty())) {
        return;
    }
    Worker::Batch batch{{}, unsaved, {}};
    if (unsaved) {
        // The changes of the step go too, unless they are not all known, so that a list that
        // cannot be written whole can still be kept by its journal.
        if (!m_needWhole) {
            batch.edits = std::move(m_pending);
        }
        if (sendWhole) {
            batch.edits.push_back(whole(list, m_needWhole));
            m_needWhole = false;
            m_wholeAnswered = wanted;
        }
        batch.orphans = std::exchange(m_orphans, {});
    } else {
        // The recovery goes; the next unsaved list is written whole.
        m_needWhole = true;
    }
    m_pending.clear();
    m_unsaved = unsaved;
    m_worker->submit(std::move(batch));
}

bool RecoveryKeeper::flush(const EntryStore& list, std::string& reason) {
    if (!m_worker || m_worker->flush(reason)) {
        return true;
    }
    // Tried once more, with the list whole: room may have been made, or the folder mended,
    // since the failure.
    Worker::Batch batch{{}, m_unsaved, {}};
    if (m_unsaved) {
        batch.edits.push_back(whole(list, true));
        m_needWhole = false;
    }
    m_worker->submit(std::move(batch));
    return m_worker->flush(reason);
}

void RecoveryKeeper::finish() {
    m_worker.reset();
    m_orphans.clear();
}

FoundRecoveries RecoveryKeeper::takeOrphans() {
    FoundRecoveries found;
    RecoveryFolder folder;
    std::string reason;
    switch (folder.open(false, reason)) {
        case RecoveryFolder::State::Missing:
            return found;
        case RecoveryFolder::State::Refused:
            found.problems.push_back({folder.path(), reason});
            return found;
        case RecoveryFolder::State::Open:
            break;
    }
    struct Kept {
        timespec changed;
        std::string name;
        EntryStore list;
        std::shared_ptr<Orphan> orphan;
    };
    std::vector<Kept> kept;
    // Files whose lists another one here holds already: a window that restored them ended
    // before they went.
    std::set<std::string> absorbed;
    for (const std::string& name : recoveryNames(folder.fd())) {
        const FilePath path = folder.path() + u"/" + FilePath::fromBytes(name).text();
        Descriptor file(
            ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!file.valid() && errno == ENOENT) {
            continue;  // gone meanwhile, with its window
        }
        if (!file.valid() || ::fstat(file.get(), &st) != 0) {
            found.problems.push_back(
                {path, errno == ELOOP ? "It is a link, which a recovery file never is, and it "
                                        "is left as it is"
                                      : errorText(errno)});
            continue;
        }
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            found.problems.push_back({path, !S_ISREG(st.st_mode)
                                                ? "It is not a regular file, and it is left "
                                                  "as it is"
                                                : "It belongs to another user, and it is left "
                                                  "as it is"});
            continue;
        }
        // A window that lives holds its own locked; one that another start is restoring too.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        struct stat named {};
        if (::fstatat(folder.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
            continue;  // replaced or restored meanwhile
        }
        std::string bytes;
        EntryStore list;
        std::vector<std::u16string> takenIn;
        if (!readOpenFile(file.get(), static_cast<std::size_t>(st.st_size), bytes, reason) ||
            !readRecovery(bytes, list, reason, &takenIn)) {
            const std::string aside = name + kAsideSuffix;
            const bool setAside =
                ::renameat(folder.fd(), name.c_str(), folder.fd(), aside.c_str()) == 0;
            found.problems.push_back(
                {setAside ? folder.path() + u"/" + FilePath::fromBytes(aside).text() : path, reason,
                 true});
            continue;
        }
        if (list.empty()) {
            // An emptied list has nothing to bring back.
            ::unlinkat(folder.fd(), name.c_str(), 0);
            continue;
        }
        auto orphan = std::make_shared<Orphan>();
        orphan->folder = Descriptor(::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0));
        orphan->file = std::move(file);
        orphan->name = name;
        for (const std::u16string& taken : takenIn) {
            absorbed.insert(std::string(taken.begin(), taken.end()));
        }
        kept.push_back({st.st_mtim, name, std::move(list), std::move(orphan)});
    }
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        if (a.changed.tv_sec != b.changed.tv_sec) {
            return a.changed.tv_sec < b.changed.tv_sec;
        }
        if (a.changed.tv_nsec != b.changed.tv_nsec) {
            return a.changed.tv_nsec < b.changed.tv_nsec;
        }
        return a.name < b.name;
    });
    for (Kept& k : kept) {
        if (!absorbed.contains(k.name)) {
            found.lists.push_back(std::move(k.list));
        }
        m_orphans.push_back(std::move(k.orphan));
    }
    return found;
}

}  // namespace vorlacue
