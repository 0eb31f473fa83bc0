// Listing one folder of the file system, free of any toolkit.
//
// Names are decoded from their bytes as a FilePath decodes them, so a path built from them
// stands for the same bytes again: every name the disk holds can be listed, queued and opened
// again, whatever code page it was written in. The listing never holds "." or "..".
#pragma once

#include <dirent.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sys/file_path.h"

namespace vorlacue {

// Which entries a listing keeps.
enum class ListWhat {
    Everything,
    FoldersOnly,
};

// Tells two folders apart even when different paths (links, bind mounts) lead to them.
struct FolderId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FolderId&, const FolderId&) = default;
};

// The names of one folder, in natural order (see natural_order.h).
class FolderListing {
public:
    struct Item {
        std::uint32_t offset;
        std::uint32_t length;
        // A folder, or a link to one. Everything else (a file, a link to a file, a dangling
        // link, a device) is a file.
        bool folder;
    };

    std::span<const Item> items() const { return m_items; }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    std::u16string_view name(const Item& item) const {
        return std::u16string_view(m_names).substr(item.offset, item.length);
    }
    void clear();

private:
    friend class OpenFolder;

    std::u16string m_names;
    std::vector<Item> m_items;
};

// A folder opened for listing. At most one file descriptor is held while it is open, and
// none after list() or destruction, so a walk over any number of folders holds one at a time.
class OpenFolder {
public:
    // The path is absolute, with '/' between names; a trailing '/' is allowed. A path longer
    // than the system's limit is opened piece by piece.
    explicit OpenFolder(const FilePath& path);
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The errno of the failure to open or read, or 0.
    int error() const { return m_error; }
    FolderId id() const { return m_id; }

    // Reads every name into out, sorts them and closes the folder. False when the folder was
    // not open or reading it failed; out is then empty.
    bool list(ListWhat what, FolderListing& out);

private:
    int m_fd = -1;
    int m_error = 0;
    FolderId m_id;
};

// Lists the folder at path in one call; false when it cannot be opened or read.
bool listFolder(const FilePath& path, ListWhat what, FolderListing& out);

}  // namespace vorlacue
