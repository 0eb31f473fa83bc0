// Running the program in a process of its own: with a time limit, so that a hang fails a test
// instead of stalling it, and with the limits and rights a case asks for.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorlacue::testing {

struct ChildLimits {
    // Open files the child may hold at once; 0 keeps the test's own limit.
    int maxOpenFiles = 0;
    // Address space the child may take, in MiB; 0 keeps the test's own limit.
    long maxAddressSpaceMiB = 0;
    // When the tests run as root, which reads every folder whatever its mode: run the child
    // as an ordinary user, so that an unreadable folder is one.
    bool asOrdinaryUser = false;
    // The largest file the child may write, in bytes (ulimit -f); 0 keeps the test's own.
    long long maxFileSize = 0;
    // An account to run the child as (with its groups), when the tests run as root.
    std::string user = {};
};

// A user account the tests run children as, looked up by name; nullopt when it does not
// exist here.
struct TestUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};
std::optional<TestUser> findUser(const std::string& name);
// The id of a group, or -1 when it does not exist here.
gid_t findGroup(const std::string& name);

// Runs body in a child process under the user's ids; returns the child's exit status, which
// is body's result (126 when the ids could not be taken, -1 when a signal ended it).
int runAs(const TestUser& user, const std::function<int()>& body);
// The same, started and left running; finishAs waits for it.
pid_t startAs(const TestUser& user, const std::function<int()>& body);
int finishAs(pid_t pid);

struct ChildResult {
    bool timedOut = false;
    // The exit status, or -1 when a signal ended the child.
    int exitCode = -1;
    int signal = 0;
    std::string output;
};

class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const ChildLimits& limits = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line the child writes, without its LF; false at the end of its output or when
    // none came in time.
    bool readLine(std::string& line, std::chrono::milliseconds timeout);
    // Writes to the child's standard input.
    void send(const std::string& bytes);
    void kill(int signal);
    pid_t pid() const { return m_pid; }
    // Waits for the child to end; kills it when it takes longer than timeout.
    ChildResult wait(std::chrono::milliseconds timeout);

private:
    bool fill(std::chrono::milliseconds timeout);

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    bool m_ended = false;
};

// Runs the child to its end; everything it wrote is in the result.
ChildResult runChild(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                     const ChildLimits& limits = {});

// The user id the child runs as when asOrdinaryUser applies, or -1 when it does not.
uid_t ordinaryUserFor(const ChildLimits& limits);

}  // namespace vorlacue::testing
