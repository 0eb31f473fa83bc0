/*
 * Writes a list of entries as one checksummed byte stream and reads it back. The writer fills a
 * buffer, hands it on whenever the next item does not fit, and ends with the checksum. The reader
 * walks the same layout with a pointer that must stay at or before the checksum, testing each
 * count and length against the bytes left before using it. Both sides must feed Checksum the same
 * values in the same order: the count, then each entry's length and units.
 */
#include "recovery.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace vorlacue {

namespace {

constexpr std::string_view kMagic = "vorlacue recovery\n";
constexpr std::uint32_t kVersion = 1;
// 18 + 4 + 8 = 30 bytes; with the 8 of the trailer, an empty list makes a file of 38, the shortest
// that readRecovery accepts.
constexpr std::size_t kHeaderBytes = kMagic.size() + 4 + 8;
constexpr std::size_t kTrailerBytes = 8;
constexpr bool kLittle = std::endian::native == std::endian::little;

// A position-dependent running sum (two sums, as Fletcher's, but over whole 64-bit values):
// a changed, lost, added or moved unit changes it. It guards against damage, not against
// anyone who means to forge a file, which the folder's mode is for.
struct Checksum {
    // Starting at 1 makes zeros count: with a at 0, adding a leading 0 would leave both sums
    // unchanged, while from 1 each one raises b.
    std::uint64_t a = 1;
    std::uint64_t b = 0;
    void add(std::uint64_t value) {
        a += value;
        b += a;
    }
    // Gives the same sums as add(value) called for each unit in turn, so it does not matter how
    // the units are grouped.
    void add(const char16_t* units, std::size_t count) {
        std::uint64_t x = a, y = b;
        for (std::size_t i = 0; i < count; ++i) {
            x += units[i];
            y += x;
        }
        a = x;
        b = y;
    }
    // Folds both sums into one number, with the halves of a swapped. An empty list adds only its
    // count of 0, which leaves a = 1 and b = 1, so its checksum is 0x100000001.
    std::uint64_t value() const { return b ^ (a << 32) ^ (a >> 32); }
};

char* putU64(char* d, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        *d++ = static_cast<char>(v >> (8 * i));
    }
    return d;
}

std::uint64_t getU64(const char* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        // Going through unsigned char keeps a byte of 0x80 or more from turning negative where
        // char is signed.
        v |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    return v;
}

// count units to little-endian bytes at d.
char* putUnits(char* d, const char16_t* units, std::size_t count) {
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

}  // namespace

bool writeRecoveryInPieces(const EntryStore& entries, std::size_t pieceBytes,
                           const std::function<bool(std::string_view)>& write) {
    // One buffer used again for every piece, as Save does; an entry too long for it goes out
    // through the buffer in parts.
    std::vector<char> buffer(std::max<std::size_t>(pieceBytes, 64));
    char* const begin = buffer.data();
    char* const end = begin + buffer.size();
    char* d = begin;
    // Empties the buffer through write and starts it again at begin. With nothing buffered it
    // succeeds without calling write.
    const auto flush = [&] {
        const std::size_t used = static_cast<std::size_t>(d - begin);
        d = begin;
        return used == 0 || write(std::string_view(begin, used));
    };
    Checksum sum;
    // The 30 header bytes need no check for room, as the buffer has at least 64.
    std::memcpy(d, kMagic.data(), kMagic.size());
    d += kMagic.size();
    for (int i = 0; i < 4; ++i) {
        *d++ = static_cast<char>(kVersion >> (8 * i));
    }
    d = putU64(d, entries.size());
    sum.add(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::u16string_view entry = entries.at(i);
        // A length is never split between pieces: if fewer than 8 bytes are free, the buffer goes
        // out first.
        if (end - d < 8 && !flush()) {
            return false;
        }
        d = putU64(d, entry.size());
        sum.add(entry.size());
        sum.add(entry.data(), entry.size());
        const char16_t* units = entry.data();
        std::size_t left = entry.size();
        while (left > 0) {
            // Counts whole units only, so one odd byte may stay unused at the end of a piece. In a
            // 64-byte buffer the header and first length take 38, leaving room for 13 units; an
            // entry of 20 sends its other 7 in the next piece.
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

bool readRecovery(std::string_view bytes, EntryStore& entries, std::string& reason) {
    const std::string_view start = bytes.substr(0, kMagic.size());
    // Compares only as much as there is, so a file that ends inside the magic passes here and is
    // reported as cut short instead.
    if (start != kMagic.substr(0, start.size())) {
        reason = "It is not a recovery file";
        return false;
    }
    if (bytes.size() < kHeaderBytes + kTrailerBytes) {
        reason = "It is cut short";
        return false;
    }
    const char* p = bytes.data() + kMagic.size();
    std::uint32_t version = 0;
    for (int i = 0; i < 4; ++i) {
        version |= std::uint32_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    if (version != kVersion) {
        reason = "It was written by another version of Vorlacue (format " +
                 std::to_string(version) + ")";
        return false;
    }
    p += 4;
    // Where the checksum begins, and the limit for all reading of entries. The size check above
    // ensures that the header ends at or before it.
    const char* const last = bytes.data() + bytes.size() - kTrailerBytes;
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
    EntryStore read;
    std::u16string text;
    try {
        for (std::uint64_t i = 0; i < count; ++i) {
            if (last - p < 8) {
                reason = "It is cut short";
                return false;
            }
            const std::uint64_t length = getU64(p);
            p += 8;
            // Dividing the bytes left avoids multiplying length, which a damaged file could make
            // large enough to wrap: 2^63 units times 2 would come out as 0 bytes.
            if (length > static_cast<std::uint64_t>(last - p) / sizeof(char16_t)) {
                reason = "It is cut short";
                return false;
            }
            const std::size_t units = static_cast<std::size_t>(length);
            text.resize(units);
            getUnits(p, text.data(), units);
            p += units * sizeof(char16_t);
            sum.add(length);
            sum.add(text.data(), units);
            read.push_back(text);
        }
    } catch (const std::bad_alloc&) {
        reason = "There is not enough memory for its entries";
        return false;
    }
    // The loop cannot pass last, so a difference means bytes left over between the entries and the
    // checksum.
    if (p != last) {
        reason = "It is damaged: it does not end where its entries do";
        return false;
    }
    if (getU64(last) != sum.value()) {
        reason = "It is damaged: its checksum does not match";
        return false;
    }
    // The caller's list is touched only here, after every check has passed.
    entries = std::move(read);
    return true;
}

}  // namespace vorlacue
