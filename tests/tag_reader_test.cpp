// The tags of real files of each kind the encoders make, and the cache that keeps them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio_files.h"
#include "import/scan/tag_reader.h"
#include "temp_tree.h"

namespace vorlacue {
namespace {

using testing::TempTree;

using testing::AudioKind;
using testing::encode;
using testing::kToneSeconds;
using testing::writeTags;
using testing::writeWave;

// A reference to the shared table, not a copy. The fixture and the tests below loop over it, so a
// kind added there is encoded, tagged and checked here with no further edit.
const auto& kKinds = testing::kAudioKinds;

// A tagged and an untagged file of each kind, made once for all the tests.
class TagFiles : public ::testing::Test {
protected:
    // The steps build on each other: the wave is the source of both encodings, and tags can only
    // go into a file already encoded. The tests share these files and only read them; one that
    // must retag a file works on its own copy.
    static void SetUpTestSuite() {
        s_tree = new TempTree;
        ASSERT_TRUE(s_tree->ok());
        const std::string wave = s_tree->path("tone.wav");
        ASSERT_TRUE(writeWave(wave));
        for (const AudioKind& kind : kKinds) {
            const std::string tagged = s_tree->path(std::string("tagged.") + kind.extension);
            const std::string bare = s_tree->path(std::string("bare.") + kind.extension);
            ASSERT_TRUE(encode(kind, wave, tagged))
                << "the encoder failed (is it installed?): " << kind.encoder;
            ASSERT_TRUE(encode(kind, wave, bare)) << kind.encoder;
            // These are the UTF-8 bytes of the text the tests expect back in UTF-16. For example,
            // C3 B3 is U+00F3 and E6 97 A5 is U+65E5, so reading the bytes one by one as
            // characters would fail the comparison.
            ASSERT_TRUE(writeTags(tagged, "Sigur R\xC3\xB3s", "\xC3\x81g\xC3\xA6tis \xE6\x97\xA5",
                                  "\xD0\x90\xD0\xBB\xD1\x8C\xD0\xB1\xD0\xBE\xD0\xBC"));
        }
    }
    static void TearDownTestSuite() {
        delete s_tree;
        s_tree = nullptr;
    }
    // Usable only between the suite's set-up and tear-down, as it goes through s_tree, which is
    // null outside them.
    static std::string path(const std::string& name) { return s_tree->path(name); }

    static TempTree* s_tree;
};

TempTree* TagFiles::s_tree = nullptr;

TEST_F(TagFiles, EachKindGivesItsTagsInAnyScriptAndItsLength) {
    for (const AudioKind& kind : kKinds) {
        SCOPED_TRACE(kind.extension);
        const FileTags tagged = readFileTags(path(std::string("tagged.") + kind.extension));
        EXPECT_EQ(tagged.artist, u"Sigur R\u00F3s");
        EXPECT_EQ(tagged.title, u"\u00C1g\u00E6tis \u65E5");
        EXPECT_EQ(tagged.album, u"\u0410\u043B\u044C\u0431\u043E\u043C");
        // Encoders pad a little at either end.
        EXPECT_NEAR(static_cast<double>(tagged.durationMs), kToneSeconds * 1000.0, 150.0);

        const FileTags bare = readFileTags(path(std::string("bare.") + kind.extension));
        // The message narrows each UTF-16 unit to a char, which is readable for ASCII only; the
        // check itself does not depend on it.
        EXPECT_TRUE(bare.artist.empty()) << std::string(bare.artist.begin(), bare.artist.end());
        EXPECT_TRUE(bare.album.empty());
        EXPECT_NEAR(static_cast<double>(bare.durationMs), kToneSeconds * 1000.0, 150.0);
    }
}

TEST_F(TagFiles, WhatIsNoAudioGivesNoTagsAndNoLength) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    {
        // The unnamed stream is destroyed at the semicolon, which flushes and closes the file
        // before anything reads it.
        std::ofstream(tree.path("text.mp3")) << "not a sound at all\n";
        std::ofstream(tree.path("empty.flac"));
        // The start of a real file, cut short.
        std::ifstream in(path("tagged.ogg"), std::ios::binary);
        // Sized before the read, because read() fills existing characters and does not grow the
        // string.
        std::string head(200, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(tree.path("cut.ogg"), std::ios::binary) << head;
    }
    // The last two names are never created, so a file that cannot be opened must give the same
    // answer as one that cannot be parsed.
    for (const char* name : {"text.mp3", "empty.flac", "cut.ogg", "missing.opus", "no-kind"}) {
        SCOPED_TRACE(name);
        const FileTags tags = readFileTags(tree.path(name));
        EXPECT_TRUE(tags.title.empty());
        EXPECT_EQ(tags.durationMs, -1);
    }
}

TEST(TitleTemplate, EmptyFieldsGoWithTheirJoinsAndAnEmptyTitleIsTheFileName) {
    struct Case {
        std::u16string_view templ;
        FileTags tags;
        std::u16string_view title;
    };
    const Case cases[] = {
        {kDefaultTitleTemplate, {u"M\u00F8l", u"Song", u"", -1}, u"M\u00F8l \u2013 Song"},
        {kDefaultTitleTemplate, {u"", u"Song", u"", -1}, u"Song"},
        {kDefaultTitleTemplate, {u"M\u00F8l", u"", u"", -1}, u"M\u00F8l \u2013 file"},
        {kDefaultTitleTemplate, {}, u"file"},
        {u"%album%: %artist% - %title%", {u"A", u"T", u"", -1}, u"A - T"},
        {u"%artist% - %album% - %title%", {u"A", u"T", u"", -1}, u"A - T"},
        {u"(%title%)", {u"A", u"", u"", -1}, u"(file)"},
        {u"100%% %title% %nope%", {u"", u"T", u"", -1}, u"100% T %nope%"},
        {u"%artist%", {}, u"file"},
        {u"", {u"A", u"T", u"", -1}, u"file"},
        // A TAB in a tag would split the entry in the wrong place.
        {u"%title%", {u"", u"a\tb", u"", -1}, u"a b"},
    };
    for (const Case& c : cases) {
        const std::u16string got = titleFromTemplate(c.templ, c.tags, u"file");
        EXPECT_EQ(got, c.title) << std::string(c.templ.begin(), c.templ.end());
    }
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(TagFiles, TheCacheAnswersUntilAFileChangesAndIsKeptForTheUserAlone) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    const std::string folder = tree.path("cache/vorlacue");
    std::vector<std::string> paths;
    for (const AudioKind& kind : kKinds) {
        const std::string copy = tree.path(std::string("song.") + kind.extension);
        // Copies, because one of them is retagged below and the fixture's files are shared with
        // the other tests.
        std::ofstream(copy, std::ios::binary)
            << readAll(path(std::string("tagged.") + kind.extension));
        paths.push_back(copy);
    }
    std::string reason;
    std::vector<FileTags> first;
    {
        TagCache cache(folder);
        ASSERT_TRUE(cache.load(reason)) << reason;
        // A start value no right answer could have, so the check for 0 also shows that tagsOf sets
        // the count.
        std::size_t hits = 99;
        first = cache.tagsOf(paths, 2, &hits);
        EXPECT_EQ(hits, 0u);
        ASSERT_TRUE(cache.save(reason)) << reason;
    }
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder + "/tags").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Retagged with its time put back, a file is still answered from the cache...
    ASSERT_EQ(::stat(paths[1].c_str(), &st), 0);
    ASSERT_TRUE(writeTags(paths[1], "Other", "Other", ""));
    // The old size is put back as well as the time. This must come before utimensat, since
    // truncating can itself change the modification time.
    ASSERT_EQ(::truncate(paths[1].c_str(), st.st_size), 0);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, paths[1].c_str(), times, 0), 0);
    {
        TagCache cache(folder);
        ASSERT_TRUE(cache.load(reason)) << reason;
        EXPECT_EQ(cache.size(), paths.size());
        std::size_t hits = 0;
        // The file now says "Other", so equality with the first answers shows they came from the
        // saved cache and not from the file.
        EXPECT_EQ(cache.tagsOf(paths, 2, &hits), first);
        EXPECT_EQ(hits, paths.size());
    }
    // ...and read again once its time differs.
    const timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 5, st.st_mtim.tv_nsec}};
    // Only the modification time moves, by five seconds; the size is still the old one, so the
    // time alone must cause the new read.
    ASSERT_EQ(::utimensat(AT_FDCWD, paths[1].c_str(), later, 0), 0);
    {
        TagCache cache(folder);
        ASSERT_TRUE(cache.load(reason)) << reason;
        std::size_t hits = 0;
        const std::vector<FileTags> again = cache.tagsOf(paths, 2, &hits);
        // One miss, for the touched file; a change to one file must not drop the entries of the
        // others.
        EXPECT_EQ(hits, paths.size() - 1);
        EXPECT_EQ(again[1].artist, u"Other");
        EXPECT_EQ(again[0], first[0]);
    }
}

TEST_F(TagFiles, ADamagedCacheIsTakenAsEmptyAndAPlantedLinkIsNotWrittenThrough) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    const std::string folder = tree.path("cache");
    const std::vector<std::string> paths = {path("tagged.flac"), path("bare.mp3")};
    std::string reason;
    {
        TagCache cache(folder);
        ASSERT_TRUE(cache.load(reason));
        cache.tagsOf(paths, 1);
        ASSERT_TRUE(cache.save(reason)) << reason;
    }
    const std::string whole = readAll(folder + "/tags");
    std::string flipped = whole;
    // Flips one bit of the middle byte, so 0x41 would become 0x61. The length stays the same, so
    // only a check of the contents can notice it.
    flipped[flipped.size() / 2] ^= 0x20;
    const std::string damaged[] = {whole.substr(0, whole.size() / 2), whole.substr(0, 20), flipped,
                                   std::string(4096, '\xFF'), ""};
    for (const std::string& bytes : damaged) {
        std::ofstream(folder + "/tags", std::ios::binary | std::ios::trunc) << bytes;
        TagCache cache(folder);
        // Damage is not an error to the caller: load succeeds with no entries, and the tags are
        // read from the files again.
        EXPECT_TRUE(cache.load(reason));
        EXPECT_EQ(cache.size(), 0u);
        std::size_t hits = 9;
        EXPECT_EQ(cache.tagsOf(paths, 1, &hits)[0].artist, u"Sigur R\u00F3s");
        EXPECT_EQ(hits, 0u);
    }

    // A link where the cache file goes is neither read nor written through.
    const std::string elsewhere = tree.path("elsewhere");
    std::ofstream(elsewhere) << "keep";
    // The name must be free first, as symlink fails when it already exists.
    ASSERT_EQ(::unlink((folder + "/tags").c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (folder + "/tags").c_str()), 0);
    TagCache cache(folder);
    ASSERT_TRUE(cache.load(reason));
    cache.tagsOf(paths, 1);
    ASSERT_TRUE(cache.save(reason)) << reason;
    EXPECT_EQ(readAll(elsewhere), "keep");

    // A folder others may enter is refused, not used.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    TagCache open(folder);
    EXPECT_FALSE(open.load(reason));
    EXPECT_FALSE(reason.empty());
}

}  // namespace
}  // namespace vorlacue
