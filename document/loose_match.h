// Finding the file a path means when the path names none as it is written: a playlist of
// another system may spell a name in another case (Windows does not regard it) or in another
// Unicode normalisation (a Mac writes names decomposed, NFD).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vorlacue::document {

// The one file an absolute path names when case and normalisation are not regarded: each of
// its names matched against its folder's, the name as written where the folder holds it,
// else the one name of the folder that matches it loosely. Nothing when a folder holds no
// such name or several. The folders it lists are remembered, so the paths of one album cost
// one listing of each folder on their way.
class LooseMatcher {
public:
    std::optional<std::u16string> find(std::u16string_view path);

private:
    struct Folder {
        bool listed = false;
        // Each name by its loose form; empty where several names share that form.
        std::unordered_map<std::u16string, std::u16string> byLooseName;
        // The names as they are.
        std::unordered_set<std::u16string> names;
    };
    const Folder& folder(const std::u16string& path);

    std::unordered_map<std::u16string, Folder> m_folders;
};

// A name with its case folded and its characters composed (NFC): two names that differ only
// in those have the same loose form.
std::u16string looseName(std::u16string_view name);

}  // namespace vorlacue::document
