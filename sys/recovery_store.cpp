#include "sys/recovery_store.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "playlist/recovery.h"
#include "sys/file_io.h"

namespace vorlacue {

namespace {

constexpr const char* kFolder = "vorlacue";
constexpr const char* kFile = "recovery";
constexpr const char* kAside = "recovery.damaged";
// Pieces of the size Save writes in, so that a write costs as few calls as Save's.
constexpr std::size_t kPieceBytes = 256 * 1024;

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

std::string ownFolder() {
    const std::string state = stateFolder();
    return state.empty() ? std::string() : state + '/' + kFolder;
}

// Makes folder and the folders above it that are missing, each for the user alone.
bool makeFolders(const std::string& folder, std::string& reason) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            reason =
                "Cannot make the folder " + part + ": " + std::generic_category().message(errno);
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

}  // namespace

std::string recoveryFilePath() {
    const std::string folder = ownFolder();
    return folder.empty() ? std::string() : folder + '/' + kFile;
}

bool recoveryFileExists() {
    const std::string path = recoveryFilePath();
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool writeRecoveryFile(const EntryStore& entries, std::string& reason) {
    const std::string folder = ownFolder();
    if (folder.empty()) {
        reason = "There is no home folder to keep it in";
        return false;
    }
    if (!makeFolders(folder, reason)) {
        return false;
    }
    // The list may be private; the folder keeps everyone else out of the file and of the
    // temporary file it is written through, whatever modes they are made with.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        reason = folder + " is not a folder";
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        reason = "Cannot make " + folder + " private: " + std::generic_category().message(errno);
        return false;
    }
    const auto content = [&entries](const FileWriter& write) {
        return writeRecoveryInPieces(entries, kPieceBytes, write);
    };
    const std::string path = folder + '/' + kFile;
    if (!replaceFileSafely(path, content, reason)) {
        return false;
    }
    // A new file gets the user's usual mode; this one is for the user alone, as its folder
    // is, and every later replacement keeps the mode it finds.
    ::chmod(path.c_str(), 0600);
    return true;
}

RecoveryRead readRecoveryFile(EntryStore& entries, std::string& reason) {
    const std::string path = recoveryFilePath();
    struct stat st {};
    if (path.empty() || (::lstat(path.c_str(), &st) != 0 && errno == ENOENT)) {
        return RecoveryRead::None;
    }
    ByteBuffer bytes;
    if (!readWholeFile(path, bytes, reason)) {
        return RecoveryRead::Unusable;
    }
    return readRecovery(bytes.view(), entries, reason) ? RecoveryRead::Read
                                                       : RecoveryRead::Unusable;
}

std::string setRecoveryFileAside() {
    const std::string folder = ownFolder();
    const std::string aside = folder + '/' + kAside;
    if (folder.empty() || ::rename((folder + '/' + kFile).c_str(), aside.c_str()) != 0) {
        return {};
    }
    return aside;
}

void removeRecoveryFile() {
    if (const std::string path = recoveryFilePath(); !path.empty()) {
        ::unlink(path.c_str());
    }
}

}  // namespace vorlacue
