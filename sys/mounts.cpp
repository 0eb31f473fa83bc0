/*
 * Turns two text tables, the kernel's mount list and an fstab, into Mount values. Both go the same
 * way: the file is read whole, cut into lines, each line split into fields, and the path field
 * decoded. The fields are views into the text, so what is kept is copied into strings before that
 * text goes away. A lookup by type name tells network file systems from the others.
 */
#include "sys/mounts.h"

#include <fstream>
#include <sstream>

namespace vorlacue {
namespace {

// The kernel and fstab write a blank, a tab, a newline and a backslash in a name as "\040",
// "\011", "\012" and "\134".
std::string unescaped(std::string_view field) {
    // Three octal digits make one byte: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. A first
    // digit of at most 3 keeps the value within 255. A backslash without such digits is copied as
    // it stands.
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                            (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    // Stops at one character, so "/" stays the root while "/mnt/a/" becomes "/mnt/a".
    while (out.size() > 1 && out.back() == '/') {
        out.pop_back();
    }
    return out;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        // Blanks at the end of a line leave nothing to add, so no field is ever empty and callers
        // may use front() on each.
        if (i > start) {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

std::string wholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    // A file that cannot be opened adds nothing, which gives an empty string and so no mounts.
    all << in.rdbuf();
    return all.str();
}

template <class Line>
void forEachLine(std::string_view text, Line line) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        line(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

}  // namespace

std::vector<Mount> mountedNow() {
    std::vector<Mount> mounts;
    // "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw": the point is
    // the fifth field, the type the first after "-".
    forEachLine(wholeFile("/proc/self/mountinfo"), [&](std::string_view line) {
        const std::vector<std::string_view> f = fields(line);
        // Optional fields, none or several, stand between the sixth field and the dash. In the
        // example the search starts at "master:1" (index 6), finds the dash at 7 and takes "ext3"
        // at 8.
        std::size_t dash = 6;
        while (dash < f.size() && f[dash] != "-") {
            ++dash;
        }
        if (f.size() > 4 && dash + 1 < f.size()) {
            mounts.push_back({unescaped(f[4]), std::string(f[dash + 1])});
        }
    });
    return mounts;
}

std::vector<Mount> parseFstab(std::string_view text) {
    std::vector<Mount> mounts;
    forEachLine(text, [&](std::string_view line) {
        const std::vector<std::string_view> f = fields(line);
        // The size is tested first, so the three fields exist. Asking for a leading '/' also drops
        // points such as "none".
        if (f.size() < 3 || f[0].front() == '#' || f[1].front() != '/' || f[2] == "swap") {
            return;
        }
        mounts.push_back({unescaped(f[1]), std::string(f[2])});
    });
    return mounts;
}

std::vector<Mount> mountsOfFstab(const char* fstab) {
    return parseFstab(wholeFile(fstab));
}

bool isNetworkType(std::string_view type) {
    constexpr std::string_view kNetwork[] = {
        "nfs",   "nfs4",        "cifs",          "smb3",
        "smbfs", "9p",          "ceph",          "glusterfs",
        "afs",   "fuse.sshfs",  "fuse.rclone",   "fuse.s3fs",
        "davfs", "fuse.davfs2", "fuse.smbnetfs", "fuse.gvfsd-fuse",
    };
    // Names must match exactly; a type not in the table counts as local.
    for (const std::string_view network : kNetwork) {
        if (type == network) {
            return true;
        }
    }
    return false;
}

}  // namespace vorlacue
