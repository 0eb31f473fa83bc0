#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "playlist/asx.h"
#include "playlist/formats.h"
#include "playlist/memory_list.h"

namespace vorlacue {
namespace {

std::string writeAll(const PlaylistFormat& format, const EntryStore& entries,
                     const PathOptions& options = {}, std::size_t piece = 64) {
    std::string out;
    PathMapper paths(options);
    EXPECT_TRUE(format.write(entries, paths, piece, [&](std::string_view bytes) {
        out.append(bytes);
        return true;
    }));
    return out;
}

EntryStore storeOf(std::initializer_list<std::u16string_view> entries) {
    EntryStore store;
    for (auto e : entries) {
        store.push_back(e);
    }
    return store;
}

std::vector<std::u16string> textsOf(const EntryStore& store) {
    std::vector<std::u16string> out;
    for (std::size_t i = 0; i < store.size(); ++i) {
        out.emplace_back(store.at(i));
    }
    return out;
}

const PlaylistFormat& named(std::string_view name) {
    for (const PlaylistFormat& format : playlistFormats()) {
        if (format.name == name) {
            return format;
        }
    }
    ADD_FAILURE() << "no format " << name;
    return ownFormat();
}

TEST(Formats, TheOwnAsxIsTheFirstRowAndKeepsSavesAndLoadsBytes) {
    const PlaylistFormat& own = playlistFormats().front();
    EXPECT_EQ(&own, &ownFormat());
    EXPECT_EQ(own.name, "ASX");
    EXPECT_EQ(own.patterns, u"*.asx");
    const EntryStore entries = storeOf({u"Tom & Jerry <live>\t/m/#a%20?.mp3", u"\t/m/b.mp3",
                                        u"Web\thttp://h/s", u"\xDCE9\t/m/\xDCE9.mp3"});
    MemoryList list;
    list.replaceAll(entries);
    FileBytes whole;
    writePlaylist(list, whole);
    // In pieces smaller than one record, and with a path style that the own layout ignores.
    EXPECT_EQ(writeAll(own, entries, {PathStyle::Relative, u"/m/", {}, {}}, 16),
              std::string(whole.begin(), whole.end()));
    const std::string bytes(whole.begin(), whole.end());
    EXPECT_EQ(textsOf(own.read(bytes, {})), textsOf(readEntries(std::string_view(bytes))));
    EXPECT_EQ(formatForAppend(u"x.asx", bytes), &own);
}

TEST(Formats, ExportAndAppendListTheirRowsAndFindThemByNameAndContent) {
    std::set<std::string_view> exported;
    for (const PlaylistFormat* f : exportFormats()) {
        exported.insert(f->name);
        EXPECT_NE(f->write, nullptr);
    }
    EXPECT_EQ(exported, (std::set<std::string_view>{"ASX for players", "M3U8", "XSPF"}));
    EXPECT_EQ(appendFormats().size(), 4u);
    EXPECT_TRUE(matchesName(named("M3U8"), u"/x/List.M3U"));
    EXPECT_TRUE(matchesName(named("M3U8"), u"list.m3u8"));
    EXPECT_FALSE(matchesName(named("M3U8"), u"/x/.m3u/a"));
    EXPECT_FALSE(matchesName(named("XSPF"), u"/x/.xspf"));
    // Content first: a PLS named .m3u is still a PLS.
    EXPECT_EQ(formatForAppend(u"a.m3u", "[playlist]\nFile1=/a.mp3\n"), &named("PLS"));
    EXPECT_EQ(formatForAppend(u"a.m3u", "/a.mp3\n"), &named("M3U8"));
    EXPECT_EQ(formatForAppend(u"a.txt", "<?xml version='1.0'?><playlist>"), &named("XSPF"));
    EXPECT_EQ(formatForAppend(u"a.txt", "<!-- x --><ASX version=3>"), &named("ASX for players"));
    EXPECT_EQ(formatForAppend(u"a.txt", "hello"), nullptr);
}

}  // namespace
}  // namespace vorlacue
