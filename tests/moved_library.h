// A music library that moved: its files made under a new root, and a playlist of some of
// them that still names the old one. On the way some files were renamed in case or
// decomposed as a Mac writes names, some converted to another audio type and some removed;
// track names such as "01 - Intro.flac" and album names recur across artists, as they do in
// real libraries. The same arguments give the same library on every machine.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/text/text_codec.h"
#include "playlist/entry.h"
#include "playlist/entry_store.h"

namespace vorlacue::testing {

struct MovedLibrary {
    enum class Fate { Moved, CaseChanged, Decomposed, OtherExtension, Removed };
    // Ending with '/'; the old root does not exist.
    std::string oldRoot;
    std::string newRoot;
    std::size_t files = 0;
    // Entries naming the files where they were.
    EntryStore playlist;
    // For each entry: what happened to its file, and its path now (empty when removed).
    std::vector<Fate> fates;
    std::vector<std::u16string> now;
    // Whether every file and folder could be made.
    bool made = true;
};

namespace moved_library {

// A small generator of its own, so the library is the same whatever the standard library.
struct Random {
    std::uint64_t state;
    std::uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    std::size_t below(std::size_t n) { return next() % n; }
    bool chance(unsigned percent) { return below(100) < percent; }
};

// Words in several scripts; the accented ones decompose, so a Mac's copy changes them.
inline const char* const kWords[] = {
    "Intro",   "Outro", "Night", "Blue",   "River", "Café",     "Señor",  "Über",
    "Mädchen", "Noël",  "Été",   "Ça va",  "Зима",  "Город",    "Ночь",   "Αθήνα",
    "Θάλασσα", "東京",  "夜",    "さくら", "Île",   "Ångström", "Résumé", "Jalapeño",
    "Love",    "Song",  "Home",  "Dream",  "Rain",  "Fire",
};
inline const char* const kAlbums[] = {"Greatest Hits", "Live", "Demos", "Unplugged"};
inline const char* const kAudio[] = {"flac", "mp3", "ogg", "m4a", "opus"};

inline std::string words(Random& random, std::size_t most) {
    std::string text;
    const std::size_t n = 1 + random.below(most);
    for (std::size_t i = 0; i < n; ++i) {
        text += (i == 0 ? "" : " ") + std::string(kWords[random.below(std::size(kWords))]);
    }
    return text;
}

// The name with its letters' case swapped (ASCII letters only: enough for a case change).
inline std::string swapCase(std::string name) {
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return name;
}

// The accented letters of kWords written decomposed; empty when the name has none.
inline std::string decompose(const std::string& name) {
    static const std::pair<const char*, const char*> kPairs[] = {
        {"é", "e\xcc\x81"}, {"ñ", "n\xcc\x83"},        {"Ü", "U\xcc\x88"},
        {"ä", "a\xcc\x88"}, {"ë", "e\xcc\x88"},        {"É", "E\xcc\x81"},
        {"Ç", "C\xcc\xa7"}, {"Î", "I\xcc\x82"},        {"Å", "A\xcc\x8a"},
        {"ö", "o\xcc\x88"}, {"ή", "\xce\xb7\xcc\x81"}, {"ά", "\xce\xb1\xcc\x81"},
    };
    std::string out = name;
    bool changed = false;
    for (const auto& [composed, decomposed] : kPairs) {
        for (std::size_t at = out.find(composed); at != std::string::npos;
             at = out.find(composed, at)) {
            out.replace(at, std::char_traits<char>::length(composed), decomposed);
            at += std::char_traits<char>::length(decomposed);
            changed = true;
        }
    }
    return changed ? out : std::string();
}

inline bool makeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    return fd >= 0 && ::close(fd) == 0;
}

}  // namespace moved_library

// About files files in album folders under root + "new/", and a playlist of entries of them
// (fewer where the library has fewer tracks) under root + "old/". root ends with '/'.
inline MovedLibrary makeMovedLibrary(const std::string& root, std::size_t files,
                                     std::size_t entries, std::uint64_t seed = 26) {
    using namespace moved_library;
    MovedLibrary library;
    library.oldRoot = root + "old/Music/";
    library.newRoot = root + "new/Music/";
    Random random{seed};
    struct Track {
        std::string folder;  // relative to the root, ending with '/'
        std::string name;
    };
    std::vector<Track> tracks;
    library.made =
        ::mkdir((root + "new").c_str(), 0700) == 0 && ::mkdir(library.newRoot.c_str(), 0700) == 0;
    for (std::size_t artist = 1; library.files < files; ++artist) {
        const std::string artistFolder = words(random, 2) + " " + std::to_string(artist) + "/";
        library.made = library.made && ::mkdir((library.newRoot + artistFolder).c_str(), 0700) == 0;
        const std::size_t albums = 2 + random.below(6);
        for (std::size_t album = 0; album < albums && library.files < files; ++album) {
            // Some album names recur across artists.
            const std::string albumName =
                random.chance(20)
                    ? std::string(kAlbums[random.below(std::size(kAlbums))])
                    : std::to_string(1965 + random.below(60)) + " - " + words(random, 3);
            const std::string folder = artistFolder + albumName + "/";
            if (::mkdir((library.newRoot + folder).c_str(), 0700) != 0) {
                // The same album name twice for one artist: the first one will do.
                continue;
            }
            const char* type = kAudio[random.below(3)];
            const std::size_t count = 6 + random.below(12);
            for (std::size_t t = 1; t <= count && library.files < files; ++t) {
                const std::string number = (t < 10 ? "0" : "") + std::to_string(t);
                // The first track of many albums has the same name.
                const std::string title = t == 1 && random.chance(30) ? "Intro" : words(random, 3);
                tracks.push_back({folder, number + " - " + title + "." + type});
                ++library.files;
            }
            if (random.chance(50)) {
                tracks.push_back({folder, "cover.jpg"});
                ++library.files;
            }
        }
    }
    // Each entry names a distinct track; a track's fate is drawn from its library-wide share.
    std::vector<std::size_t> audio;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].name != "cover.jpg") {
            audio.push_back(i);
        }
    }
    for (std::size_t i = audio.size(); i > 1; --i) {
        std::swap(audio[i - 1], audio[random.below(i)]);
    }
    audio.resize(std::min(audio.size(), entries));
    std::vector<char> listed(tracks.size(), 0);
    for (const std::size_t i : audio) {
        listed[i] = 1;
    }
    std::vector<MovedLibrary::Fate> fateOf(tracks.size(), MovedLibrary::Fate::Moved);
    std::vector<std::string> nameNow(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const Track& track = tracks[i];
        std::string name = track.name;
        const std::size_t roll = random.below(100);
        if (track.name != "cover.jpg") {
            if (roll < 5) {
                const std::string decomposed = decompose(name);
                fateOf[i] = decomposed.empty() ? MovedLibrary::Fate::CaseChanged
                                               : MovedLibrary::Fate::Decomposed;
                name = decomposed.empty() ? swapCase(name) : decomposed;
            } else if (roll < 10) {
                fateOf[i] = MovedLibrary::Fate::OtherExtension;
                const std::string type = name.substr(name.rfind('.') + 1);
                const std::string other = type == "opus" ? "ogg" : "opus";
                name = name.substr(0, name.rfind('.') + 1) + other;
            } else if (roll < 11) {
                fateOf[i] = MovedLibrary::Fate::Removed;
                name.clear();
            }
        }
        nameNow[i] = name;
        if (!name.empty()) {
            library.made = library.made && makeFile(library.newRoot + track.folder + name);
        }
    }
    for (const std::size_t i : audio) {
        const Track& track = tracks[i];
        const std::u16string path = decodeText(library.oldRoot + track.folder + track.name);
        library.playlist.push_back(makeEntry(titleFromFileName(path), path));
        library.fates.push_back(fateOf[i]);
        library.now.push_back(nameNow[i].empty()
                                  ? std::u16string()
                                  : decodeText(library.newRoot + track.folder + nameNow[i]));
    }
    return library;
}

}  // namespace vorlacue::testing
