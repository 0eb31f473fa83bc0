// Hostile files for Load and Append and hostile folder trees for Import, one table, each case run
// through the real command in the real window in a process of its own. Every case must
// finish within its time limit (a hang fails it), stay within its memory, and end either
// with the result the commands promise or with a message saying what went wrong.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/text/text_codec.h"
#include "driver_run.h"
#include "playlist/entry.h"
#include "playlist/list_order.h"
#include "playlist/memory_list.h"
#include "playlists.h"
#include "temp_tree.h"
#include "tests/reference/asx_reference.h"

namespace vorlacue::testing {
namespace {

using namespace std::chrono_literals;

constexpr long kMiB = 1024;  // in the kB that peak memory is reported in

// What a case expects of the list: the exact entries, or for large lists their count and a
// few of them by length and hash.
struct Expected {
    std::vector<std::u16string> entries;
    long count = -1;
    std::map<long, std::pair<std::size_t, std::uint64_t>> sampled;
};

Expected exactly(std::vector<std::u16string> entries) {
    Expected e;
    e.count = static_cast<long>(entries.size());
    e.entries = std::move(entries);
    return e;
}

// What Load gives for these bytes, by the playlist core's own reading.
Expected loaded(const std::string& bytes, bool keepAll) {
    MemoryList list;
    readPlaylist(decodeText(bytes), list);
    Expected e;
    e.count = list.count();
    for (int i = 0; i < list.count(); ++i) {
        if (keepAll) {
            e.entries.emplace_back(list.textAt(i));
        } else if (i < 5 || i == list.count() - 1) {
            e.sampled[i] = {list.textAt(i).size(), hashOf(list.textAt(i))};
        }
    }
    return e;
}

std::u16string decoded(const std::string& bytes) {
    return decodeText(bytes);
}

// A folder of the test's own that an ordinary user may enter.
struct Tree {
    TempTree temp;
    // A watch on a folder the command will read, for cases that act while it works.
    int watch = -1;
    // A hold on a folder: whoever opens it waits until the case lets the opening go on.
    int hold = -1;
    // A process of the case's own, still at work when the command ends.
    pid_t helper = -1;

    Tree() { ::chmod(temp.root().c_str(), 0755); }
    ~Tree() {
        // Closing lets any opening still held go on.
        if (hold >= 0) {
            ::close(hold);
        }
        if (watch >= 0) {
            ::close(watch);
        }
        if (helper > 0) {
            ::kill(helper, SIGKILL);
            ::waitpid(helper, nullptr, 0);
        }
        // Trees deeper than a path may be long are beyond std::filesystem's reach.
        if (temp.ok()) {
            const std::string command =
                "chmod -R u+rwx '" + temp.root() + "' 2>/dev/null; rm -rf '" + temp.root() + "'";
            [[maybe_unused]] const int ignored = std::system(command.c_str());
        }
    }
    std::string root() const { return temp.root(); }
};

struct Case {
    const char* name;
    const char* command;  // "load", "append" or "import"
    // Makes the input in the tree and says what to expect; returns the path to give.
    std::function<std::string(Tree&, Expected&)> make;
    std::chrono::seconds timeout = 60s;
    long maxPeakMiB = 200;
    ChildLimits limits = {};
    // Runs once the command has started, while it works.
    std::function<void(Tree&, ChildProcess&)> during = {};
    // Checks beyond the entries, for cases whose result is not fixed in advance.
    std::function<void(const DriverReport&, const Tree&)> check = {};
    bool expectMessage = false;
    // A message that the command gives with its result, not in place of it; check reads it.
    bool expectNotice = false;
    // When set, the files the program may open are those it holds as a command starts, plus
    // these: so few that the case means the same wherever it runs.
    int spareOpenFiles = 0;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const std::string kHeader = "<ASX VERSION=\"3.0\">\n";

std::string record(const std::string& title, const std::string& path) {
    return "<entry>\n<title>" + title + "</title>\n<ref href=\"file://" + path +
           "\" />\n</entry>\n";
}

// Makes a chain of folders below dir, each holding one file, without ever naming a path
// longer than one folder's name: the chain may be far deeper than a path can be long.
bool makeChain(const std::string& dir, int depth, std::vector<std::u16string>* entries) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    std::string path = dir;
    for (int level = 0; level < depth && fd >= 0; ++level) {
        char name[16];
        std::snprintf(name, sizeof name, "d%04d", level);
        if (::mkdirat(fd, name, 0755) != 0) {
            ::close(fd);
            return false;
        }
        const int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        path += std::string(name) + "/";
        ::close(::openat(fd, "f.mp3", O_WRONLY | O_CREAT, 0644));
        if (entries != nullptr) {
            entries->push_back(u"f\t" + decoded(path) + u"f.mp3");
        }
    }
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// 300 folders side by side, each with one below it, and a chain 400 deep: a scan that
// wants more files open at once than the program may hold.
std::string wideAndDeep(Tree& t, Expected& e) {
    std::vector<std::u16string> entries;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "wide" + std::to_string(1000 + i);
        t.temp.folder(name + "/sub");
        t.temp.file(name + "/sub/s.mp3");
        entries.push_back(u"s\t" + decoded(t.root() + name) + u"/sub/s.mp3");
    }
    std::vector<std::u16string> chain;
    t.temp.folder("zdeep");
    EXPECT_TRUE(makeChain(t.temp.path("zdeep/"), 400, &chain));
    // Breadth first: the wide folders' files, level with the chain's first, come first.
    entries.insert(entries.end(), chain.begin(), chain.end());
    e = exactly(std::move(entries));
    return t.root();
}

// Watches for the command opening folder, so that a case can act at that point of the scan.
void watchOpening(Tree& t, const std::string& folder) {
    t.watch = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(t.watch, t.temp.path(folder).c_str(), IN_OPEN);
}

// Holds whoever opens folder at that opening, so that a case can act at that point of the
// scan: the reader that opens it waits, and the scan cannot take another batch of folders.
void holdOpening(Tree& t, const std::string& folder) {
    t.hold = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(t.hold, 0) << "fanotify: " << std::strerror(errno);
    ASSERT_EQ(::fanotify_mark(t.hold, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ONDIR, AT_FDCWD,
                              t.temp.path(folder).c_str()),
              0)
        << "fanotify: " << std::strerror(errno);
}

// Waits until the held folder is opened and keeps the opening waiting for a while: the scan
// cannot move on while the test changes the tree, and on going on finds that more than a
// second has gone by, so its progress window shows.
void holdAtWatchedFolder(Tree& t, ChildProcess& child, const std::function<void()>& meanwhile) {
    pollfd p{t.hold, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 60000), 1) << "the scan never reached the held folder";
    fanotify_event_metadata event{};
    ASSERT_GE(::read(t.hold, &event, sizeof event), static_cast<ssize_t>(sizeof event));
    const auto until = std::chrono::steady_clock::now() + 1200ms;
    EXPECT_EQ(event.pid, child.pid()) << "the folder was opened by another process";
    meanwhile();
    std::this_thread::sleep_until(until);
    const fanotify_response allow{event.fd, FAN_ALLOW};
    EXPECT_EQ(::write(t.hold, &allow, sizeof allow), static_cast<ssize_t>(sizeof allow));
    ::close(event.fd);
    // Later openings go on at once.
    ::close(t.hold);
    t.hold = -1;
}

// Whether every thread of the process has come to a stop.
bool allThreadsStopped(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the command's name, which is in parentheses and may hold spaces.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size()) {
            continue;  // the thread has just ended
        }
        const char state = line[close + 2];
        if (state != 'T' && state != 't' && state != 'Z' && state != 'X') {
            return false;
        }
    }
    return !error;
}

// Whether the stopped process has learnt how large file is: it has mapped it, or read from
// it, or is done with it. Until then its size may still change what the process will read.
bool sizeTaken(pid_t pid, const std::string& file) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream maps(proc + "/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.size() > file.size() &&
            line.compare(line.size() - file.size(), file.size(), file) == 0) {
            return true;
        }
    }
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(fd.path(), unreadable) != file) {
            continue;
        }
        std::ifstream info(proc + "/fdinfo/" + fd.path().filename().string());
        std::string key;
        long long position = 0;
        info >> key >> position;
        return key == "pos:" && position > 0;
    }
    return true;
}

// Once the watched file is opened, holds the process still right after it has taken the
// file's size, so that what the case then does to the file comes after that moment and
// never before it, however late the stop arrives or how soon.
void holdOnceSizeIsTaken(Tree& t, ChildProcess& child, const std::string& path,
                         const std::function<void()>& meanwhile) {
    const std::string file = std::filesystem::canonical(path).string();
    pollfd p{t.watch, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 60000), 1) << "the command never opened " << file;
    const auto give = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        child.kill(SIGSTOP);
        while (!allThreadsStopped(child.pid())) {
            ASSERT_LT(std::chrono::steady_clock::now(), give) << "the command never stopped";
            std::this_thread::sleep_for(1ms);
        }
        if (sizeTaken(child.pid(), file)) {
            break;
        }
        child.kill(SIGCONT);
        ASSERT_LT(std::chrono::steady_clock::now(), give) << "the command never read " << file;
        std::this_thread::sleep_for(1ms);
    }
    meanwhile();
    child.kill(SIGCONT);
}

// Whether the process's descriptor fd is open on file.
bool descriptorNames(pid_t pid, std::uint64_t fd, const std::string& file) {
    std::error_code error;
    const std::filesystem::path link =
        "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(static_cast<long long>(fd));
    return std::filesystem::read_symlink(link, error) == file;
}

bool isMapCall(std::uint64_t nr) {
#if defined(SYS_mmap2)
    if (nr == SYS_mmap2) {
        return true;
    }
#endif
#if defined(SYS_mmap)
    if (nr == SYS_mmap) {
        return true;
    }
#endif
    return false;
}

// Holds the command just as its mapping of the file returns, before it has read a byte of it:
// the file's opening waits (holdOpening) until the opening thread is traced, and the trace
// then stops it at each system call until the one that maps the file has returned. What the
// case does meanwhile is the earliest change a reader of the mapped bytes can meet.
void holdAtMapping(Tree& t, ChildProcess& child, const std::string& path,
                   const std::function<void()>& meanwhile) {
    const std::string file = std::filesystem::canonical(path).string();
    pollfd p{t.hold, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 60000), 1) << "the command never opened " << file;
    fanotify_event_metadata event{};
    ASSERT_GE(::read(t.hold, &event, sizeof event), static_cast<ssize_t>(sizeof event));
    const pid_t pid = child.pid();
    EXPECT_EQ(event.pid, pid) << "the file was opened by another process";
    const bool traced = ::ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACESYSGOOD) == 0 &&
                        ::ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) == 0;
    const int traceError = errno;
    const fanotify_response allow{event.fd, FAN_ALLOW};
    EXPECT_EQ(::write(t.hold, &allow, sizeof allow), static_cast<ssize_t>(sizeof allow));
    ::close(event.fd);
    ::close(t.hold);
    t.hold = -1;
    ASSERT_TRUE(traced) << "the command cannot be traced here: " << std::strerror(traceError);
    bool mapping = false;
    for (;;) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, __WALL), pid);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the command ended before it mapped " << file;
        int pass = 0;  // a signal meant for the command goes on to it
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            ASSERT_GT(::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info), 0);
            if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                mapping =
                    isMapCall(info.entry.nr) && descriptorNames(pid, info.entry.args[4], file);
            } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && mapping) {
                break;
            }
        } else if ((status >> 16) == 0) {
            pass = WSTOPSIG(status);
        }
        ASSERT_EQ(::ptrace(PTRACE_SYSCALL, pid, nullptr, pass), 0);
    }
    meanwhile();
    EXPECT_EQ(::ptrace(PTRACE_DETACH, pid, nullptr, nullptr), 0);
}

// Every path names, byte for byte, the file on the disk.
void pathsNameTheFiles(const DriverReport& report, const Tree&) {
    for (const std::u16string& entry : report.dumped) {
        struct stat st;
        const std::string path = encodeText(splitEntry(entry).path);
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    }
}

// Streams the hash of the driver over a text too large to hold twice: head, count copies of
// run, then tail.
std::uint64_t hashOfRun(std::u16string_view head, std::u16string_view run, std::size_t count,
                        std::u16string_view tail) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    const auto add = [&h](std::u16string_view text) {
        for (char16_t c : text) {
            h = (h ^ c) * 0x100000001B3ull;
        }
    };
    add(head);
    for (std::size_t i = 0; i < count; ++i) {
        add(run);
    }
    add(tail);
    return h;
}

std::uint64_t hashOfRun(char16_t c, std::size_t count, std::u16string_view tail) {
    return hashOfRun({}, std::u16string_view(&c, 1), count, tail);
}

// Writes before, count copies of run, then after, without holding the whole file.
void writeRun(const std::string& path, std::string_view before, std::string_view run,
              std::size_t count, std::string_view after) {
    std::ofstream out(path, std::ios::binary);
    out << before;
    std::string block;
    for (std::size_t i = 0; i < std::max<std::size_t>(1, (1 << 20) / run.size()); ++i) {
        block += run;
    }
    const std::size_t perBlock = block.size() / run.size();
    for (std::size_t done = 0; done < count; done += perBlock) {
        const std::size_t now = std::min(perBlock, count - done);
        out.write(block.data(), static_cast<std::streamsize>(now * run.size()));
    }
    out << after;
}

// Markup, escapes and lines made of one thing over and over, 16 MB of it, for every reader:
// each is read in time proportional to its length, to the entry it gives or to a message.
struct RunCase {
    const char* name;
    const char* command;  // "load" or "append"
    const char* file;
    std::string before;
    std::string run;
    std::string after;
    // The one entry expected: head, the run's text once for each copy of the run, then tail;
    // an empty run text drops the run. No entry at all when message is set.
    std::u16string head;
    std::u16string runText;
    std::u16string tail;
    bool message = false;
};

constexpr std::size_t kRunBytes = 16u << 20;

std::vector<RunCase> runCases() {
    const std::string own = "<ASX VERSION=\"3.0\">\n<entry>\n<title>";
    const std::string ownEnd = "</title>\n<ref href=\"file:///a.mp3\" />\n</entry>\n</ASX>";
    const std::string asx = "<asx version=\"3.0\">\n<entry><title>";
    const std::string asxEnd = "</title><ref href=\"/a.mp3\"/></entry></asx>\n";
    const std::string asxHref = "<asx version=\"3.0\">\n<entry><title>t</title><ref href=\"/";
    const std::string asxOne = "<asx version=\"3.0\"><entry><title>a</title><ref href=\"/a.mp3\"/>";
    const std::string xspf = "<?xml version=\"1.0\"?>\n<playlist version=\"1\"><trackList><track>";
    const std::string xspfTitle = xspf + "<location>/a.mp3</location><title>";
    const std::string xspfTitleEnd = "</title></track></trackList></playlist>\n";
    const std::string xspfLocation = xspf + "<title>t</title><location>/";
    const std::string xspfLocationEnd = "</location></track></trackList></playlist>\n";
    const std::string xspfOne = xspf + "<location>/a.mp3</location></track>";
    const std::string mixed =
        "\xC3\x84rger \xE6\x97\xA5\xE6\x9C\xAC \xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0/";
    const std::u16string mixedText =
        u"\u00C4rger \u65E5\u672C \u041C\u0443\u0437\u044B\u043A\u0430/";
    return {
        {"OwnTitleOfAmpersands", "load", "own.asx", own, "&", ownEnd, u"", u"&", u"\t/a.mp3"},
        {"OwnTitleOfEntityStarts", "load", "own.asx", own, "&#", ownEnd, u"", u"&#", u"\t/a.mp3"},
        {"OwnTitleOfLessThans", "load", "own.asx", own, "<", ownEnd, u"", u"<", u"\t/a.mp3"},
        {"OwnPathOfQuotes", "load", "own.asx",
         "<ASX VERSION=\"3.0\">\n<entry>\n<title>q</title>\n<ref href=\"file:///", "\"",
         "\" />\n</entry>\n</ASX>", u"q\t/", u"\"", u""},
        {"PlayersTitleOfAmpersands", "append", "players.asx", asx, "&", asxEnd, u"", u"&",
         u"\t/a.mp3"},
        {"PlayersTitleOfEntityStarts", "append", "players.asx", asx, "&#", asxEnd, u"", u"&#",
         u"\t/a.mp3"},
        {"PlayersTitleOfQuotes", "append", "players.asx", asx, "\"", asxEnd, u"", u"\"",
         u"\t/a.mp3"},
        {"PlayersHrefOfAmpersands", "append", "players.asx", asxHref, "&", "\"/></entry></asx>\n",
         u"t\t/", u"&", u""},
        {"PlayersHrefOfPercents", "append", "players.asx", asxHref, "%", "\"/></entry></asx>\n",
         u"t\t/", u"%", u""},
        {"PlayersQuotesInATag", "append", "players.asx",
         "<asx version=\"3.0\"><entry><title>a</title><ref href=\"/a.mp3\" ", "\"",
         "/></entry></asx>\n", u"a\t/a.mp3", u"", u""},
        {"PlayersLessThansAfterAnEntry", "append", "players.asx", asxOne + "</entry>", "<",
         "</asx>\n", u"a\t/a.mp3", u"", u""},
        {"PlayersCommentNeverClosed", "append", "players.asx", asxOne + "</entry><!--", "-", "",
         u"a\t/a.mp3", u"", u""},
        {"PlayersCdataNeverClosed", "append", "players.asx", asx + "<![CDATA[", "a", "", u"", u"",
         u"", true},
        {"M3uLineOfAmpersands", "append", "list.m3u", "#EXTM3U\n/", "&", "\n", u"\t/", u"&", u""},
        {"M3uLineOfPercents", "append", "list.m3u", "#EXTM3U\n/", "%", "\n", u"\t/", u"%", u""},
        {"M3uLineOfEscapes", "append", "list.m3u", "#EXTM3U\n/", "%41", "\n", u"\t/", u"%41", u""},
        {"M3uTitleOfLessThans", "append", "list.m3u", "#EXTM3U\n#EXTINF:1,", "<", "\n/a.mp3\n", u"",
         u"<", u"\t/a.mp3"},
        {"M3uLongLineOfMixedScripts", "append", "list.m3u", "#EXTM3U\n/", mixed, "\n", u"\t/",
         mixedText, u""},
        {"PlsFileOfAmpersands", "append", "list.pls", "[playlist]\nFile1=/", "&", "\nTitle1=t\n",
         u"t\t/", u"&", u""},
        {"PlsFileOfPercents", "append", "list.pls", "[playlist]\nFile1=/", "%", "\n", u"\t/", u"%",
         u""},
        {"PlsTitleOfQuotes", "append", "list.pls", "[playlist]\nFile1=/a.mp3\nTitle1=", "\"", "\n",
         u"", u"\"", u"\t/a.mp3"},
        {"XspfTitleOfAmpersands", "append", "list.xspf", xspfTitle, "&", xspfTitleEnd, u"", u"&",
         u"\t/a.mp3"},
        {"XspfTitleOfEntityStarts", "append", "list.xspf", xspfTitle, "&#", xspfTitleEnd, u"",
         u"&#", u"\t/a.mp3"},
        {"XspfLocationOfAmpersands", "append", "list.xspf", xspfLocation, "&", xspfLocationEnd,
         u"t\t/", u"&", u""},
        {"XspfLocationOfPercents", "append", "list.xspf", xspfLocation, "%", xspfLocationEnd,
         u"t\t/", u"%", u""},
        {"XspfLessThansAfterATrack", "append", "list.xspf", xspfOne, "<",
         "</trackList></playlist>\n", u"\t/a.mp3", u"", u""},
        {"XspfTagNeverClosed", "append", "list.xspf", xspfOne + "<track ", "a", "", u"\t/a.mp3",
         u"", u""},
    };
}

// The run cases as cases of the table.
std::vector<Case> runTable() {
    std::vector<Case> cases;
    for (const RunCase& r : runCases()) {
        Case c{r.name, r.command, [r](Tree& t, Expected& e) {
                   const std::size_t copies = kRunBytes / r.run.size();
                   writeRun(t.temp.path(r.file), r.before, r.run, copies, r.after);
                   if (r.message) {
                       e = exactly({});
                   } else {
                       e.count = 1;
                       const std::size_t count = r.runText.empty() ? 0 : copies;
                       e.sampled[0] = {r.head.size() + count * r.runText.size() + r.tail.size(),
                                       hashOfRun(r.head, r.runText, count, r.tail)};
                   }
                   return t.temp.path(r.file);
               }};
        c.expectMessage = r.message;
        cases.push_back(std::move(c));
    }
    return cases;
}

const Case kCases[] = {
    // ---- Load ---------------------------------------------------------------------------
    {"EmptyFile", "load",
     [](Tree& t, Expected& e) {
         writeFile(t.temp.path("empty.asx"), "");
         e = exactly({});
         return t.temp.path("empty.asx");
     }},
    {"BinaryFileWithARecordAmongNulBytes", "load",
     [](Tree& t, Expected& e) {
         std::mt19937 random(7);
         std::string bytes(1 << 20, '\0');
         for (std::size_t i = 0; i < bytes.size(); i += 3) {
             bytes[i] = static_cast<char>(random());
         }
         bytes += record("found", "/after/nul.mp3");
         bytes.append(4096, '\0');
         writeFile(t.temp.path("binary.asx"), bytes);
         e = loaded(bytes, true);
         EXPECT_EQ(e.count, 1);
         return t.temp.path("binary.asx");
     }},
    {"OneTitleOf200MB", "load",
     [](Tree& t, Expected& e) {
         constexpr std::size_t kTitle = 200u << 20;
         {
             std::ofstream out(t.temp.path("huge.asx"), std::ios::binary);
             out << kHeader << "<entry>\n<title>";
             const std::string block(1 << 20, 'a');
             for (std::size_t done = 0; done < kTitle; done += block.size()) {
                 out << block;
             }
             out << "</title>\n<ref href=\"file:///huge.mp3\" />\n</entry>\n</ASX>";
         }
         e.count = 1;
         e.sampled[0] = {kTitle + 10, hashOfRun(u'a', kTitle, u"\t/huge.mp3")};
         return t.temp.path("huge.asx");
     },
     120s, 1100},
    {"HalfAMillionNestedEntries", "load",
     [](Tree& t, Expected& e) {
         std::string bytes = kHeader;
         for (int i = 0; i < 500000; ++i) {
             bytes += "<entry>";
         }
         bytes += "<title>deep</title><ref href=\"file:///deep.mp3\"/>";
         for (int i = 0; i < 500000; ++i) {
             bytes += "</entry>";
         }
         bytes += "</ASX>";
         writeFile(t.temp.path("nested.asx"), bytes);
         e = exactly({u"deep\t/deep.mp3"});
         return t.temp.path("nested.asx");
     }},
    {"AMillionEntries", "load",
     [](Tree& t, Expected& e) {
         const std::string bytes = playlistBytes(musicEntries(1000000, 1));
         writeFile(t.temp.path("million.asx"), bytes);
         e = loaded(bytes, false);
         return t.temp.path("million.asx");
     },
     120s, 1024},
    {"SingleBytePlaylistNotUtf8", "load",
     [](Tree& t, Expected& e) {
         // Windows-1252 throughout: every byte above 0x7F stands alone.
         std::string bytes = kHeader;
         bytes += record("Caf\xE9 \x93Ol\xE9\x94", "/m\xFAsica/caf\xE9.mp3");
         bytes += record("\xC4rger", "/\xC4/\xFF\xFE.mp3");
         bytes += "</ASX>";
         writeFile(t.temp.path("cp1252.asx"), bytes);
         e = exactly({u"Caf\xDCE9 \xDC93Ol\xDCE9\xDC94\t/m\xDCFAsica/caf\xDCE9.mp3",
                      u"\xDCC4rger\t/\xDCC4/\xDCFF\xDCFE.mp3"});
         std::sort(e.entries.begin(), e.entries.end(), entryLess);
         return t.temp.path("cp1252.asx");
     }},
    {"Utf16PlaylistHoldsNoEntryTheReaderKnows", "load",
     [](Tree& t, Expected& e) {
         const std::string ascii = kHeader + record("wide", "/wide.mp3") + "</ASX>";
         std::string bytes = "\xFF\xFE";
         for (char c : ascii) {
             bytes += c;
             bytes += '\0';
         }
         writeFile(t.temp.path("utf16.asx"), bytes);
         e = exactly({});
         return t.temp.path("utf16.asx");
     }},
    {"FileCutShorterWhileLoadReadsItInParts",
     "load",
     [](Tree& t, Expected& e) {
         // Large enough to be read in parts on several threads, so that the bytes lost lie in
         // parts other than the first.
         const std::string bytes = playlistBytes(musicEntries(40000, 5));
         writeFile(t.temp.path("cut.asx"), bytes);
         e = exactly({});
         holdOpening(t, "cut.asx");
         return t.temp.path("cut.asx");
     },
     60s,
     200,
     {},
     [](Tree& t, ChildProcess& child) {
         // Another program cuts the file to a third once Load has mapped it.
         const std::string path = t.temp.path("cut.asx");
         const auto third = static_cast<off_t>(std::filesystem::file_size(path) / 3);
         holdAtMapping(t, child, path, [&] { EXPECT_EQ(::truncate(path.c_str(), third), 0); });
     },
     [](const DriverReport& report, const Tree&) {
         ASSERT_EQ(report.messages.size(), 1u);
         EXPECT_NE(report.messages[0].find("It was made shorter while it was read"),
                   std::string::npos)
             << report.messages[0];
     },
     true},
    {"MissingFile",
     "load",
     [](Tree& t, Expected& e) {
         e = exactly({});
         return t.temp.path("no such file.asx");
     },
     60s,
     200,
     {},
     {},
     {},
     true},
    {"FileLargerThanTheProgramMayHold",
     "load",
     [](Tree& t, Expected& e) {
         // 8 GB that take no room on the disk, for a program allowed 4 GB.
         const int fd = ::open(t.temp.path("sparse.asx").c_str(), O_WRONLY | O_CREAT, 0644);
         EXPECT_EQ(::ftruncate(fd, off_t{8} << 30), 0);
         ::close(fd);
         e = exactly({});
         return t.temp.path("sparse.asx");
     },
     60s,
     200,
     ChildLimits{.maxAddressSpaceMiB = 4096},
     {},
     {},
     true},
    {"FileGrowingWhileLoaded",
     "load",
     [](Tree& t, Expected& e) {
         std::string bytes = kHeader;
         for (int i = 0; i < 20000; ++i) {
             bytes += record("at open " + std::to_string(i), "/open/" + std::to_string(i));
         }
         writeFile(t.temp.path("growing.asx"), bytes);
         e = loaded(bytes, false);
         watchOpening(t, "growing.asx");
         return t.temp.path("growing.asx");
     },
     60s,
     200,
     {},
     [](Tree& t, ChildProcess& child) {
         // Once Load has opened the file, another program appends to it and keeps at it.
         const std::string path = t.temp.path("growing.asx");
         holdOnceSizeIsTaken(t, child, path, [&] {
             std::string more;
             for (int i = 0; i < 2000; ++i) {
                 more += record("appended " + std::to_string(i), "/later/" + std::to_string(i));
             }
             std::ofstream(path, std::ios::binary | std::ios::app) << more;
             t.helper = ::fork();
             if (t.helper == 0) {
                 const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
                 while (::write(fd, more.data(), more.size()) > 0) {
                     ::usleep(20000);
                 }
                 _exit(0);
             }
         });
     }},
    // ---- Append -------------------------------------------------------------------------
    {"FileCutToNothingAsAppendMapsIt",
     "append",
     [](Tree& t, Expected& e) {
         // Large enough to be mapped rather than read.
         std::string bytes = "#EXTM3U\n";
         for (int i = 0; i < 40000; ++i) {
             bytes += "/cut/" + std::to_string(i) + ".mp3\n";
         }
         writeFile(t.temp.path("cut.m3u"), bytes);
         e = exactly({});
         holdOpening(t, "cut.m3u");
         return t.temp.path("cut.m3u");
     },
     60s,
     200,
     {},
     [](Tree& t, ChildProcess& child) {
         // Another program empties the file once Append has mapped it, before a byte is read.
         const std::string path = t.temp.path("cut.m3u");
         holdAtMapping(t, child, path, [&] { EXPECT_EQ(::truncate(path.c_str(), 0), 0); });
     },
     [](const DriverReport& report, const Tree&) {
         ASSERT_EQ(report.messages.size(), 1u);
         EXPECT_NE(report.messages[0].find("It was made shorter while it was read"),
                   std::string::npos)
             << report.messages[0];
     },
     true},
    {"SparseFileOfZerosNamedXspf",
     "append",
     [](Tree& t, Expected& e) {
         // A gigabyte that takes no room on the disk: its first bytes show it is no playlist.
         const int fd = ::open(t.temp.path("sparse.xspf").c_str(), O_WRONLY | O_CREAT, 0644);
         EXPECT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
         ::close(fd);
         e = exactly({});
         return t.temp.path("sparse.xspf");
     },
     60s,
     200,
     {},
     {},
     [](const DriverReport& report, const Tree&) {
         ASSERT_EQ(report.messages.size(), 1u);
         EXPECT_NE(report.messages[0].find("It is not an XSPF playlist"), std::string::npos)
             << report.messages[0];
     },
     true},
    {"FolderInsteadOfFile",
     "load",
     [](Tree& t, Expected& e) {
         t.temp.folder("folder.asx");
         e = exactly({});
         return t.temp.path("folder.asx");
     },
     60s,
     200,
     {},
     {},
     {},
     true},

    // ---- Append Playlist ----------------------------------------------------------------
    {"AppendLeavesOutAddressesThatNameNoLocalFile",
     "append",
     [](Tree& t, Expected& e) {
         writeFile(t.temp.path("list.m3u8"),
                   "#EXTM3U\nfile:///m/nul%00after.mp3\nfile://\n"
                   "file://otherhost/share/x.mp3\nfile:relative.mp3\n");
         e = exactly(
             {u"\tfile://otherhost/share/x.mp3", u"\t" + decoded(t.root()) + u"relative.mp3"});
         return t.temp.path("list.m3u8");
     },
     60s,
     200,
     {},
     {},
     [](const DriverReport& report, const Tree&) {
         ASSERT_EQ(report.messages.size(), 1u);
         EXPECT_EQ(report.messages[0],
                   "Append Playlist: 2 entries were left out: their addresses name no local file.");
         EXPECT_TRUE(report.result);
     },
     false,
     true},
    {"AppendOfOnlyAddressesThatNameNoLocalFile",
     "append",
     [](Tree& t, Expected&) {
         writeFile(t.temp.path("list.xspf"),
                   "<playlist><trackList><track><location>file://localhost</location></track>"
                   "</trackList></playlist>");
         return t.temp.path("list.xspf");
     },
     60s,
     200,
     {},
     {},
     [](const DriverReport& report, const Tree&) {
         ASSERT_EQ(report.messages.size(), 1u);
         EXPECT_NE(
             report.messages[0].find("1 entry was left out: its address names no local file."),
             std::string::npos)
             << report.messages[0];
     },
     true},
    // ---- Import -------------------------------------------------------------------------
    {"TreeThreeThousandLevelsDeep", "import",
     [](Tree& t, Expected& e) {
         std::vector<std::u16string> entries;
         EXPECT_TRUE(makeChain(t.root(), 3000, &entries));
         EXPECT_GT(entries.back().size(), 4096u);
         e = exactly(std::move(entries));
         return t.root();
     },
     120s},
    // The window holds most of the files it may open already; the scan's readers want more
    // than are left, and with fewer still, more than are left to all of them together.
    {"MoreFoldersOpenAtOnceThanFilesAllowed",
     "import",
     wideAndDeep,
     120s,
     200,
     {},
     {},
     {},
     false,
     false,
     6},
    {"FewerFilesLeftThanTheScanHasReaders",
     "import",
     wideAndDeep,
     120s,
     200,
     {},
     {},
     {},
     false,
     false,
     // Three for the scan, and the two that the window's recovery takes (its folder and its
     // file) once the import's step leaves the list unsaved; without those two, what runs
     // out at the end is the sanitized build's own checks, which need a pipe, not the scan.
     5},
    {"LinkLoops", "import",
     [](Tree& t, Expected& e) {
         t.temp.folder("a/b");
         t.temp.file("top.mp3");
         t.temp.file("a/x.mp3");
         t.temp.file("a/b/y.mp3");
         t.temp.link(t.root(), "a/b/loop");        // back to the root
         t.temp.link(".", "a/self");               // to its own folder
         t.temp.link("a", "c");                    // a second way into a
         t.temp.link("../x.mp3", "a/b/link.mp3");  // a link to a file is a file
         const std::u16string r = decoded(t.root());
         e = exactly({u"top\t" + r + u"top.mp3", u"x\t" + r + u"a/x.mp3",
                      u"link\t" + r + u"a/b/link.mp3", u"y\t" + r + u"a/b/y.mp3"});
         return t.root();
     }},
    {"UnreadableFolders",
     "import",
     [](Tree& t, Expected& e) {
         t.temp.folder("locked/inner");
         t.temp.file("locked/hidden.mp3");
         t.temp.folder("open");
         t.temp.file("open/a.mp3");
         t.temp.file("z.mp3");
         t.temp.folder("shut");
         ::chmod(t.temp.path("locked").c_str(), 0);
         ::chmod(t.temp.path("shut").c_str(), 0);
         const std::u16string r = decoded(t.root());
         e = exactly({u"z\t" + r + u"z.mp3", u"a\t" + r + u"open/a.mp3"});
         return t.root();
     },
     60s,
     200,
     ChildLimits{.asOrdinaryUser = true},
     {},
     // A scan this short shows no progress window: the message alone tells what is missing.
     [](const DriverReport& report, const Tree& t) {
         ASSERT_EQ(report.messages.size(), 1u);
         const std::string& m = report.messages[0];
         EXPECT_NE(m.find("2 folders could not be read"), std::string::npos) << m;
         EXPECT_NE(m.find(t.root() + "locked/ (Permission denied)"), std::string::npos) << m;
         EXPECT_NE(m.find(t.root() + "shut/ (Permission denied)"), std::string::npos) << m;
         EXPECT_TRUE(report.progress.empty()) << report.progress;
     },
     false,
     true},
    {"ProgressWindowCountsUnreadableFolders", "import",
     [](Tree& t, Expected& e) {
         // The unreadable folders come first; the scan is held still at the first folder
         // after them for more than a second, so its window shows and has counted them all.
         for (const char* locked : {"0 locked", "0 sealed", "0 shut"}) {
             t.temp.folder(locked);
             t.temp.file(std::string(locked) + "/hidden.mp3");
             ::chmod(t.temp.path(locked).c_str(), 0);
         }
         for (int b = 0; b < 2000; ++b) {
             t.temp.folder("a/b" + std::to_string(b));
         }
         t.temp.file("a/b1999/t.mp3");
         holdOpening(t, "a/b0");
         e = exactly({u"t\t" + decoded(t.root()) + u"a/b1999/t.mp3"});
         return t.root();
     },
     60s, 200, ChildLimits{.asOrdinaryUser = true},
     [](Tree& t, ChildProcess& child) { holdAtWatchedFolder(t, child, [] {}); },
     [](const DriverReport& report, const Tree& t) {
         EXPECT_NE(report.progress.find("3 folders could not be read"), std::string::npos)
             << "progress window: " << report.progress;
         // The window has gone by the end; the message says it again, naming them.
         ASSERT_EQ(report.messages.size(), 1u);
         EXPECT_NE(report.messages[0].find("3 folders could not be read"), std::string::npos);
         EXPECT_NE(report.messages[0].find(t.root() + "0 sealed/"), std::string::npos);
     },
     false, true},
    {"NamesNotValidUtf8",
     "import",
     [](Tree& t, Expected& e) {
         t.temp.folder("\xFF\xFE dir");
         t.temp.file("\xFF\xFE dir/x\x80y.mp3");
         t.temp.file("caf\xE9.mp3");
         t.temp.file("ok \xC3\xA9.mp3");
         t.temp.file("cut \xE2\x82.mp3");
         const std::u16string r = decoded(t.root());
         e = exactly({
             u"caf\xDCE9\t" + r + u"caf\xDCE9.mp3",
             u"cut \xDCE2\xDC82\t" + r + u"cut \xDCE2\xDC82.mp3",
             u"ok \u00E9\t" + r + u"ok \u00E9.mp3",
             u"x\xDC80y\t" + r + u"\xDCFF\xDCFE dir/x\xDC80y.mp3",
         });
         return t.root();
     },
     60s,
     200,
     {},
     {},
     pathsNameTheFiles},
    {"NamesWithATabAndALineBreak",
     "import",
     [](Tree& t, Expected& e) {
         t.temp.file("Artist\tSong.mp3");
         t.temp.file("line\nbreak.mp3");
         const std::u16string r = decoded(t.root());
         // The TAB would move the split between title and path: in the title it is a space.
         e = exactly({u"Artist Song\t" + r + u"Artist\tSong.mp3",
                      u"line\nbreak\t" + r + u"line\nbreak.mp3"});
         return t.root();
     },
     60s,
     200,
     {},
     {},
     pathsNameTheFiles},
    {"FolderRemovedWhileImported",
     "import",
     [](Tree& t, Expected& e) {
         std::vector<std::u16string> kept;
         for (int a = 100; a < 140; ++a) {
             for (int b = 0; b < 50; ++b) {
                 const std::string dir = "a" + std::to_string(a) + "/b" + std::to_string(b);
                 t.temp.folder(dir);
                 for (int f = 0; f < 10; ++f) {
                     const std::string file = dir + "/t" + std::to_string(f) + ".mp3";
                     t.temp.file(file);
                     if (a < 120) {
                         kept.push_back(u"t" + decoded(std::to_string(f)) + u"\t" +
                                        decoded(t.temp.path(file)));
                     }
                 }
             }
         }
         // Breadth first and in natural order: a100/b0 to a100/b49, then a101/b0, and so on.
         std::sort(kept.begin(), kept.end(), [](const std::u16string& x, const std::u16string& y) {
             const auto key = [](const std::u16string& entry) {
                 const std::string path = encodeText(splitEntry(entry).path);
                 const std::size_t a = path.rfind("/a");
                 const int na = std::atoi(path.c_str() + a + 2);
                 const int nb = std::atoi(path.c_str() + path.find("/b", a) + 2);
                 return std::tuple(na, nb, path);
             };
             return key(x) < key(y);
         });
         // Once the first folder of the second level is open, with its 2,000 folders queued,
         // half of them go.
         holdOpening(t, "a100/b0");
         e = exactly(std::move(kept));
         return t.root();
     },
     120s,
     200,
     {},
     [](Tree& t, ChildProcess& child) {
         holdAtWatchedFolder(t, child, [&] {
             std::error_code ignored;
             for (int a = 120; a < 140; ++a) {
                 std::filesystem::remove_all(t.temp.path("a" + std::to_string(a)), ignored);
             }
         });
     }},
};

class BadInput : public ::testing::TestWithParam<Case> {};

TEST_P(BadInput, FinishesWithinBoundsAndGivesTheResultOrAMessage) {
    const Case& c = GetParam();
    if (ordinaryUserFor(c.limits) != static_cast<uid_t>(-1)) {
        // The ordinary user must be able to reach the program where this build put it.
        const ChildResult probe = runChild({VORLACUE_DRIVER}, 30s, c.limits);
        if (probe.exitCode == 126 || probe.exitCode == 127) {
            GTEST_SKIP() << "an ordinary user cannot run " << VORLACUE_DRIVER;
        }
    }
    ChildLimits limits = c.limits;
    if (c.spareOpenFiles > 0) {
        Tree empty;
        ASSERT_TRUE(empty.temp.ok());
        const DriverReport probe = runDriver("import", empty.root(), {}, 60s, false);
        ASSERT_GT(probe.openFiles, 0) << probe.child.output;
        limits.maxOpenFiles = probe.openFiles + c.spareOpenFiles;
    }
    Tree tree;
    ASSERT_TRUE(tree.temp.ok());
    Expected expected;
    const std::string path = c.make(tree, expected);
    std::vector<std::string> extra;
    if (std::string(c.command) == "import") {
        extra.push_back("--recurse");
    }
    if (c.expectMessage) {
        // A command that fails loses nothing: what the list held, it still holds.
        extra.push_back("--prefill");
        expected = exactly({u"kept\t/kept.mp3"});
    }
    std::function<void(ChildProcess&)> during;
    if (c.during) {
        during = [&](ChildProcess& child) { c.during(tree, child); };
    }
    const DriverReport report = runDriver(c.command, path, extra, c.timeout, true, limits, during);

    ASSERT_FALSE(report.child.timedOut) << "no end within " << c.timeout.count() << " s";
    ASSERT_EQ(report.child.exitCode, 0) << "signal " << report.child.signal << "\n"
                                        << report.child.output;
    if (!kSanitized) {
        EXPECT_LT(report.peakKb, c.maxPeakMiB * kMiB) << "peak " << report.peakKb / kMiB << " MiB";
    }
    RecordProperty("peak_mib", static_cast<int>(report.peakKb / kMiB));
    std::printf("%s: %ld entries, peak %ld MiB%s%s\n", c.name, report.entries, report.peakKb / kMiB,
                report.messages.empty() ? "" : ", message: ",
                report.messages.empty() ? "" : report.messages[0].c_str());
    if (c.expectMessage) {
        ASSERT_EQ(report.messages.size(), 1u) << report.child.output;
        EXPECT_NE(report.messages[0].find("Error"), std::string::npos) << report.messages[0];
        EXPECT_FALSE(report.result);
    } else if (!c.expectNotice) {
        EXPECT_TRUE(report.messages.empty()) << report.messages[0];
    }
    if (expected.count >= 0) {
        EXPECT_EQ(report.entries, expected.count);
    }
    if (!expected.entries.empty() || expected.count == 0) {
        EXPECT_EQ(report.dumped, expected.entries);
    }
    for (const auto& [index, sample] : expected.sampled) {
        ASSERT_TRUE(report.sampled.count(index)) << index;
        EXPECT_EQ(report.sampled.at(index), sample) << "entry " << index;
    }
    if (std::string(c.command) == "load") {
        EXPECT_TRUE(report.inOrder);
    }
    if (c.check) {
        c.check(report, tree);
    }
}

// A limit of address space means nothing under AddressSanitizer, which reserves more than any
// such limit for its shadow memory: those cases belong to the plain builds alone.
std::vector<Case> casesForThisBuild() {
    std::vector<Case> cases = runTable();
    for (const Case& c : kCases) {
        if (!(kSanitized && c.limits.maxAddressSpaceMiB > 0)) {
            cases.push_back(c);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(LoadAndImport, BadInput, ::testing::ValuesIn(casesForThisBuild()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vorlacue::testing
