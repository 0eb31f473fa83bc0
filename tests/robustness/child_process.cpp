/*
 * Starts children with fork, either to run a function under another account's ids or to exec a
 * program with pipes on its standard input and output. For a program, allocation and the account
 * lookup come before the fork; the child then sets up its pipes, limits and ids, in that order,
 * and execs. In the parent, readLine and wait both draw output through fill into one buffer, so
 * wait returns just what readLine has not taken. A positive m_pid means a child still to be
 * reaped, by wait or else by the destructor.
 */
#include "child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace vorlacue::testing {
namespace {

constexpr uid_t kNobody = 65534;

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait forever". Part of a millisecond
// is dropped: 1.9 ms left gives 1.
int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Takes the user's ids; only async-signal-safe calls, as it runs between fork and exec.
bool becomeUser(const TestUser& user) {
    // The groups go first: once setuid has given up root, setgroups and setgid would be refused.
    return setgroups(user.groups.size(), user.groups.data()) == 0 && setgid(user.gid) == 0 &&
           setuid(user.uid) == 0;
}

}  // namespace

std::optional<TestUser> findUser(const std::string& name) {
    const passwd* entry = getpwnam(name.c_str());
    if (entry == nullptr) {
        return std::nullopt;
    }
    TestUser user{entry->pw_uid, entry->pw_gid, {}};
    // Capacity on the way in, number of groups on the way out. For an account in 70 groups the
    // first call fails and sets count to 70, and the second fills the enlarged vector.
    int count = 64;
    user.groups.resize(static_cast<std::size_t>(count));
    if (getgrouplist(name.c_str(), user.gid, user.groups.data(), &count) < 0) {
        user.groups.resize(static_cast<std::size_t>(count));
        getgrouplist(name.c_str(), user.gid, user.groups.data(), &count);
    }
    // Cuts the unused tail, 64 to 3 for an account in three groups; the zeros left there would
    // otherwise reach setgroups as group 0.
    user.groups.resize(static_cast<std::size_t>(count));
    return user;
}

gid_t findGroup(const std::string& name) {
    const group* entry = getgrnam(name.c_str());
    return entry == nullptr ? static_cast<gid_t>(-1) : entry->gr_gid;
}

pid_t startAs(const TestUser& user, const std::function<int()>& body) {
    // Text still buffered here would be copied into the child and could come out twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit skips the exit handlers and stdio flush inherited from the parent, so body must
        // flush what it prints. Only the low 8 bits of its result survive: 256 reads as 0.
        _exit(becomeUser(user) ? body() : 126);
    }
    return pid;
}

int finishAs(pid_t pid) {
    int status = 0;
    // A failed fork hands in -1, which waitpid would take as "any child".
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runAs(const TestUser& user, const std::function<int()>& body) {
    return finishAs(startAs(user, body));
}

uid_t ordinaryUserFor(const ChildLimits& limits) {
    return limits.asOrdinaryUser && geteuid() == 0 ? kNobody : static_cast<uid_t>(-1);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildLimits& limits) {
    int in[2];
    int out[2];
    // Close-on-exec keeps the original ends out of the program; the copies dup2 makes do not carry
    // the flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const uid_t user = ordinaryUserFor(limits);
    // Only the soft limit on descriptors is lowered: the program under test never raises it,
    // and a driver can take it back up once its command is done, to report what happened.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (limits.maxOpenFiles > 0) {
        files.rlim_cur = static_cast<rlim_t>(limits.maxOpenFiles);
    }
    std::optional<TestUser> account;
    if (!limits.user.empty()) {
        account = findUser(limits.user);
        if (!account) {
            throw std::runtime_error("no user " + limits.user);
        }
    }

    m_pid = fork();
    if (m_pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (m_pid == 0) {
        // Only async-signal-safe calls from here to exec.
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        if (limits.maxOpenFiles > 0) {
            setrlimit(RLIMIT_NOFILE, &files);
        }
        if (limits.maxAddressSpaceMiB > 0) {
            // MiB to bytes: 512 becomes 536870912.
            const rlim_t bytes = static_cast<rlim_t>(limits.maxAddressSpaceMiB) << 20;
            const rlimit space{bytes, bytes};
            setrlimit(RLIMIT_AS, &space);
        }
        // Writing past this limit raises SIGXFSZ, which ends a child that does not handle it and
        // shows up as the result's signal.
        if (limits.maxFileSize > 0) {
            const rlimit size{static_cast<rlim_t>(limits.maxFileSize),
                              static_cast<rlim_t>(limits.maxFileSize)};
            setrlimit(RLIMIT_FSIZE, &size);
        }
        if (account && !becomeUser(*account)) {
            _exit(126);
        }
        // An alternative to limits.user: after a switch to an unprivileged account, setgroups
        // fails here and the child ends with 126.
        if (user != static_cast<uid_t>(-1) &&
            (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) {
            _exit(126);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    // While the parent held this write end, reading the output would never reach its end.
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    // The child's input stays open until here, so a program that reads to the end of its input
    // does not see that end during wait.
    if (m_in >= 0) {
        close(m_in);
    }
    if (m_out >= 0) {
        close(m_out);
    }
}

// Does at most one read, and returns true only when bytes were added. False means either nothing
// yet or the end of the output; m_ended tells which.
bool ChildProcess::fill(std::chrono::milliseconds timeout) {
    if (m_ended) {
        return false;
    }
    pollfd p{m_out, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) {
        return false;
    }
    char chunk[4096];
    const ssize_t n = read(m_out, chunk, sizeof chunk);
    if (n <= 0) {
        m_ended = true;
        return false;
    }
    m_buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

// One deadline covers all the reads. With "ready\ndo" buffered it returns "ready" at once and
// keeps "do" for the next call.
bool ChildProcess::readLine(std::string& line, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const std::size_t lf = m_buffer.find('\n');
        if (lf != std::string::npos) {
            line = m_buffer.substr(0, lf);
            m_buffer.erase(0, lf + 1);
            return true;
        }
        if (!fill(std::chrono::milliseconds(remainingMs(deadline)))) {
            return false;
        }
    }
}

// Adds no LF, so a command line must bring its own. A write may take only part of the bytes, hence
// the loop; a failed one drops the rest silently.
void ChildProcess::send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(m_in, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// Does not reap the child; wait still has to be called for its status.
void ChildProcess::kill(int signal) {
    if (m_pid > 0) {
        ::kill(m_pid, signal);
    }
}

// Meant to be called once, since it gives up the pid. After a timeout the result normally carries
// SIGKILL as its signal and -1 as its exit code.
ChildResult ChildProcess::wait(std::chrono::milliseconds timeout) {
    ChildResult result;
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            break;
        }
        if (Clock::now() >= deadline) {
            result.timedOut = true;
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            break;
        }
        // Keep reading, so that a child with much to say never blocks on a full pipe.
        if (!fill(std::chrono::milliseconds(std::min(remainingMs(deadline), 20)))) {
            // Once the output has ended fill returns at once, and without this pause the loop
            // would spin until the child exits.
            std::this_thread::sleep_for(std::chrono::milliseconds(m_ended ? 5 : 0));
        }
    }
    // The pid is reaped and may be reused, so neither kill nor the destructor may signal it again.
    m_pid = -1;
    // Collects what the child wrote just before ending. The zero timeout avoids waiting on a
    // grandchild that still holds the pipe open.
    while (fill(std::chrono::milliseconds(0))) {
    }
    result.output = std::move(m_buffer);
    m_buffer.clear();
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

ChildResult runChild(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                     const ChildLimits& limits) {
    ChildProcess child(argv, limits);
    return child.wait(timeout);
}

}  // namespace vorlacue::testing
