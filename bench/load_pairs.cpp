// The first Load of a process against `xmllint --noout` on the same file, pair by pair: each
// round starts a fresh load_once --split and a fresh xmllint, the one first in odd rounds and
// the other in even ones, and takes the ratio of the pair. Reported as the median and the
// worst pair, for the Load inside its process (file to sorted entries), for the whole
// processes, and for the Load's peak resident size against the entries' UTF-16 text.
//   load_pairs FILE [ROUNDS]    load_once is looked for beside this program
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs argv to its end; its output is handed back when wanted, else dropped. Milliseconds.
double run(std::vector<std::string> args, std::string* output) {
    int out[2];
    if (::pipe(out) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        std::exit(1);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ::close(out[0]);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    if (output != nullptr) {
        *output = text;
    }
    return ms;
}

// The number after key in text.
double field(const std::string& text, const char* key) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) {
        std::fprintf(stderr, "no \"%s\" in: %s\n", key, text.c_str());
        std::exit(1);
    }
    return std::strtod(text.c_str() + at + std::char_traits<char>::length(key), nullptr);
}

void report(const char* what, const Stats& s) {
    std::printf("%-46s median %.3f, worst pair %.3f\n", what, s.median, s.worst);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: load_pairs FILE [ROUNDS]\n");
        return 2;
    }
    const std::string file = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 21;
    std::string self = argv[0];
    const std::string loadOnce = self.substr(0, self.rfind('/') + 1) + "load_once";
    std::vector<double> inProcess, whole, yardstick, peak;
    for (int round = 0; round < rounds; ++round) {
        std::string out;
        double loadMs = 0;
        double xmlMs = 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (round % 2 == 0)) {
                loadMs = run({loadOnce, "--split", file}, &out);
            } else {
                xmlMs = run({"xmllint", "--noout", file}, nullptr);
            }
        }
        inProcess.push_back(field(out, "load "));
        whole.push_back(loadMs);
        yardstick.push_back(xmlMs);
        peak.push_back(field(out, "peak ") / field(out, "text "));
    }
    std::printf("%s, %d rounds\n", file.c_str(), rounds);
    report("Load in its process / xmllint --noout", bench::pairRatios(inProcess, yardstick));
    report("load_once process / xmllint --noout process", bench::pairRatios(whole, yardstick));
    report("peak RSS / entries' UTF-16 text", stats(peak));
    std::printf("xmllint median %.1f ms; Load in process median %.1f ms\n", stats(yardstick).median,
                stats(inProcess).median);
    return 0;
}
