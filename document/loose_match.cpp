/*
 * Resolves an absolute path name by name from "/" down, spelling each step as the disk does. The
 * walk asks for the listing of the folder resolved so far, which is read on first use and kept in
 * the matcher, and compares names through one folding function, so both sides must go through it.
 * Later changes on the disk are not seen by the same matcher.
 */
#include "document/loose_match.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "sys/folder_listing.h"

namespace vorlacue::document {

std::u16string looseName(std::u16string_view name) {
    icu::UnicodeString text(false, reinterpret_cast<const UChar*>(name.data()),
                            static_cast<int32_t>(name.size()));
    text.foldCase();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        // Folding may decompose (and a name may come decomposed): composed last.
        text = nfc->normalize(text, status);
    }
    // On an ICU error the name stays as it came, so it then matches only its exact form.
    if (U_FAILURE(status)) {
        return std::u16string(name);
    }
    return std::u16string(reinterpret_cast<const char16_t*>(text.getBuffer()),
                          static_cast<std::size_t>(text.length()));
}

const LooseMatcher::Folder& LooseMatcher::folder(const std::u16string& path) {
    Folder& f = m_folders[path];
    if (f.listed) {
        return f;
    }
    // Set before listing, so a folder that cannot be listed stays empty and is not tried again.
    f.listed = true;
    FolderListing listing;
    if (!listFolder(FilePath::fromText(path), ListWhat::Everything, listing)) {
        return f;
    }
    for (const FolderListing::Item& item : listing.items()) {
        const std::u16string name(listing.name(item));
        f.names.insert(name);
        auto [at, added] = f.byLooseName.emplace(looseName(name), name);
        if (!added) {
            // The key stays with an empty value, so a third such name cannot bring a match back.
            at->second.clear();
        }
    }
    return f;
}

std::optional<std::u16string> LooseMatcher::find(std::u16string_view path) {
    if (path.empty() || path.front() != u'/') {
        return std::nullopt;
    }
    std::u16string found = u"/";
    std::size_t at = 1;
    while (at < path.size()) {
        std::size_t end = path.find(u'/', at);
        if (end == std::u16string_view::npos) {
            end = path.size();
        }
        // No file system has a name longer than 255 bytes, and a unit is a byte at least.
        if (end - at > 255) {
            return std::nullopt;
        }
        const std::u16string name(path.substr(at, end - at));
        at = end + 1;
        if (name.empty()) {
            continue;  // "//": one folder
        }
        const Folder& f = folder(found);
        std::u16string taken = name;
        // With "A.mp3" and "a.mp3" both there, "a.mp3" is still found, while "A.MP3" gives
        // nothing.
        if (f.names.find(name) == f.names.end()) {
            const auto loose = f.byLooseName.find(looseName(name));
            if (loose == f.byLooseName.end() || loose->second.empty()) {
                return std::nullopt;
            }
            taken = loose->second;
        }
        found += taken;
        // Keeps the next folder's key ending in '/': "/music/Song.MP3" may go "/", "/Music/",
        // "/Music/song.mp3".
        if (end < path.size()) {
            found += u'/';
        }
    }
    return found;
}

}  // namespace vorlacue::document
