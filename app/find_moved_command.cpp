/*
 * Repairs a playlist from the command line and reports on its entries, one tab-separated line
 * each. The run goes in one direction: check the output's name and the folders, read the playlist,
 * scan the folders into an index, match, write the new playlist, then print. Each failing step
 * prints its reason to err and returns at once, so a wrong argument costs no scan and the report
 * appears only after the playlist is written. The entries as read are kept beside the repaired
 * ones, because the report names the old paths.
 */
#include "app/find_moved_command.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <vector>

#include "base/text/text_codec.h"
#include "document/file_commands.h"
#include "document/moved_files.h"
#include "import/scan/folder_scan.h"
#include "playlist/entry.h"
#include "playlist/formats/formats.h"
#include "sys/file_io.h"
#include "sys/file_path.h"
#include "sys/file_status.h"

namespace vorlacue {

namespace {

// A name from the command line as an absolute path, as the window's paths are.
FilePath absolute(const std::string& bytes) {
    // Only a leading slash is looked at; parts such as ".." stay in the path as given.
    if (!bytes.empty() && bytes.front() == '/') {
        return FilePath::fromBytes(bytes);
    }
    std::string here(PATH_MAX, '\0');
    // Without a current folder to put in front, the name is used as it was given.
    if (::getcwd(here.data(), here.size()) == nullptr) {
        return FilePath::fromBytes(bytes);
    }
    // The buffer is PATH_MAX long and must be cut at the terminating zero, or the name would be
    // added after the padding. From /home/me, list.m3u becomes /home/me/list.m3u; from the root no
    // second slash is added.
    here.resize(std::char_traits<char>::length(here.c_str()));
    return FilePath::fromBytes(here + (here.ends_with('/') ? "" : "/") + bytes);
}

// A path for a line of output: its own bytes, as the file system has them.
std::string shown(std::u16string_view path) {
    return encodeText(path);
}

void fail(std::FILE* err, const std::string& what, const std::string& why) {
    // The full stop is added here, so the reason is passed without one.
    std::fprintf(err, "vorlacue: %s: %s.\n", what.c_str(), why.c_str());
}

}  // namespace

int runFindMoved(const CommandLine& line, std::FILE* out, std::FILE* err) {
    // The command line must hold at least one file, as front() on an empty list is undefined.
    const FilePath playlist = absolute(line.files.front());
    const FilePath output = absolute(line.repairedOutput);
    const std::string& playlistName = line.files.front();

    // Where the playlist goes, and in which format, is settled before anything is read.
    const PlaylistFormat* format = nullptr;
    // A format left null means the program's own one and selects savePlaylist further down; for
    // other names the first export format that matches is taken.
    if (!matchesName(ownFormat(), output.text())) {
        for (const PlaylistFormat* candidate : exportFormats()) {
            if (matchesName(*candidate, output.text())) {
                format = candidate;
                break;
            }
        }
        if (format == nullptr) {
            fail(err, line.repairedOutput,
                 "its extension names no format this program writes (.asx, "
                 ".m3u8, .m3u or .xspf)");
            return 2;
        }
    }

    std::vector<FilePath> folders;
    for (const std::string& name : line.searchFolders) {
        if (!isFolder(FilePath::fromBytes(name))) {
            fail(err, name, "It is not a folder");
            return 2;
        }
        folders.push_back(absolute(name));
    }

    EntryStore entries;
    // Both branches end with the list in entries, but the second can succeed with some entries
    // refused. That is reported on err and the run goes on with the rest.
    if (document::kindOfName(playlist) == document::NameKind::Playlist) {
        document::Result<EntryStore> read = document::openPlaylist(playlist);
        if (!read.ok()) {
            fail(err, playlistName, read.failure().reason);
            return 3;
        }
        entries = std::move(read.value());
    } else {
        document::Result<document::Appended> read = document::readPlaylistToAppend(playlist);
        if (!read.ok()) {
            fail(err, playlistName, read.failure().reason);
            return 3;
        }
        if (read.value().refused > 0) {
            std::fprintf(err, "vorlacue: %s: %s.\n", playlistName.c_str(),
                         document::leftOutSentence(read.value().refused).c_str());
        }
        entries = std::move(read.value().entries);
    }

    document::MovedSearch search;
    EntryStore repaired;
    try {
        // One index takes the files of all the folders, so each entry is matched against all of
        // them together.
        document::MovedFileIndex index;
        for (const FilePath& folder : folders) {
            FolderScan scan(folder, true);
            // The loop has no body because step() does the work and returns false at the end.
            while (scan.step()) {
            }
            // Unreadable folders bring a message only; the search goes on with what was found and
            // the exit status does not count them.
            if (scan.unreadableFolders() > 0) {
                std::fprintf(err, "vorlacue: %zu folders in %s could not be read.\n",
                             scan.unreadableFolders(), folder.c_str());
            }
            index.add(scan.takeEntries());
        }
        search = document::findMovedFiles(entries, index);
        // Only the sure matches change a path. They go into a separate list, since pathAt still
        // needs the old paths.
        repaired = document::withPaths(entries, search.sure);
    } catch (const std::bad_alloc&) {
        // Memory running out in the scan or the matching ends the run before anything is written.
        fail(err, playlistName, std::string(document::kNoMemoryReason));
        return 3;
    }

    // Adapts the yes or no of replaceFileSafely to the WriteEnd that both ways of writing take.
    const document::FileReplacer replace =
        [](const FilePath& path, const document::FileContent& content, std::string& reason) {
            return replaceFileSafely(path, content, reason) ? document::WriteEnd::Written
                                                            : document::WriteEnd::Failed;
        };
    // Each lambda is called on the spot and only the chosen one runs, printing its own failure, so
    // the test below needs no message.
    const bool written =
        format == nullptr
            ? [&] {
                  const document::Result<document::Saved> saved =
                      document::savePlaylist(output, repaired, replace);
                  if (!saved.ok()) {
                      fail(err, line.repairedOutput, saved.failure().reason);
                  }
                  return saved.ok();
              }()
            : [&] {
                  const document::Result<document::Exported> exported =
                      document::exportPlaylist(output, repaired, *format, {}, replace);
                  if (!exported.ok()) {
                      fail(err, line.repairedOutput, exported.failure().reason);
                  }
                  return exported.ok();
              }();
    if (!written) {
        return 3;
    }

    // One line per entry, in the playlist's order, rows counted as a person counts them.
    struct Line {
        // Counted from 0 for sorting, while the number inside the text is counted from 1.
        std::size_t row;
        std::string text;
    };
    std::vector<Line> lines;
    const auto pathAt = [&entries](std::size_t row) {
        return shown(splitEntry(entries.at(row)).path);
    };
    // For row 4 the line reads changed, 5, the old path, the new path and the rule, with a tab
    // between them.
    for (const document::Relink& relink : search.sure) {
        lines.push_back({relink.row, "changed\t" + std::to_string(relink.row + 1) + "\t" +
                                         pathAt(relink.row) + "\t" + shown(relink.path) + "\t" +
                                         std::string(document::describeRule(relink.rule))});
    }
    for (const document::DoubtfulEntry& doubtful : search.doubtful) {
        std::string text =
            "doubtful\t" + std::to_string(doubtful.row + 1) + "\t" + pathAt(doubtful.row);
        // The number of fields varies here: one more for each candidate path.
        for (const document::Candidate& candidate : doubtful.candidates) {
            text += "\t" + shown(candidate.path);
        }
        lines.push_back({doubtful.row, std::move(text)});
    }
    for (const std::size_t row : search.notFound) {
        lines.push_back({row, "missing\t" + std::to_string(row + 1) + "\t" + pathAt(row)});
    }
    // The lines were gathered by kind, so changed rows 0 and 7 followed by missing row 3 are put
    // in the order 0, 3, 7.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.row < b.row; });
    for (const Line& l : lines) {
        std::fputs(l.text.c_str(), out);
        std::fputc('\n', out);
    }
    // Buffered lines may fail to go out only now, on a full disk for instance. The status is then
    // 3 although the playlist has already been written.
    if (std::fflush(out) != 0) {
        return 3;
    }
    // Entries put right do not count against the result; a single doubtful or missing one makes it
    // 1.
    return search.doubtful.empty() && search.notFound.empty() ? 0 : 1;
}

}  // namespace vorlacue
