// Every reader on hostile files against an ordinary file of the same size, pair by pair:
// 16 MB runs of '&', "&#", '%', '<', '"', escapes and one long mixed-script line, for Load of
// the program's own ASX and for Append of players' ASX, M3U, PLS and XSPF. The ordinary
// file of each format holds the generator's entries (mixed scripts, shuffled), written in
// that format, as many as make the same size.
//
// Each read is the first of a fresh process (this program, started again on one file),
// read the way the window reads it: the file's bytes as readWholeFile gives them, the format
// Append picks, handed back as they are read. Each round reads the hostile file and its
// ordinary twin one after the other, which goes first alternating by round; reported are the
// median and the worst of the time ratios pair by pair, and the peak resident size of the
// hostile read's process, less that of a process that reads an empty file, against the
// file's size (goals: at most 2 times the time, and at most 2 times the size).
//   reader_pairs [FOLDER | FILE] [ROUNDS]   FOLDER/mixed-shuffled-200000.asx; 7 rounds
//   reader_pairs --read FILE                one read; prints "ms N peak_kb N entries N"
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/text_codec.h"
#include "bench_support.h"
#include "playlist/entry.h"
#include "playlist/formats/asx.h"
#include "playlist/formats/formats.h"
#include "sys/file_io.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// One read, as Load (own.asx) or Append (any other name) takes the file.
int readOnce(const char* file) {
    const Clock::time_point start = Clock::now();
    vorlacue::ByteBuffer bytes;
    std::string reason;
    if (!vorlacue::readWholeFile(vorlacue::FilePath::fromBytes(file), bytes, reason)) {
        std::fprintf(stderr, "%s: %s\n", file, reason.c_str());
        return 1;
    }
    const std::u16string name = vorlacue::decodeText(file);
    const bool load = name.size() >= 8 && name.substr(name.size() - 8) == u"/own.asx";
    const vorlacue::PlaylistFormat* format =
        load ? &vorlacue::ownFormat() : vorlacue::formatForAppend(name, bytes.view());
    std::size_t entries = 0;
    if (format != nullptr) {
        const std::u16string folder(name.substr(0, name.rfind(u'/') + 1));
        vorlacue::ReadContext context;
        context.folder = folder;
        context.consumed = [&bytes](std::size_t offset) { bytes.release(offset); };
        if (!load) {
            context.exists = [](std::u16string_view path) {
                if (path.size() > PATH_MAX) {
                    return false;
                }
                struct stat info {};
                return ::stat(vorlacue::encodeText(path).c_str(), &info) == 0;
            };
        }
        try {
            entries = format->read(bytes.view(), context).size();
        } catch (const vorlacue::FormatError& error) {
            std::fprintf(stderr, "%s: %s\n", file, error.reason.c_str());
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("ms %.3f peak_kb %ld entries %zu\n", ms, bench::peakKb(), entries);
    return 0;
}

struct Reading {
    double ms = 0;
    double peakKb = 0;
};

// Starts this program again on one file and takes what it printed.
Reading readInChild(const std::string& file) {
    int out[2];
    if (::pipe(out) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self = "/proc/self/exe";
    std::string flag = "--read";
    std::string path = file;
    char* argv[] = {self.data(), flag.data(), path.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot start a reader\n");
        std::exit(1);
    }
    ::close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Reading r;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "ms %lf peak_kb %lf", &r.ms, &r.peakKb) != 2) {
        std::fprintf(stderr, "the reader of %s failed: %s\n", file.c_str(), text.c_str());
        std::exit(1);
    }
    return r;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// The generator's entries in a format, as many as make size bytes or a little more.
std::string ordinaryOf(std::string_view format, const vorlacue::EntryStore& source,
                       std::size_t size) {
    std::string out;
    if (format == "PLS") {
        // No writer of its own: the lines another player writes.
        out = "[playlist]\n";
        for (std::size_t i = 0; i < source.size() && out.size() < size; ++i) {
            const vorlacue::EntryParts parts = vorlacue::splitEntry(source.at(i));
            const std::string n = std::to_string(i + 1);
            out += "File" + n + "=" + vorlacue::encodeText(parts.path) + "\nTitle" + n + "=" +
                   vorlacue::encodeText(parts.title) + "\n";
        }
        return out + "NumberOfEntries=" + std::to_string(source.size()) + "\nVersion=2\n";
    }
    const vorlacue::PlaylistFormat* writer = nullptr;
    for (const vorlacue::PlaylistFormat& f : vorlacue::playlistFormats()) {
        if (f.name == format) {
            writer = &f;
        }
    }
    const auto write = [writer, &source](std::size_t count) {
        vorlacue::EntryStore some;
        for (std::size_t i = 0; i < count && i < source.size(); ++i) {
            some.push_back(source.at(i));
        }
        std::string bytes;
        vorlacue::PathMapper paths({});
        writer->write(some, paths, 1 << 20, [&bytes](std::string_view b) {
            bytes.append(b);
            return true;
        });
        return bytes;
    };
    // As many entries as the first ten thousand say make the size.
    const double perEntry = static_cast<double>(write(10000).size()) / 10000;
    return write(static_cast<std::size_t>(static_cast<double>(size) / perEntry) + 1);
}

struct Hostile {
    const char* name;
    const char* format;  // the ordinary twin's format
    const char* file;
    std::string before;
    std::string run;
    std::string after;
};

constexpr std::size_t kRunBytes = 16u << 20;

std::vector<Hostile> hostileFiles() {
    const std::string own = "<ASX VERSION=\"3.0\">\n<entry>\n<title>";
    const std::string ownEnd = "</title>\n<ref href=\"file:///a.mp3\" />\n</entry>\n</ASX>";
    const std::string asx = "<asx version=\"3.0\">\n<entry><title>";
    const std::string asxEnd = "</title><ref href=\"/a.mp3\"/></entry></asx>\n";
    const std::string asxHref = "<asx version=\"3.0\">\n<entry><title>t</title><ref href=\"/";
    const std::string xspf = "<?xml version=\"1.0\"?>\n<playlist version=\"1\"><trackList><track>";
    const std::string xspfTitle = xspf + "<location>/a.mp3</location><title>";
    const std::string xspfTitleEnd = "</title></track></trackList></playlist>\n";
    const std::string xspfLocation = xspf + "<title>t</title><location>/";
    const std::string xspfLocationEnd = "</location></track></trackList></playlist>\n";
    const std::string mixed =
        "\xC3\x84rger \xE6\x97\xA5\xE6\x9C\xAC \xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0/";
    return {
        {"own ASX, title of '&'", "ASX", "own.asx", own, "&", ownEnd},
        {"own ASX, title of '<'", "ASX", "own.asx", own, "<", ownEnd},
        {"own ASX, path of '\"'", "ASX", "own.asx",
         "<ASX VERSION=\"3.0\">\n<entry>\n<title>q</title>\n<ref href=\"file:///", "\"",
         "\" />\n</entry>\n</ASX>"},
        {"players' ASX, title of '&'", "ASX for players", "players.asx", asx, "&", asxEnd},
        {"players' ASX, title of \"&#\"", "ASX for players", "players.asx", asx, "&#", asxEnd},
        {"players' ASX, href of '&'", "ASX for players", "players.asx", asxHref, "&",
         "\"/></entry></asx>\n"},
        {"players' ASX, href of '%'", "ASX for players", "players.asx", asxHref, "%",
         "\"/></entry></asx>\n"},
        {"players' ASX, '<' after an entry", "ASX for players", "players.asx",
         "<asx version=\"3.0\"><entry><title>a</title><ref href=\"/a.mp3\"/></entry>", "<",
         "</asx>\n"},
        {"players' ASX, '\"' in a tag", "ASX for players", "players.asx",
         "<asx version=\"3.0\"><entry><title>a</title><ref href=\"/a.mp3\" ", "\"",
         "/></entry></asx>\n"},
        {"M3U, line of '&'", "M3U8", "list.m3u", "#EXTM3U\n/", "&", "\n"},
        {"M3U, line of '%'", "M3U8", "list.m3u", "#EXTM3U\n/", "%", "\n"},
        {"M3U, line of \"%41\"", "M3U8", "list.m3u", "#EXTM3U\n/", "%41", "\n"},
        {"M3U, title of '<'", "M3U8", "list.m3u", "#EXTM3U\n#EXTINF:1,", "<", "\n/a.mp3\n"},
        {"M3U, one line of mixed scripts", "M3U8", "list.m3u", "#EXTM3U\n/", mixed, "\n"},
        {"PLS, file of '&'", "PLS", "list.pls", "[playlist]\nFile1=/", "&", "\nTitle1=t\n"},
        {"PLS, file of '%'", "PLS", "list.pls", "[playlist]\nFile1=/", "%", "\n"},
        {"PLS, title of '\"'", "PLS", "list.pls", "[playlist]\nFile1=/a.mp3\nTitle1=", "\"", "\n"},
        {"XSPF, title of '&'", "XSPF", "list.xspf", xspfTitle, "&", xspfTitleEnd},
        {"XSPF, title of \"&#\"", "XSPF", "list.xspf", xspfTitle, "&#", xspfTitleEnd},
        {"XSPF, location of '&'", "XSPF", "list.xspf", xspfLocation, "&", xspfLocationEnd},
        {"XSPF, location of '%'", "XSPF", "list.xspf", xspfLocation, "%", xspfLocationEnd},
        {"XSPF, '<' after a track", "XSPF", "list.xspf", xspf + "<location>/a</location></track>",
         "<", "</trackList></playlist>\n"},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
        return readOnce(argv[2]);
    }
    std::string source = bench::dataFolder(argc > 1 ? argv[1] : nullptr);
    if (std::filesystem::is_directory(source)) {
        source += "/mixed-shuffled-200000.asx";
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const vorlacue::EntryStore entries = vorlacue::readEntries(bench::readFile(source));

    char pattern[] = "/tmp/reader-pairs-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    const std::string hostileFolder = folder + "/hostile";
    const std::string ordinaryFolder = folder + "/ordinary";
    std::filesystem::create_directories(hostileFolder);
    std::filesystem::create_directories(ordinaryFolder);
    writeFile(folder + "/empty.m3u", "#EXTM3U\n");
    double base = 0;
    for (int i = 0; i < 3; ++i) {
        base += readInChild(folder + "/empty.m3u").peakKb / 3;
    }
    std::printf("%d rounds; a process that reads an empty file peaks at %.0f KiB\n", rounds, base);
    std::printf("%-36s %9s %9s %10s %10s %9s\n", "file", "median", "worst", "hostile ms",
                "peak KiB", "peak/size");
    for (const Hostile& h : hostileFiles()) {
        std::string bytes = h.before;
        for (std::size_t i = 0; i < kRunBytes / h.run.size(); ++i) {
            bytes += h.run;
        }
        bytes += h.after;
        const std::string hostile = hostileFolder + "/" + h.file;
        const std::string ordinary = ordinaryFolder + "/" + h.file;
        writeFile(hostile, bytes);
        writeFile(ordinary, ordinaryOf(h.format, entries, bytes.size()));
        const std::size_t size = bytes.size();
        bytes = {};
        std::vector<double> hostileMs;
        std::vector<double> ordinaryMs;
        double peak = 0;
        for (int r = 0; r < rounds; ++r) {
            Reading a;
            Reading b;
            if (r % 2 == 0) {
                a = readInChild(hostile);
                b = readInChild(ordinary);
            } else {
                b = readInChild(ordinary);
                a = readInChild(hostile);
            }
            hostileMs.push_back(a.ms);
            ordinaryMs.push_back(b.ms);
            peak = std::max(peak, a.peakKb);
        }
        const Stats ratio = bench::pairRatios(hostileMs, ordinaryMs);
        std::printf("%-36s %9.2f %9.2f %10.1f %10.0f %9.2f\n", h.name, ratio.median, ratio.worst,
                    stats(hostileMs).median, peak,
                    (peak - base) * 1024 / static_cast<double>(size));
        std::fflush(stdout);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
