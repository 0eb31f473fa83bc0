// The file systems mounted here, and those the system is told to mount, as the kernel and
// fstab list them: where a file that is not there may be on a volume that is away.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlacue {

struct Mount {
    std::string point;  // absolute, without a '/' at its end but for the root
    std::string type;   // "ext4", "nfs4", "cifs", ...
};

// What this process sees mounted, from /proc/self/mountinfo; empty where it cannot be read.
std::vector<Mount> mountedNow();
// The mount points fstab names (swap and "none" left out); empty where there is no fstab.
std::vector<Mount> mountsOfFstab(const char* fstab = "/etc/fstab");
// The mount points of a table's text (fstab's layout: fields split by blanks, the point the
// second, the type the third, "\040" and the like for a blank in a name).
std::vector<Mount> parseFstab(std::string_view text);

// Whether a file system of the type lies on another machine, where a look at a file may wait
// on the network.
bool isNetworkType(std::string_view type);

}  // namespace vorlacue
