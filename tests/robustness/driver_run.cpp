/*
 * Runs the driver as a child process and turns what it prints into a DriverReport. The steps
 * depend on their order: build the arguments, wait for the child, parse its collected output by
 * the first word of each line, then load the dump file if there is one. Lines with an unknown key
 * fill no field but stay in report.child.output.
 */
#include "driver_run.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vorlacue::testing {

// Mixes in whole 16-bit units, not bytes, wrapping modulo 2^64; empty text returns the starting
// constant.
std::uint64_t hashOf(std::u16string_view text) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (char16_t c : text) {
        h = (h ^ c) * 0x100000001B3ull;
    }
    return h;
}

DriverReport runDriver(const std::string& command, const std::string& path,
                       const std::vector<std::string>& extra, std::chrono::seconds timeout,
                       bool dump, const ChildLimits& limits,
                       const std::function<void(ChildProcess&)>& during) {
    std::vector<std::string> argv = {VORLACUE_DRIVER, command, path};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::string dumpPath;
    if (dump) {
        // mkstemp fills in the name in place, so this must be a writable array. If it fails,
        // dumpPath stays empty, --dump is not passed and report.dumped stays empty.
        char pattern[] = "/tmp/vorlacue-dump-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) {
            close(fd);
            dumpPath = pattern;
            // The driver may run as another user; it replaces the file rather than writing
            // into one it may not open.
            std::remove(pattern);
            argv.push_back("--dump");
            argv.push_back(dumpPath);
        }
    }

    DriverReport report;
    {
        ChildProcess child(argv, limits);
        // The lines before "started" are kept for the report as they are read.
        std::string before;
        if (during) {
            // If readLine gives up before "started" arrives, during is not called.
            for (std::string line; child.readLine(line, timeout);) {
                before += line + "\n";
                if (line == "started") {
                    during(child);
                    break;
                }
            }
        }
        report.child = child.wait(timeout);
        report.child.output = before + report.child.output;
    }
    std::istringstream lines(report.child.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        // Skips one separator and keeps later spaces: "message a b" gives "a b", a bare "message"
        // an empty string.
        const std::string rest = line.size() > key.size() ? line.substr(key.size() + 1) : "";
        if (key == "result") {
            report.result = rest == "1";
        } else if (key == "message") {
            report.messages.push_back(rest);
        } else if (key == "progress") {
            report.progress = rest;
        } else if (key == "entries") {
            words >> report.entries;
        } else if (key == "inorder") {
            int v = 0;
            words >> v;
            report.inOrder = v == 1;
        } else if (key == "entry") {
            long index = 0;
            std::size_t length = 0;
            std::uint64_t hash = 0;
            words >> index >> length >> hash;
            report.sampled[index] = {length, hash};
        } else if (key == "peak_kb") {
            words >> report.peakKb;
        } else if (key == "open_files") {
            words >> report.openFiles;
        }
    }
    if (!dumpPath.empty()) {
        std::ifstream in(dumpPath, std::ios::binary);
        std::uint64_t size = 0;
        // Each record is a 64-bit length in UTF-16 units, then the units, in host byte order:
        // three units take 8 + 6 = 14 bytes.
        while (in.read(reinterpret_cast<char*>(&size), sizeof size)) {
            std::u16string entry(size, u'\0');
            in.read(reinterpret_cast<char*>(entry.data()),
                    static_cast<std::streamsize>(size * sizeof(char16_t)));
            report.dumped.push_back(std::move(entry));
        }
        std::remove(dumpPath.c_str());
    }
    return report;
}

}  // namespace vorlacue::testing
