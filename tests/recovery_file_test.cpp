/*
 * Checks that a list written by writeRecoveryInPieces comes back unchanged from readRecovery, and
 * that damage is refused or, inside the journal, ends the reading there. storeOf builds a list and
 * written joins the pieces into one string, which the tests then cut, alter or extend with journal
 * records. The offsets used to damage chosen fields rest on the byte layout that other tests spell
 * out. Several refusals are compared word for word, so rewording a reason means changing it here
 * too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "list_texts.h"
#include "playlist/entry_store.h"
#include "playlist/formats/recovery.h"

namespace vorlacue {
namespace {

EntryStore storeOf(const std::vector<std::u16string>& texts) {
    EntryStore store;
    for (const std::u16string& t : texts) {
        store.push_back(t);
    }
    return store;
}

// Accepts every piece, so the write runs to its end. A failed expectation marks the test as failed
// without stopping it, and the bytes gathered are still returned.
std::string written(const EntryStore& store, std::size_t pieceBytes) {
    std::string bytes;
    EXPECT_TRUE(writeRecoveryInPieces(store, pieceBytes, [&](std::string_view piece) {
        // Sizes below 64 are held to 64 instead: asking for 1 may give pieces of 64 bytes, asking
        // for 100 none above 100.
        EXPECT_LE(piece.size(), std::max<std::size_t>(pieceBytes, 64));
        bytes.append(piece);
        return true;
    }));
    return bytes;
}

// Entries an ASX file cannot give back, and texts at the edges of UTF-16.
std::vector<std::u16string> hardEntries() {
    // The lone \xD800 and \xDC41 are halves of surrogate pairs, which strict UTF-8 cannot carry.
    // The long entry has 100,006 units, or 200,012 bytes. The leading NUL is made by count because
    // a bare literal would end at it.
    return {
        u"Tom & Jerry <live></title></entry>\t/music/a\"b</entry>.mp3",
        u"\t",
        u"",
        u"file://x\tfile:///y",
        u"tab\tin\ttitle\t/p",
        std::u16string(u"lone \xD800 high and \xDC41 low\t/\xDCFF\xDC80"),
        u"\u4E2D\u6587 \U0001F3B5\t/\u00E9t\u00E9.wav",
        std::u16string(100000, u'x') + u"\t/long",
        std::u16string(1, u'\0') + u"nul\t/\0",
    };
}

TEST(RecoveryFile, GivesBackEveryEntryExactlyWhateverThePieceSize) {
    const EntryStore store = storeOf(hardEntries());
    const std::string reference = written(store, 1 << 20);
    // 1 lies below the floor of 64, 65 and 200001 are no multiple of a unit's two bytes, and even
    // 200001 is less than the longest entry takes.
    for (std::size_t piece : {1, 64, 65, 100, 4096, 200001}) {
        SCOPED_TRACE(piece);
        const std::string bytes = written(store, piece);
        EXPECT_EQ(bytes, reference);
        EntryStore back;
        std::string reason;
        ASSERT_TRUE(readRecovery(bytes, back, reason)) << reason;
        EXPECT_EQ(textsOf(back), hardEntries());
    }
    // Starting from a store that already holds an entry shows that a read replaces the contents
    // and does not add to them.
    EntryStore back = storeOf({u"old"});
    std::string reason;
    ASSERT_TRUE(readRecovery(written(EntryStore(), 64), back, reason)) << reason;
    EXPECT_TRUE(back.empty());
}

// The same bytes on every machine: little-endian numbers, units low byte first.
TEST(RecoveryFile, LaysOutItsNumbersLittleEndian) {
    const std::string bytes = written(storeOf({u"A\u0102"}), 64);
    // The explicit lengths keep the NUL bytes, at which a plain literal would end. 0x1C is 28: 8
    // bytes of count, 8 of length, 4 for two units and 8 of checksum, so the size covers the
    // closing checksum but not the header.
    const std::string start = std::string("vorlacue recovery\n") +
                              std::string("\x02\x00\x00\x00", 4) +
                              std::string("\x1C\x00\x00\x00\x00\x00\x00\x00", 8);
    const std::string list = std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8) +
                             std::string("\x02\x00\x00\x00\x00\x00\x00\x00", 8) +
                             std::string("A\x00\x02\x01", 4);
    ASSERT_EQ(bytes.size(), start.size() + 8 + list.size() + 8);
    EXPECT_EQ(bytes.substr(0, start.size()), start);
    EXPECT_EQ(bytes.substr(start.size() + 8, list.size()), list);
}

// A file of the first version, which had no size in its header, as users still have them.
TEST(RecoveryFile, ReadsTheFirstVersion) {
    const std::string first =
        std::string("vorlacue recovery\n") + std::string("\x01\x00\x00\x00", 4) +
        std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8) +
        std::string("\x02\x00\x00\x00\x00\x00\x00\x00", 8) + std::string("A\x00\x02\x01", 4);
    // Its checksum: two running sums over the count, the length and the units.
    std::uint64_t a = 1, b = 0;
    // a goes 2, 4, 69, 327 and b goes 2, 6, 75, 402. Since b adds up each state of a, swapping two
    // unequal values changes b although a ends the same.
    for (const std::uint64_t v : {1u, 2u, 0x41u, 0x102u}) {
        a += v;
        b += a;
    }
    std::string sum(8, '\0');
    for (int i = 0; i < 8; ++i) {
        // Here a >> 32 is 0, so the low four bytes hold b (0x192) and the high four hold a
        // (0x147): 92 01 00 00 47 01 00 00.
        sum[i] = static_cast<char>((b ^ (a << 32) ^ (a >> 32)) >> (8 * i));
    }
    EntryStore back;
    std::string reason;
    ASSERT_TRUE(readRecovery(first + sum, back, reason)) << reason;
    EXPECT_EQ(textsOf(back), std::vector<std::u16string>{u"A\u0102"});
    // Without a size, a cut and a damaged length look alike, and the reason says so.
    EXPECT_FALSE(readRecovery(first + sum.substr(1), back, reason));
    EXPECT_EQ(reason, "It is damaged or cut short: the length of an entry runs past its end");
}

// Cut at every length, any byte changed, a byte added: refused with a reason, and the
// entries handed in stay as they were.
TEST(RecoveryFile, RefusesEveryCutChangedOrLengthenedFile) {
    const std::string good = written(storeOf({u"a\t/a", u"\xD800\t", u"title\t/path/c.mp3"}), 64);
    const auto refused = [](const std::string& bytes) {
        EntryStore kept = storeOf({u"kept"});
        std::string reason;
        const bool read = readRecovery(bytes, kept, reason);
        EXPECT_EQ(textsOf(kept), std::vector<std::u16string>{u"kept"});
        return !read && !reason.empty();
    };
    // Stops one byte short of the full size, since the whole file is valid; n = 0 is the empty
    // file.
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_TRUE(refused(good.substr(0, n))) << "cut to " << n;
    }
    for (std::size_t i = 0; i < good.size(); ++i) {
        // No mask is zero, so the byte really changes each time: its lowest bit, its highest bit,
        // then all eight.
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string bad = good;
            bad[i] = static_cast<char>(bad[i] ^ flip);
            EXPECT_TRUE(refused(bad)) << "byte " << i << " ^ " << int(flip);
        }
    }
}

EntryStore readBack(const std::string& bytes) {
    EntryStore entries;
    std::string reason;
    EXPECT_TRUE(readRecovery(bytes, entries, reason)) << reason;
    return entries;
}

// The journal after the list: every record applied in order, and one cut short or damaged
// (a crash while it was appended, a write that never reached the disk) ends it there.
TEST(RecoveryFile, ReadsTheJournalUpToItsFirstRecordThatIsNotWhole) {
    const std::vector<std::u16string> start = {u"a\t/a", u"b\t/b", u"c\t/c"};
    const std::string base = written(storeOf(start), 64);
    std::vector<JournalRecord> records(5);
    records[0].kind = JournalRecord::Kind::Insert;
    records[0].index = 1;
    records[0].text = u"new \xD800\t/n";
    records[1].kind = JournalRecord::Kind::Erase;
    records[1].index = 0;
    records[2].kind = JournalRecord::Kind::Append;
    records[2].entries = storeOf({u"x\t/x", u"", std::u16string(300, u'y')});
    records[3].kind = JournalRecord::Kind::Cut;
    // For a Cut the index is the length to keep: the six entries there are by now become four.
    records[3].index = 4;
    records[4].kind = JournalRecord::Kind::Insert;
    // 4 equals the size after the cut, so this insert lands behind the last entry.
    records[4].index = 4;
    records[4].text = u"last";
    // What the list is after each record, by a plain list of texts.
    std::vector<std::vector<std::u16string>> after = {start};
    std::vector<std::u16string> list = start;
    list.insert(list.begin() + 1, records[0].text);
    after.push_back(list);
    list.erase(list.begin());
    after.push_back(list);
    list.insert(list.end(), {u"x\t/x", u"", std::u16string(300, u'y')});
    after.push_back(list);
    list.resize(4);
    after.push_back(list);
    list.push_back(u"last");
    after.push_back(list);

    std::string bytes = base;
    // ends[k] is the file's size after k records and after[k] the list at that point; the two must
    // stay in step.
    std::vector<std::size_t> ends = {bytes.size()};
    for (const JournalRecord& record : records) {
        appendJournalRecord(record, bytes);
        ends.push_back(bytes.size());
    }
    for (std::size_t n = base.size(); n <= bytes.size(); ++n) {
        // upper_bound finds the first end beyond n, so one less is the number of whole records: a
        // byte short of ends[2] gives 2 - 1 = 1, exactly ends[2] gives 3 - 1 = 2.
        const std::size_t whole =
            static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), n) - ends.begin()) -
            1;
        EXPECT_EQ(textsOf(readBack(bytes.substr(0, n))), after[whole]) << "cut to " << n;
    }
    for (std::size_t i = base.size(); i < bytes.size(); ++i) {
        std::string bad = bytes;
        bad[i] = static_cast<char>(bad[i] ^ 0x10);
        // The same search gives the record holding byte i, counted from 0, which is also how many
        // records precede it. Whole records after the damaged one are not applied.
        const std::size_t damaged =
            static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), i) - ends.begin()) -
            1;
        EXPECT_EQ(textsOf(readBack(bad)), after[damaged]) << "byte " << i;
    }
    // A record whose checksum holds but which names an entry the list lacks is damage.
    JournalRecord far;
    // The list has entries 0 to 2, so 3 is one past the last. Unlike a torn record, this makes the
    // whole read fail.
    far.kind = JournalRecord::Kind::Erase;
    far.index = 3;
    std::string wrong = base;
    appendJournalRecord(far, wrong);
    EntryStore entries;
    std::string reason;
    EXPECT_FALSE(readRecovery(wrong, entries, reason));
    EXPECT_EQ(reason,
              "It is damaged: a change in its journal names an entry the list does not have");
}

TEST(RecoveryFile, SaysWhyItRefuses) {
    const std::string good = written(storeOf({u"a\t/a", u"b\t/b"}), 64);
    const auto reasonFor = [](const std::string& bytes) {
        EntryStore entries;
        std::string reason;
        EXPECT_FALSE(readRecovery(bytes, entries, reason));
        return reason;
    };
    // The first line takes 18 bytes, the version 4, the size 8 and the field after it 8, which
    // puts the count at 38; its own 8 bytes put the first length at 46.
    constexpr std::size_t kCount = 38, kFirstLength = 46;
    const auto flipped = [&](std::size_t at, unsigned char bits) {
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ bits);
        return bad;
    };
    // Version 2 ^ 1 gives the 3 in the message. The first length, 4 ^ 0x40, becomes 68 units, or
    // 136 bytes in a list of 40. Damaged counts and lengths must be reported as such, not as a
    // checksum that does not match.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"a playlist", "<ASX VERSION=\"3.0\">\n</ASX>\n", "It is not a recovery file"},
        {"cut in the header", good.substr(0, 10), "It is cut short"},
        {"cut in the list", good.substr(0, kFirstLength + 4), "It is cut short"},
        {"cut before the checksum", good.substr(0, good.size() - 1), "It is cut short"},
        {"a newer version", flipped(18, 0x01),
         "It was written by another version of Vorlacue (format 3)"},
        {"the size damaged", flipped(22, 0x40), "It is damaged: its header does not match"},
        {"a count no file could hold", flipped(kCount + 7, 0x10),
         "It is damaged: it names more entries than it holds"},
        {"a length's high byte damaged", flipped(kFirstLength + 5, 0x01),
         "It is damaged: the length of an entry runs past the end of the list"},
        {"a length's low byte damaged", flipped(kFirstLength, 0x40),
         "It is damaged: the length of an entry runs past the end of the list"},
        {"a unit damaged", flipped(kFirstLength + 8, 0x01),
         "It is damaged: its checksum does not match"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reasonFor(c.bytes), c.reason) << c.name;
    }
}

TEST(RecoveryFile, AWriterThatFailsStopsTheWrite) {
    // 1,000 units fill 2,000 bytes, over thirty pieces of 64, so a third call is sure to come. It
    // is refused, and a count still at 3 shows that no further piece was offered.
    const EntryStore store = storeOf({std::u16string(1000, u'a'), u"b"});
    int calls = 0;
    EXPECT_FALSE(writeRecoveryInPieces(store, 64, [&](std::string_view) { return ++calls < 3; }));
    EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace vorlacue
