/*
 * Carries out an export or a copy from the command line and returns the exit status for it. Both
 * runs take a line that parseCommandLine has accepted, settle what can be wrong with the
 * arguments, then read the playlist through readEntries, do the work and report. Complaints go to
 * standard error, while the report of a finished copy goes to standard output. During a copy,
 * SIGINT and SIGTERM reach the work through a global pointer to its cancel flag, which is set only
 * for that time.
 */
#include "app/command_tasks.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/text/text_codec.h"
#include "document/copy_to_folder.h"
#include "document/file_commands.h"
#include "sys/file_io.h"

namespace vorlacue {

namespace {

void tell(const char* program, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", program, text.c_str());
}

// A path named on the command line, made absolute from the current folder, since the
// playlists' relative paths are taken from their own folder.
FilePath absolutePath(const std::string& argument) {
    if (!argument.empty() && argument.front() == '/') {
        return FilePath::fromBytes(argument);
    }
    std::error_code error;
    std::string folder = std::filesystem::current_path(error).string();
    if (error) {
        return FilePath::fromBytes(argument);
    }
    // At the root the folder already ends in a slash, and a second one would give "//a.asx".
    return FilePath::fromBytes(folder + (folder.ends_with('/') ? "" : "/") + argument);
}

// Ends a folder in exactly the slash it may lack, so that as a prefix "/music/" cannot match
// "/music2/a.mp3". An empty folder becomes "/".
std::u16string withSlash(std::u16string folder) {
    if (folder.empty() || folder.back() != u'/') {
        folder += u'/';
    }
    return folder;
}

// The entries of the playlist named, whatever format it is in, in its own order.
bool readEntries(const CommandLine& line, const char* program, document::Appended& read) {
    const FilePath path = absolutePath(line.files.front());
    document::Result<document::Appended> result = document::readPlaylistToAppend(path);
    if (!result.ok()) {
        tell(program, "cannot read " + line.files.front() + ": " + result.failure().reason);
        return false;
    }
    read = std::move(result.value());
    if (read.refused > 0) {
        tell(program, document::leftOutSentence(read.refused));
    }
    return true;
}

// A signal handler is given nothing but the signal's number, so the flag has to be reached through
// a global. It points at a local of runCopyTo and must be null again before that function returns.
std::atomic<bool>* g_cancel = nullptr;

// Does no more than store to an atomic, since little else is allowed inside a signal handler. The
// copy notices the flag and ends by itself.
extern "C" void cancelCopy(int) {
    if (g_cancel != nullptr) {
        g_cancel->store(true);
    }
}

}  // namespace

// The format is settled before the playlist is read, so a wrong name for OUT gives kExitUsage
// without any file being touched.
int runExport(const CommandLine& line, const char* program) {
    const FilePath out = absolutePath(line.output);
    const PlaylistFormat* format = nullptr;
    for (const PlaylistFormat* candidate : exportFormats()) {
        if (matchesName(*candidate, out.text())) {
            format = candidate;
            break;
        }
    }
    if (format == nullptr) {
        tell(program, "the name " + line.output +
                          " ends in no extension Export writes (.asx, .m3u8, .m3u, .xspf)");
        return kExitUsage;
    }
    // Declared outside the branch so that both texts live through the export below, whether
    // options copies them or refers to them.
    std::u16string from;
    std::u16string to;
    PathOptions options;
    // "absolute" and a missing --paths match neither branch and leave PathOptions at its defaults.
    if (line.paths == "relative") {
        options.style = PathStyle::Relative;
    } else if (line.paths.starts_with("replace:")) {
        // The 8 skips "replace:". From "replace:/old=/new" the rule is "/old=/new" with equals at
        // 4, which gives "/old/" and "/new/". The first "=" divides, so NEW may contain one and
        // OLD may not.
        const std::string_view rule = std::string_view(line.paths).substr(8);
        const std::size_t equals = rule.find('=');
        from = withSlash(decodeText(rule.substr(0, equals)));
        to = withSlash(decodeText(rule.substr(equals + 1)));
        options.style = PathStyle::ReplaceFolder;
        options.fromFolder = from;
        options.toFolder = to;
    }
    document::Appended read;
    if (!readEntries(line, program, read)) {
        return kExitFailed;
    }
    // Fits the yes or no of replaceFileSafely to the WriteEnd that exportPlaylist expects of its
    // writer; the reason passes through.
    const auto replace = [](const FilePath& path, const document::FileContent& content,
                            std::string& reason) {
        return replaceFileSafely(path, content, reason) ? document::WriteEnd::Written
                                                        : document::WriteEnd::Failed;
    };
    document::Result<document::Exported> exported =
        document::exportPlaylist(out, read.entries, *format, options, replace);
    if (!exported.ok()) {
        tell(program, "cannot write " + line.output + ": " + exported.failure().reason);
        return kExitFailed;
    }
    // Only a notice: these entries were written, so they do not change the exit status.
    if (exported.value().keptAbsolute > 0) {
        tell(program, std::to_string(exported.value().keptAbsolute) +
                          " paths share no folder with " + line.output +
                          " below the root and were written absolute");
    }
    // Looked for after the writing, so missing files do not stop the export; they are listed and
    // turn the status into kExitSomeLeftOut.
    const std::vector<std::u16string> missing = document::missingFiles(read.entries);
    for (const std::u16string& path : missing) {
        tell(program, "missing: " + encodeText(path));
    }
    return read.refused > 0 || !missing.empty() ? kExitSomeLeftOut : kExitDone;
}

int runCopyTo(const CommandLine& line, const char* program) {
    const document::ProfilesRead kept = document::readProfiles(document::profilesPath());
    // Not fatal: the search below still has the given profiles, so a copy that uses one of them
    // can go on.
    if (!kept.ok) {
        tell(program, "the kept profiles in " + document::profilesPath() +
                          " cannot be read: " + kept.reason);
    }
    const std::string name = line.profile.empty() ? "Generic (M3U8)" : line.profile;
    // The profile found may lie inside kept.profiles, so kept has to outlive the copy made of it
    // into the request.
    const document::CopyProfile* profile = document::findProfile(name, kept.profiles);
    if (profile == nullptr) {
        std::string known;
        for (const document::CopyProfile& p : kept.profiles) {
            known += "\n  " + p.name;
        }
        for (const document::CopyProfile& p : document::givenProfiles()) {
            known += "\n  " + p.name;
        }
        tell(program, "there is no profile called '" + name + "'; there are:" + known);
        return kExitUsage;
    }
    document::Appended read;
    if (!readEntries(line, program, read)) {
        return kExitFailed;
    }
    document::CopyRequest request;
    request.destination = absolutePath(line.output).text();
    const std::string& file = line.files.front();
    std::string stem = file.substr(file.rfind('/') + 1);
    // "mix.asx" gives "mix" and "a.b.asx" gives "a.b". A name whose only dot comes first, such as
    // ".asx", is kept whole instead of becoming empty, and one without a dot stays as it is.
    stem = stem.substr(0, stem.rfind('.') == 0 ? stem.size() : stem.rfind('.'));
    request.playlistName = decodeText(stem);
    request.layout =
        line.layout == "flat" ? document::CopyLayout::Flat : document::CopyLayout::KeepFolders;
    request.profile = *profile;

    document::CopyProgress progress;
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // Set a second back, so the first progress call is past the 100 ms limit and shows at once.
    auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    bool shown = false;
    // Into a file or pipe the lines rewritten with "\r" would only pile up, so nothing is hooked
    // in there.
    if (terminal) {
        progress.onProgress = [&](std::uint64_t doneBytes, std::uint64_t totalBytes,
                                  std::size_t doneFiles, std::size_t totalFiles,
                                  std::u16string_view) {
            const auto now = std::chrono::steady_clock::now();
            // The call that reaches the total is let through whatever the time, so the last line
            // shown is not a stale one.
            if (now - last < std::chrono::milliseconds(100) && doneBytes < totalBytes) {
                return;
            }
            last = now;
            shown = true;
            const int percent =
                totalBytes == 0 ? 100 : static_cast<int>(doneBytes * 100 / totalBytes);
            std::fprintf(stderr, "\r%s: copying, %3d%%, %zu of %zu files", program, percent,
                         doneFiles, totalFiles);
            std::fflush(stderr);
        };
    }
    // Ctrl+C stops between two pieces, so no half file stays behind.
    g_cancel = &progress.cancel;
    struct sigaction action {};
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
    action.sa_handler = cancelCopy;
    sigemptyset(&action.sa_mask);
    // The pointer is set before the handlers go in, and the former handlers are back before it is
    // cleared, so a signal in between never meets a flag that is gone.
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);
    const document::CopyReport report = document::copyToFolder(read.entries, request, progress);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    g_cancel = nullptr;
    // The progress line has no line feed of its own; without this one the report would start in
    // the middle of it.
    if (shown) {
        std::fputc('\n', stderr);
    }
    const std::string text = document::reportText(report);
    switch (report.end) {
        case document::CopyReport::End::Done:
            std::fputs(text.c_str(), stdout);
            std::fflush(stdout);
            // A finished copy still returns kExitSomeLeftOut if the reading refused entries or the
            // report lists anything left out or unwritable.
            return read.refused > 0 || !report.leftOut.empty() || !report.unwritable.empty()
                       ? kExitSomeLeftOut
                       : kExitDone;
        // A cancelled copy ends like a failed one, with its report on standard error and
        // kExitFailed.
        case document::CopyReport::End::Cancelled:
        case document::CopyReport::End::Failed:
            break;
    }
    std::fprintf(stderr, "%s: %s", program, text.c_str());
    return kExitFailed;
}

}  // namespace vorlacue
