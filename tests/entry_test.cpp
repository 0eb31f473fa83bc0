#include "playlist/entry.h"

#include <gtest/gtest.h>

namespace vorlacue {
namespace {

struct TitleCase {
    std::u16string_view path;
    std::u16string_view title;
};

TEST(TitleFromFileName, TakesTheNameUpToItsLastFullStop) {
    const TitleCase cases[] = {
        {u"/Music/Live.at.Home.mp3", u"Live.at.Home"},
        {u"/Music/README", u""},
        {u"/Music/.wma", u""},      // only a leading full stop
        {u"/My.Music/Track", u""},  // a dot in a folder never counts
        {u"/My.Music/Song.mp3", u"Song"},
        {u"Song.mp3", u"Song"},  // no folder at all
        {u"/a/..mp3", u"."},
        {u"/a/name.", u"name"},
        {u"/a.mp3", u"a"},
        {u"/", u""},
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(titleFromFileName(c.path), c.title) << std::string(c.path.begin(), c.path.end());
    }
}

TEST(EntryString, IsTitleTabPathAndSplitsAtTheFirstTab) {
    struct Case {
        std::u16string_view title, path, entry;
    };
    const Case cases[] = {
        {u"Song", u"/m/Song.mp3", u"Song\t/m/Song.mp3"},
        {u"", u"/m/a.mp3", u"\t/m/a.mp3"},
        {u"Title", u"", u"Title\t"},
        {u"", u"", u"\t"},
        {u"a", u"b\tc", u"a\tb\tc"},  // later TABs belong to the path
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makeEntry(c.title, c.path), c.entry);
        const EntryParts parts = splitEntry(c.entry);
        EXPECT_EQ(parts.title, c.title);
        EXPECT_EQ(parts.path, c.path);
    }
}

TEST(EntryString, ATabInTheTitleBecomesASpaceSoThePathStaysWhole) {
    // A file may be named "Artist<TAB>Song.mp3": kept, the TAB would split the entry there
    // and its path would name no file.
    const std::u16string entry = makeEntry(u"Artist\tSong\t2", u"/m/Artist\tSong\t2.mp3");
    EXPECT_EQ(entry, u"Artist Song 2\t/m/Artist\tSong\t2.mp3");
    EXPECT_EQ(splitEntry(entry).path, u"/m/Artist\tSong\t2.mp3");
}

TEST(EntryString, WithoutTabIsAllPath) {
    const EntryParts parts = splitEntry(u"/m/a.mp3");
    EXPECT_EQ(parts.title, u"");
    EXPECT_EQ(parts.path, u"/m/a.mp3");
}

}  // namespace
}  // namespace vorlacue
