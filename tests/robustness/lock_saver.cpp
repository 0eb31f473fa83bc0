// A save of a file another program may hold locked, in a process of its own, answered from a
// second thread as the window answers it. The test starts it as the user who saves and speaks
// with it over three descriptors. It is a program of its own rather than a fork of the test, so
// that its second thread starts in a fresh process, whatever the test's process held when it
// forked.
//
//   vorlacue_lock_saver PATH GIVE_UP_MS BYTES   (GIVE_UP_MS 0: the wait has no bound)
//   fd 3: '1' as the save starts to wait for the lock, '0' as the wait ends
//   fd 4: the answer: 'c' cancels, 'w' saves without the lock; its end answers nothing
//   fd 5: "saved\n", or "failed REASON\n"
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "sys/file_io.h"

int main(int argc, char** argv) {
    using namespace vorlacue;
    if (argc != 4) {
        return 2;
    }
    const std::string path = argv[1];
    const std::chrono::milliseconds giveUpAfter(std::strtol(argv[2], nullptr, 10));
    const std::string bytes = argv[3];
    constexpr int kWaiting = 3;
    constexpr int kAnswers = 4;
    constexpr int kReports = 5;
    LockWait wait = giveUpAfter.count() > 0 ? LockWait(giveUpAfter) : LockWait();
    wait.onWaiting = [](bool now) { (void)!::write(kWaiting, now ? "1" : "0", 1); };
    std::thread window([&] {
        char answer = 0;
        if (::read(kAnswers, &answer, 1) == 1) {
            if (answer == 'c') {
                wait.cancel();
            } else if (answer == 'w') {
                wait.saveWithoutLock();
            }
        }
    });
    std::string reason;
    const bool saved = replaceFileSafely(
        FilePath::fromBytes(path), [&](const FileWriter& write) { return write(bytes); }, wait,
        reason);
    const std::string report = (saved ? "saved" : "failed " + reason) + "\n";
    (void)!::write(kReports, report.data(), report.size());
    // The test lets the window's side go once it has read the report.
    window.join();
    return 0;
}
