/*
 * Puts entries in the order of an ICU collation, by title first and by path where the titles tie.
 * The order comes from a locale name, which for the user's own order is taken from the
 * environment. Two entries can be compared directly, or an entry can be turned into sort key bytes
 * in pieces; both split the entry and work through a clone of the order's collator that belongs to
 * the calling thread. Clones are found by the order's id.
 */
#include "list_order.h"

#include <unicode/uiter.h>
#include <unicode/uloc.h>

#include <unicode/ucol.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

#include "entry.h"

namespace vorlacue {
namespace {

// Starts at 1, since id 0 marks an unused clone slot. Ids are not handed out twice, so a clone
// left over from a destroyed order cannot be taken for a new one's.
std::atomic<std::uint64_t> g_nextId{1};

UCollator* openCollator(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status)) {
        ucol_close(c);
        status = U_ZERO_ERROR;
        c = ucol_open("", &status);
        if (U_FAILURE(status)) {
            ucol_close(c);
            throw std::runtime_error("ICU has no root collation: " +
                                     std::string(u_errorName(status)));
        }
    }
    // Letters first, then accents; case and numbers as such never count, whatever the
    // locale name asks for.
    ucol_setStrength(c, UCOL_SECONDARY);
    ucol_setAttribute(c, UCOL_CASE_LEVEL, UCOL_OFF, &status);
    ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    return c;
}

// A POSIX locale name ("de_DE.UTF-8", "sv_SE.utf8@euro", "C.UTF-8") as ICU names it.
std::string icuLocaleOf(std::string name) {
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) {
        // "sv_SE.utf8@euro" has its dot at 5 and '@' at 10, so five characters go and "sv_SE@euro"
        // remains.
        const std::size_t at = name.find('@', dot);
        name.erase(dot, at == std::string::npos ? std::string::npos : at - dot);
    }
    // An empty result makes openCollator open ICU's root collation.
    if (name.empty() || name == "C" || name == "POSIX" || name.starts_with("C@") ||
        name.starts_with("POSIX@")) {
        return {};
    }
    std::array<char, ULOC_FULLNAME_CAPACITY> out{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = uloc_canonicalize(name.c_str(), out.data(), out.size(), &status);
    // A name that fills the array exactly gives only a warning, which U_FAILURE does not count.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) {
        return {};
    }
    return std::string(out.data(), static_cast<std::size_t>(n));
}

int compareTexts(UCollator* c, std::u16string_view a, std::u16string_view b) {
    return ucol_strcoll(c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                        static_cast<int32_t>(b.size()));
}

}  // namespace

ListOrder::ListOrder(const std::string& locale)
    : m_collator(openCollator(locale)), m_id(g_nextId++) {}

ListOrder ListOrder::fromEnvironment() {
    // The first variable that is set and not empty decides, even if its value leads to the root
    // order.
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return ListOrder(icuLocaleOf(value));
        }
    }
    return ListOrder(std::string());
}

const ListOrder& ListOrder::user() {
    // The environment is read at the first call only; later changes to it have no effect.
    static const ListOrder order = fromEnvironment();
    return order;
}

// The id moves along because clones cached under it still match this collator. The null left
// behind keeps the destructor from closing it twice.
ListOrder::ListOrder(ListOrder&& other) noexcept
    : m_collator(std::exchange(other.m_collator, nullptr)), m_id(other.m_id) {}

ListOrder::~ListOrder() {
    if (m_collator != nullptr) {
        ucol_close(m_collator);
    }
}

std::string ListOrder::locale() const {
    UErrorCode status = U_ZERO_ERROR;
    const char* name = ucol_getLocaleByType(m_collator, ULOC_ACTUAL_LOCALE, &status);
    return U_SUCCESS(status) && name != nullptr ? std::string(name) : std::string();
}

// The thread's cache owns the result: callers must not close it, nor keep it, as a later call for
// another order may evict it.
UCollator* ListOrder::collator() const {
    // A few orders per thread: the user's, and whichever others a caller compares in.
    struct Clone {
        std::uint64_t id = 0;
        UCollator* collator = nullptr;
    };
    struct Clones {
        std::array<Clone, 4> slots;
        std::size_t next = 0;
        ~Clones() {
            for (Clone& c : slots) {
                if (c.collator != nullptr) {
                    ucol_close(c.collator);
                }
            }
        }
    };
    thread_local Clones clones;
    for (const Clone& c : clones.slots) {
        if (c.id == m_id) {
            return c.collator;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollator* const copy = ucol_clone(m_collator, &status);
    if (U_FAILURE(status) || copy == nullptr) {
        ucol_close(copy);
        throw std::bad_alloc();
    }
    // Slots are reused in turn, so a fifth order takes slot 0 (4 % 4).
    Clone& slot = clones.slots[clones.next++ % clones.slots.size()];
    if (slot.collator != nullptr) {
        ucol_close(slot.collator);
    }
    slot = {m_id, copy};
    return copy;
}

int ListOrder::compare(std::u16string_view a, std::u16string_view b) const {
    // Saves the collation for identical texts. Zero can also come back for differing ones, such as
    // titles that differ only in case.
    if (a == b) {
        return 0;
    }
    UCollator* const c = collator();
    const EntryParts pa = splitEntry(a);
    const EntryParts pb = splitEntry(b);
    const int byTitle = compareTexts(c, pa.title, pb.title);
    return byTitle != 0 ? byTitle : compareTexts(c, pa.path, pb.path);
}

// place.part runs from 0 (title) through 1 (separator) and 2 (path) to 3 (done), and carries over
// between calls, which must pass the same entry. A return below count means the key is complete.
std::size_t ListOrder::keyBytes(std::u16string_view entry, KeyPlace& place, unsigned char* out,
                                std::size_t count) const {
    // The title's key, a 1, then the path's key. ICU's keys hold no byte below 2 but the 1
    // between their levels, so the 1 after the title sorts a title that ends before every
    // title that goes on, and two titles' keys tie only where the titles are equal.
    UCollator* c = nullptr;
    const EntryParts parts = splitEntry(entry);
    std::size_t b = 0;
    while (b < count && place.part < 3) {
        if (place.part == 1) {
            out[b++] = 1;
            place.part = 2;
            continue;
        }
        if (c == nullptr) {
            c = collator();
        }
        const std::u16string_view text = place.part == 0 ? parts.title : parts.path;
        UCharIterator it;
        uiter_setString(&it, text.empty() ? u"" : text.data(), static_cast<int32_t>(text.size()));
        UErrorCode status = U_ZERO_ERROR;
        const auto want = static_cast<int32_t>(count - b);
        int32_t got = ucol_nextSortKeyPart(c, &it, place.state, out + b, want, &status);
        if (U_FAILURE(status) || got < 0) {
            got = 0;
        }
        b += static_cast<std::size_t>(got);
        // With count 8 and a 5-byte title key, the 1 goes to out[5] and the path is asked for 2
        // bytes. If it fills both, part stays 2 and the next call resumes from place.state. A
        // failure counts as 0 bytes, so the loop still moves on.
        if (got < want) {
            ++place.part;
            place.state[0] = place.state[1] = 0;
        }
    }
    return b;
}

}  // namespace vorlacue
