#include "list_order.h"

#include <unicode/uiter.h>
#include <unicode/uloc.h>

#include <unicode/ucol.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "entry.h"
#include "quick_keys.h"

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

// A comparison makes the keys in parts and stops at the first that differs. ICU makes each
// part from the start of the text, so the parts grow fast; and the first is about as long
// as the key of the code units the two texts share, since their keys seldom differ earlier.
constexpr std::size_t kSmallestPart = 8;
constexpr std::size_t kLargestPart = 256;

std::size_t sharedUnits(std::u16string_view a, std::u16string_view b) {
    const std::size_t most = std::min(a.size(), b.size());
    return static_cast<std::size_t>(
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(most), b.begin()).first -
        a.begin());
}

std::size_t firstPart(std::u16string_view a, std::u16string_view b) {
    const std::size_t shared = sharedUnits(a, b);
    return std::min(kSmallestPart + shared + shared / 2, kLargestPart);
}

// The same where the first level of b's key is known to take letters bytes, which tells how
// much key b's code units make.
std::size_t firstPart(std::u16string_view a, std::u16string_view b, std::size_t letters) {
    if (b.empty()) {
        return kSmallestPart;
    }
    const std::size_t shared = sharedUnits(a, b);
    return std::min(kSmallestPart + (shared * letters + b.size() - 1) / b.size(), kLargestPart);
}

std::size_t nextPart(std::size_t part) {
    return std::min(part * 4, kLargestPart);
}

int compareBytes(const unsigned char* a, const unsigned char* b, std::size_t n) {
    return n == 0 ? 0 : std::memcmp(a, b, n);
}

// The bytes from..from+count of one text's sort key; fewer only where it has ended.
std::size_t icuKeyBytes(UCollator* c, std::u16string_view text, std::size_t from,
                        unsigned char* out, std::size_t count) {
    UCharIterator it;
    uiter_setString(&it, text.empty() ? u"" : text.data(), static_cast<int32_t>(text.size()));
    std::uint32_t state[2] = {0, 0};
    unsigned char skipped[kLargestPart];
    for (std::size_t left = from; left > 0;) {
        const std::size_t part = std::min(left, sizeof skipped);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t got =
            ucol_nextSortKeyPart(c, &it, state, skipped, static_cast<int32_t>(part), &status);
        if (U_FAILURE(status) || got < static_cast<int32_t>(part)) {
            return 0;
        }
        left -= part;
    }
    UErrorCode status = U_ZERO_ERROR;
    const int32_t got =
        ucol_nextSortKeyPart(c, &it, state, out, static_cast<int32_t>(count), &status);
    return U_FAILURE(status) || got < 0 ? 0 : static_cast<std::size_t>(got);
}

// The next bytes of one text's sort key, up to count of them; fewer only where it has ended.
// The table's where it covers the text (then state[0] counts the bytes given), else ICU's.
std::size_t textKeyBytes(UCollator* c, const QuickKeys* quick, std::u16string_view text,
                         std::uint32_t state[2], std::uint32_t& maker, unsigned char* out,
                         std::size_t count) {
    if (maker == 0) {
        maker = quick != nullptr && quick->usable() ? 1 : 2;
    }
    if (maker == 1) {
        // state[0] counts the bytes given. Where the table does not know a character, ICU
        // makes the key from its start, as far as the bytes wanted.
        const std::size_t from = state[0];
        std::optional<std::size_t> n = quick->keyBytes(text, from, out, count);
        if (!n) {
            n = icuKeyBytes(c, text, from, out, count);
        }
        state[0] += static_cast<std::uint32_t>(*n);
        return *n;
    }
    UCharIterator it;
    uiter_setString(&it, text.empty() ? u"" : text.data(), static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    const int32_t got =
        ucol_nextSortKeyPart(c, &it, state, out, static_cast<int32_t>(count), &status);
    return U_FAILURE(status) || got < 0 ? 0 : static_cast<std::size_t>(got);
}

}  // namespace

struct ListOrder::Quick {
    std::once_flag begun;
    std::atomic<const QuickKeys*> ready{nullptr};
    std::unique_ptr<QuickKeys> keys;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;

    // Builds the table from its own copy of the collator.
    void build(UCollator* copy) {
        std::unique_ptr<QuickKeys> built;
        if (copy != nullptr) {
            try {
                built = std::make_unique<QuickKeys>(copy);
                built->prepare();
            } catch (const std::bad_alloc&) {
                built.reset();
            }
        }
        const std::lock_guard lock(mutex);
        keys = std::move(built);
        ready.store(keys.get(), std::memory_order_release);
        finished = true;
        done.notify_all();
    }
};

ListOrder::ListOrder(const std::string& locale)
    : m_collator(openCollator(locale)), m_id(g_nextId++), m_quick(std::make_shared<Quick>()) {}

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

ListOrder::ListOrder(ListOrder&& other) noexcept
    : m_collator(std::exchange(other.m_collator, nullptr)),
      m_id(other.m_id),
      m_quick(std::move(other.m_quick)) {}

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

const QuickKeys* ListOrder::quickKeys() const {
    return m_quick->ready.load(std::memory_order_acquire);
}

void ListOrder::beginPreparing() const {
    std::call_once(m_quick->begun, [this] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* const copy = ucol_clone(m_collator, &status);
        try {
            std::thread([quick = m_quick, copy] { quick->build(copy); }).detach();
        } catch (const std::system_error&) {
            m_quick->build(copy);
        }
    });
}

void ListOrder::prepare() const {
    beginPreparing();
    std::unique_lock lock(m_quick->mutex);
    m_quick->done.wait(lock, [this] { return m_quick->finished; });
}

int ListOrder::compare(std::u16string_view a, std::u16string_view b) const {
    // Not ucol_strcoll, which in some locales (fr_CA, th) orders a few pairs otherwise than
    // ICU's own sort keys do: a list would then come out of a Load in another order than
    // from adding its entries one by one, and a Load would depend on the file's order.
    if (a == b) {
        return 0;
    }
    KeyPlace placeA;
    KeyPlace placeB;
    const EntryParts pa = splitEntry(a);
    const EntryParts pb = splitEntry(b);
    if (pa.title == pb.title) {
        // Equal titles have equal keys, and the marks after them are alike: the paths decide.
        placeA.part = placeB.part = 2;
    }
    return compareRest(pa, placeA, pb, placeB);
}

int ListOrder::compareRest(const EntryParts& a, KeyPlace& placeA, const EntryParts& b,
                           KeyPlace& placeB) const {
    std::size_t part = placeA.part == 0 ? firstPart(a.title, b.title) : firstPart(a.path, b.path);
    unsigned char keyA[kLargestPart];
    unsigned char keyB[kLargestPart];
    for (;; part = nextPart(part)) {
        const std::size_t na = keyBytes(a, placeA, keyA, part);
        const std::size_t nb = keyBytes(b, placeB, keyB, part);
        if (const int byBytes = compareBytes(keyA, keyB, std::min(na, nb)); byBytes != 0) {
            return byBytes;
        }
        if (na != nb) {
            return na < nb ? -1 : 1;  // a key that ends sorts before one that goes on
        }
        if (na < part) {
            return 0;
        }
    }
}

ListOrder::Keyed ListOrder::keyed(std::u16string_view entry) const {
    // The bytes keyBytes gives, in larger parts, noting where the path's begin.
    const EntryParts parts = splitEntry(entry);
    Keyed keyed{entry, parts.title, parts.path, {}, 0, 0, 0};
    UCollator* const c = collator();
    const QuickKeys* const quick = quickKeys();
    for (const std::u16string_view text : {parts.title, parts.path}) {
        std::uint32_t state[2] = {0, 0};
        std::uint32_t maker = 0;
        for (std::size_t got = kLargestPart; got == kLargestPart;) {
            const std::size_t at = keyed.key.size();
            keyed.key.resize(at + kLargestPart);
            got = textKeyBytes(c, quick, text, state, maker, keyed.key.data() + at, kLargestPart);
            keyed.key.resize(at + got);
        }
        // The first level ends at the key's first 1 (ICU puts none elsewhere).
        const std::size_t start = keyed.titleBytes;
        const auto level =
            std::find(keyed.key.begin() + static_cast<std::ptrdiff_t>(start), keyed.key.end(), 1);
        (start == 0 ? keyed.titleLetters : keyed.pathLetters) =
            static_cast<std::size_t>(level - keyed.key.begin()) - start;
        if (keyed.titleBytes == 0) {
            keyed.key.push_back(1);
            keyed.titleBytes = keyed.key.size();
        }
    }
    return keyed;
}

int ListOrder::compare(std::u16string_view entry, const Keyed& other) const {
    if (entry == other.entry) {
        return 0;
    }
    KeyPlace place;
    std::size_t at = 0;
    const EntryParts pe = splitEntry(entry);
    std::size_t part = kSmallestPart;
    if (pe.title == other.title) {
        place.part = 2;
        at = other.titleBytes;
        part = firstPart(pe.path, other.path, other.pathLetters);
    } else {
        part = firstPart(pe.title, other.title, other.titleLetters);
    }
    const std::vector<unsigned char>& key = other.key;
    unsigned char got[kLargestPart];
    for (;; part = nextPart(part)) {
        const std::size_t n = keyBytes(pe, place, got, part);
        const std::size_t both = std::min(n, key.size() - at);
        if (const int byBytes = compareBytes(got, key.data() + at, both); byBytes != 0) {
            return byBytes;
        }
        if (n > both) {
            return 1;
        }
        at += n;
        if (n < part) {
            return at == key.size() ? 0 : -1;
        }
    }
}

std::size_t ListOrder::keyBytes(std::u16string_view entry, KeyPlace& place, unsigned char* out,
                                std::size_t count) const {
    return keyBytes(splitEntry(entry), place, out, count);
}

std::size_t ListOrder::keyBytes(const EntryParts& parts, KeyPlace& place, unsigned char* out,
                                std::size_t count) const {
    // The title's key, a 1, then the path's key. ICU's keys hold no byte below 2 but the 1
    // between their levels, so the 1 after the title sorts a title that ends before every
    // title that goes on, and two titles' keys tie only where the titles are equal.
    UCollator* c = nullptr;
    const QuickKeys* quick = nullptr;
    std::size_t b = 0;
    while (b < count && place.part < 3) {
        if (place.part == 1) {
            out[b++] = 1;
            place.part = 2;
            continue;
        }
        if (c == nullptr) {
            c = collator();
            quick = quickKeys();
        }
        const std::u16string_view text = place.part == 0 ? parts.title : parts.path;
        const std::size_t want = count - b;
        const std::size_t got =
            textKeyBytes(c, quick, text, place.state, place.maker, out + b, want);
        b += got;
        if (got < want) {
            ++place.part;
            place.state[0] = place.state[1] = 0;
            place.maker = 0;
        }
    }
    return b;
}

}  // namespace vorlacue
