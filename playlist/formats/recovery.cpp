/*
 * Turns a playlist into a checksummed block of bytes and back, and replays the changes recorded
 * behind it. The block is a header, then a count, the entries with their lengths, and a checksum;
 * journal records follow it, one after another, each with a checksum of its own. Reading checks
 * the header, then the list, then applies the records in order, since an index in a record means
 * the list as the records before it left it. Numbers are little-endian on disk whatever the
 * machine, and writer and reader must feed the checksums the same values in the same order.
 */
#include "recovery.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace vorlacue {

namespace {

constexpr std::string_view kMagic = "vorlacue recovery\n";
// Version 1 had no size in its header, so a length damaged into running past the end could
// not be told from a file cut short; it is still read, as files of it are waiting for users.
constexpr std::uint32_t kFirstVersion = 1;
constexpr std::uint32_t kVersion = 2;
// 18 bytes of magic and 4 of version, 22 in all: the part both versions share.
constexpr std::size_t kStartBytes = kMagic.size() + 4;
// Version 2 adds the size of the body and the sum that guards it, which makes 38 bytes. In version
// 1 the body starts right after the first 22.
constexpr std::size_t kHeaderBytes = kStartBytes + 8 + 8;
constexpr std::size_t kTrailerBytes = 8;
constexpr bool kLittle = std::endian::native == std::endian::little;

// A position-dependent running sum (two sums, as Fletcher's, but over whole 64-bit values):
// a changed, lost, added or moved unit changes it. It guards against damage, not against
// anyone who means to forge a file, which the folder's mode is for.
struct Checksum {
    // Starting at 1 rather than 0 makes leading zeros count: adding a 0 leaves a alone but still
    // raises b. Order shows in b: 5 then 7 gives a = 13, b = 19, while 7 then 5 gives a = 13, b =
    // 21.
    std::uint64_t a = 1;
    std::uint64_t b = 0;
    void add(std::uint64_t value) {
        a += value;
        b += a;
    }
    // Gives the same sums as adding the units one by one. No units change nothing, which is why
    // callers add an entry's length too: otherwise "ab" and "" would sum like "a" and "b".
    void add(const char16_t* units, std::size_t count) {
        std::uint64_t x = a, y = b;
        for (std::size_t i = 0; i < count; ++i) {
            x += units[i];
            y += x;
        }
        a = x;
        b = y;
    }
    std::uint64_t value() const { return b ^ (a << 32) ^ (a >> 32); }
};

// Writes 8 bytes without looking for room, which the caller must have made, and returns the place
// behind them.
char* putU64(char* d, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        *d++ = static_cast<char>(v >> (8 * i));
    }
    return d;
}

std::uint64_t getU64(const char* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        // Without the unsigned char, a byte of 0x80 or more would be sign-extended where char is
        // signed and set all the higher bits.
        v |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    return v;
}

// count units to little-endian bytes at d.
char* putUnits(char* d, const char16_t* units, std::size_t count) {
    // An empty entry's view may have no pointer at all, which memcpy must not be given.
    if (count == 0) {
        return d;
    }
    if constexpr (kLittle) {
        std::memcpy(d, units, count * sizeof(char16_t));
        return d + count * sizeof(char16_t);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            *d++ = static_cast<char>(units[i] & 0xFF);
            *d++ = static_cast<char>(units[i] >> 8);
        }
        return d;
    }
}

// Reads 2 * count bytes; callers have compared count with the bytes left before they come here.
void getUnits(const char* p, char16_t* units, std::size_t count) {
    if constexpr (kLittle) {
        std::memcpy(units, p, count * sizeof(char16_t));
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(p[2 * i]) |
                                             static_cast<unsigned char>(p[2 * i + 1]) << 8);
        }
    }
}

// The bytes of the list itself: its count, its entries and its checksum.
std::uint64_t bodyBytes(const EntryStore& entries) {
    // For the two entries "ab" and "" this comes to 16 + (8 + 4) + 8 = 36.
    std::uint64_t bytes = 8 + kTrailerBytes;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        bytes += 8 + entries.at(i).size() * sizeof(char16_t);
    }
    return bytes;
}

// Guards the header's size, so that a damaged size is not taken for a file cut short.
std::uint64_t headerSum(std::uint64_t body) {
    Checksum sum;
    sum.add(kVersion);
    sum.add(body);
    return sum.value();
}

// The count, the entries and the checksum from p on, which end at end (version 2) or where
// the file does (version 1, which is why a length running past it is told as either).
bool readBody(const char* p, const char* end, bool sized, EntryStore& entries,
              std::string& reason) {
    // Needs at least 16 bytes from p to end, for the count and the checksum; readRecovery checks
    // that for both versions.
    const char* const last = end - kTrailerBytes;
    const std::uint64_t count = getU64(p);
    p += 8;
    Checksum sum;
    sum.add(count);
    // Every entry takes its length at least, so a count the file cannot hold is damage, found
    // before any memory is asked for it.
    if (count > static_cast<std::uint64_t>(last - p) / 8) {
        reason = "It is damaged: it names more entries than it holds";
        return false;
    }
    const char* const pastLength =
        sized ? "It is damaged: the length of an entry runs past the end of the list"
              : "It is damaged or cut short: the length of an entry runs past its end";
    // Filled apart from the caller's list, which is replaced only once the checksum has matched.
    EntryStore read;
    std::u16string text;
    try {
        for (std::uint64_t i = 0; i < count; ++i) {
            if (last - p < 8) {
                reason = sized ? pastLength : "It is cut short";
                return false;
            }
            const std::uint64_t length = getU64(p);
            p += 8;
            // Divides what is left instead of doubling the length: a damaged length of 2^63 would
            // double to 0 and pass.
            if (length > static_cast<std::uint64_t>(last - p) / sizeof(char16_t)) {
                reason = pastLength;
                return false;
            }
            const std::size_t units = static_cast<std::size_t>(length);
            text.resize(units);
            getUnits(p, text.data(), units);
            p += units * sizeof(char16_t);
            // Length first, then units, as writeRecoveryInPieces adds them; another order would
            // give another sum.
            sum.add(length);
            sum.add(text.data(), units);
            read.push_back(text);
        }
    } catch (const std::bad_alloc&) {
        // Lengths have been held against the file's size by now, so this is not a wild length
        // asking for memory.
        reason = "There is not enough memory for its entries";
        return false;
    }
    // Bytes left between the last entry and the checksum mean the count or a length is wrong.
    if (p != last) {
        reason = "It is damaged: it does not end where its entries do";
        return false;
    }
    if (getU64(last) != sum.value()) {
        reason = "It is damaged: its checksum does not match";
        return false;
    }
    entries = std::move(read);
    return true;
}

std::uint32_t getU32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= std::uint32_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    return v;
}

// Over the bytes of a record from its kind to the end of its fields.
std::uint64_t recordSum(const char* from, const char* to) {
    // The two sums of Checksum, taken byte by byte, as a record mixes fields of 4, 8 and 2 bytes.
    // The writer and readRecovery both take them from the record's kind on, so a damaged kind or
    // size shows as well.
    Checksum sum;
    std::uint64_t a = sum.a, b = sum.b;
    for (const char* p = from; p != to; ++p) {
        a += static_cast<unsigned char>(*p);
        b += a;
    }
    sum.a = a;
    sum.b = b;
    return sum.value();
}

// The fields of a record of kind from p to end; false when they are not what the kind has.
bool readRecordFields(std::uint32_t kind, const char* p, const char* end, JournalRecord& record) {
    const auto left = [&] { return static_cast<std::uint64_t>(end - p); };
    // Reads a length and that many units and moves p behind them. It returns false before the text
    // is resized when the record cannot hold them.
    const auto units = [&](std::u16string& text) {
        if (left() < 8) {
            return false;
        }
        const std::uint64_t length = getU64(p);
        p += 8;
        if (length > left() / sizeof(char16_t)) {
            return false;
        }
        text.resize(static_cast<std::size_t>(length));
        getUnits(p, text.data(), text.size());
        p += text.size() * sizeof(char16_t);
        return true;
    };
    if (left() < 8) {
        return false;
    }
    // The first field of every kind: a place in the list for Insert, Erase and Cut, the number of
    // entries for Append and TakenIn.
    record.index = getU64(p);
    p += 8;
    switch (kind) {
        case static_cast<std::uint32_t>(JournalRecord::Kind::Insert):
            record.kind = JournalRecord::Kind::Insert;
            // Fields that end early or late are both refused, here and for the other kinds.
            return units(record.text) && p == end;
        case static_cast<std::uint32_t>(JournalRecord::Kind::Erase):
            record.kind = JournalRecord::Kind::Erase;
            return p == end;
        case static_cast<std::uint32_t>(JournalRecord::Kind::Cut):
            record.kind = JournalRecord::Kind::Cut;
            return p == end;
        case static_cast<std::uint32_t>(JournalRecord::Kind::Append):
        case static_cast<std::uint32_t>(JournalRecord::Kind::TakenIn): {
            record.kind = static_cast<JournalRecord::Kind>(kind);
            const std::uint64_t count = record.index;
            // Each entry takes 8 bytes for its length at least, so a count beyond that is refused
            // before the loop.
            if (count > left() / 8) {
                return false;
            }
            std::u16string text;
            for (std::uint64_t i = 0; i < count; ++i) {
                if (!units(text)) {
                    return false;
                }
                record.entries.push_back(text);
            }
            return p == end;
        }
        default:
            return false;
    }
}

}  // namespace

bool writeRecoveryInPieces(const EntryStore& entries, std::size_t pieceBytes,
                           const std::function<bool(std::string_view)>& write) {
    // One buffer used again for every piece, as Save does; an entry too long for it goes out
    // through the buffer in parts.
    std::vector<char> buffer(std::max<std::size_t>(pieceBytes, 64));
    char* const begin = buffer.data();
    char* const end = begin + buffer.size();
    char* d = begin;
    // Hands out what has gathered and starts the buffer over, so a piece's bytes hold only until
    // write returns. With nothing gathered, write is not called.
    const auto flush = [&] {
        const std::size_t used = static_cast<std::size_t>(d - begin);
        d = begin;
        return used == 0 || write(std::string_view(begin, used));
    };
    Checksum sum;
    std::memcpy(d, kMagic.data(), kMagic.size());
    d += kMagic.size();
    for (int i = 0; i < 4; ++i) {
        *d++ = static_cast<char>(kVersion >> (8 * i));
    }
    // Worked out from the lengths beforehand, so the header can go out first and nothing written
    // has to be changed later.
    const std::uint64_t body = bodyBytes(entries);
    d = putU64(d, body);
    d = putU64(d, headerSum(body));
    d = putU64(d, entries.size());
    sum.add(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::u16string_view entry = entries.at(i);
        if (end - d < 8 && !flush()) {
            return false;
        }
        d = putU64(d, entry.size());
        sum.add(entry.size());
        // Summed as a whole, although the bytes may leave in several pieces.
        sum.add(entry.data(), entry.size());
        const char16_t* units = entry.data();
        std::size_t left = entry.size();
        while (left > 0) {
            // Whole units only, so a unit is never split between pieces. With a buffer of 64
            // bytes, a first entry of 40 units finds 10 bytes left after its length: 5 units go
            // there, then 32 after a flush, then 3 after another.
            std::size_t room = static_cast<std::size_t>(end - d) / sizeof(char16_t);
            if (room == 0) {
                if (!flush()) {
                    return false;
                }
                room = buffer.size() / sizeof(char16_t);
            }
            const std::size_t part = std::min(left, room);
            d = putUnits(d, units, part);
            units += part;
            left -= part;
        }
    }
    if (end - d < 8 && !flush()) {
        return false;
    }
    d = putU64(d, sum.value());
    return flush();
}

bool readRecovery(std::string_view bytes, EntryStore& entries, std::string& reason,
                  std::vector<std::u16string>* takenIn) {
    // A file shorter than the magic is compared as far as it goes: "vorl" or no bytes at all count
    // as cut short, not as some other kind of file.
    const std::string_view start = bytes.substr(0, kMagic.size());
    if (start != kMagic.substr(0, start.size())) {
        reason = "It is not a recovery file";
        return false;
    }
    if (bytes.size() < kStartBytes) {
        reason = "It is cut short";
        return false;
    }
    const char* p = bytes.data() + kMagic.size();
    std::uint32_t version = 0;
    for (int i = 0; i < 4; ++i) {
        version |= std::uint32_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    p += 4;
    const char* const end = bytes.data() + bytes.size();
    // The version 1 body runs to the end of the file, so it has no journal behind it.
    if (version == kFirstVersion) {
        if (bytes.size() < kStartBytes + 8 + kTrailerBytes) {
            reason = "It is cut short";
            return false;
        }
        return readBody(p, end, false, entries, reason);
    }
    if (version != kVersion) {
        reason = "It was written by another version of Vorlacue (format " +
                 std::to_string(version) + ")";
        return false;
    }
    if (bytes.size() < kHeaderBytes) {
        reason = "It is cut short";
        return false;
    }
    const std::uint64_t body = getU64(p);
    if (getU64(p + 8) != headerSum(body)) {
        reason = "It is damaged: its header does not match";
        return false;
    }
    p += 16;
    // More bytes than the body are fine, as the journal follows it.
    if (body > static_cast<std::uint64_t>(end - p)) {
        reason = "It is cut short";
        return false;
    }
    // readBody steps back from the end to find the checksum, so a body too small for a count and a
    // checksum must not reach it.
    if (body < 8 + kTrailerBytes) {
        reason = "It is damaged: its header does not match";
        return false;
    }
    // The journal is applied to this list, and the caller's is replaced only after the last record
    // has gone in.
    EntryStore read;
    if (!readBody(p, p + body, true, read, reason)) {
        return false;
    }
    p += body;
    // The journal, up to the first record that is not whole: one a crash cut short, or one
    // whose bytes never all reached the disk.
    while (end - p >= 12) {
        JournalRecord record;
        const auto kind = static_cast<std::uint32_t>(getU32(p));
        const std::uint64_t size = getU64(p + 4);
        // A record is 4 bytes of kind, 8 of size, the fields and 8 of checksum: 20 besides its
        // fields, so an Erase takes 28. The first test keeps the subtraction in the second from
        // going below zero.
        if (end - p < 20 || size > static_cast<std::uint64_t>(end - p - 20)) {
            break;
        }
        const char* const fields = p + 12;
        const char* const fieldsEnd = fields + size;
        if (getU64(fieldsEnd) != recordSum(p, fieldsEnd)) {
            break;
        }
        if (!readRecordFields(kind, fields, fieldsEnd, record)) {
            // The record's checksum matched, so its bytes are what was written and not a torn end:
            // the whole file is refused instead of stopping here.
            reason = "It is damaged: a change in its journal is not one this version makes";
            return false;
        }
        if (record.kind == JournalRecord::Kind::TakenIn && takenIn != nullptr) {
            // These entries are only handed to the caller; applying the record leaves the list as
            // it is.
            for (std::size_t i = 0; i < record.entries.size(); ++i) {
                takenIn->emplace_back(record.entries.at(i));
            }
        }
        if (!applyJournalRecord(record, read)) {
            reason =
                "It is damaged: a change in its journal names an entry the list does not "
                "have";
            return false;
        }
        p = fieldsEnd + 8;
    }
    entries = std::move(read);
    return true;
}

// Adds one record behind whatever out already holds, so several can be gathered in one string. An
// Insert of "ab" has fields of 8 + 8 + 4 = 20 bytes and takes 40 in all.
void appendJournalRecord(const JournalRecord& record, std::string& out) {
    const std::size_t start = out.size();
    std::uint64_t size = 8;
    if (record.kind == JournalRecord::Kind::Insert) {
        size += 8 + record.text.size() * sizeof(char16_t);
    } else if (record.kind == JournalRecord::Kind::Append ||
               record.kind == JournalRecord::Kind::TakenIn) {
        // Replaces the 8 set above rather than adding to it, as bodyBytes already includes the
        // count.
        size = bodyBytes(record.entries) - kTrailerBytes;
    }
    // Grown once to the full size, so that d stays valid while the fields are put in.
    out.resize(start + 12 + size + 8);
    char* d = out.data() + start;
    for (int i = 0; i < 4; ++i) {
        *d++ = static_cast<char>(static_cast<std::uint32_t>(record.kind) >> (8 * i));
    }
    d = putU64(d, size);
    switch (record.kind) {
        case JournalRecord::Kind::Insert:
            d = putU64(d, record.index);
            d = putU64(d, record.text.size());
            d = putUnits(d, record.text.data(), record.text.size());
            break;
        case JournalRecord::Kind::Append:
        case JournalRecord::Kind::TakenIn:
            // The count stands where other kinds have their index, and readRecordFields reads it
            // as such.
            d = putU64(d, record.entries.size());
            for (std::size_t i = 0; i < record.entries.size(); ++i) {
                const std::u16string_view entry = record.entries.at(i);
                d = putU64(d, entry.size());
                d = putUnits(d, entry.data(), entry.size());
            }
            break;
        case JournalRecord::Kind::Erase:
        case JournalRecord::Kind::Cut:
            d = putU64(d, record.index);
            break;
    }
    // Comes last, since it sums the kind, the size and the fields just written.
    putU64(d, recordSum(out.data() + start, d));
}

// May empty the record: Append into an empty list moves the entries out instead of copying them,
// so a record should not be used again afterwards.
bool applyJournalRecord(JournalRecord& record, EntryStore& entries) {
    switch (record.kind) {
        case JournalRecord::Kind::Insert:
            // An Insert may name the place behind the last entry, an Erase may not: with 3
            // entries, 0 to 3 against 0 to 2. The test comes before the cast, so a large index
            // cannot be narrowed into a valid one.
            if (record.index > entries.size()) {
                return false;
            }
            entries.insert(static_cast<std::size_t>(record.index), record.text);
            return true;
        case JournalRecord::Kind::Erase:
            if (record.index >= entries.size()) {
                return false;
            }
            entries.erase(static_cast<std::size_t>(record.index));
            return true;
        case JournalRecord::Kind::Append:
            if (entries.empty()) {
                entries = std::move(record.entries);
            } else {
                entries.append(record.entries);
            }
            return true;
        case JournalRecord::Kind::Cut:
            // A Cut at the very size of the list is allowed, as an Insert there is.
            if (record.index > entries.size()) {
                return false;
            }
            entries.takeFrom(static_cast<std::size_t>(record.index));
            return true;
        case JournalRecord::Kind::TakenIn:
            return true;
    }
    // Reached only by a kind outside the enum; readRecordFields has already turned those away when
    // reading a file.
    return false;
}

}  // namespace vorlacue
