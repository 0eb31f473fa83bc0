#include "quick_keys.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <random>
#include <string>

namespace vorlacue {
namespace {

// The bytes ICU's sort keys are made of (its collation.h and collationkeys.cpp name them).
constexpr unsigned char kLevelSeparator = 1;
constexpr unsigned char kMergeSeparator = 2;
constexpr unsigned char kCompressionLow = 3;
constexpr unsigned char kCompressionHigh = 0xFF;
constexpr std::uint16_t kCommonSecondary = 0x0500;
constexpr unsigned kSecCommonLow = 5;
constexpr unsigned kSecCommonMiddle = kSecCommonLow + 0x20;
constexpr unsigned kSecCommonHigh = kSecCommonLow + 0x40;
constexpr unsigned kSecCommonMaxCount = 0x21;
// The secondary weight of ICU's last collation element, which closes the level.
constexpr std::uint16_t kEndSecondary = 0x0100;

// A character with more weights than this is left to ICU.
constexpr std::size_t kMostWeights = 8;

std::string icuKey(const UCollator* c, std::u16string_view text) {
    std::string bytes(64, '\0');
    for (;;) {
        const int32_t n = ucol_getSortKey(
            c, text.empty() ? u"" : text.data(), static_cast<int32_t>(text.size()),
            reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
        if (n <= 0) {
            return {};
        }
        if (static_cast<std::size_t>(n) <= bytes.size()) {
            bytes.resize(static_cast<std::size_t>(n) - 1);  // without the closing 0
            return bytes;
        }
        bytes.resize(static_cast<std::size_t>(n));
    }
}

}  // namespace

QuickKeys::QuickKeys(UCollator* collator) : m_collator(collator) {
    UErrorCode status = U_ZERO_ERROR;
    // The table writes the primary and the secondary level, in their order or the French
    // way, and nothing else: any other setting keeps every text ICU's.
    const bool followable =
        ucol_getStrength(collator) == UCOL_SECONDARY &&
        ucol_getAttribute(collator, UCOL_CASE_LEVEL, &status) == UCOL_OFF &&
        ucol_getAttribute(collator, UCOL_NUMERIC_COLLATION, &status) == UCOL_OFF &&
        ucol_getAttribute(collator, UCOL_ALTERNATE_HANDLING, &status) == UCOL_NON_IGNORABLE &&
        U_SUCCESS(status);
    if (!followable) {
        return;
    }
    m_reordered = ucol_getReorderCodes(collator, nullptr, 0, &status) > 0;
    status = U_ZERO_ERROR;
    m_backwards = ucol_getAttribute(collator, UCOL_FRENCH_COLLATION, &status) == UCOL_ON;
    // With normalization on, ICU puts marks in canonical order first: then only characters
    // that no reordering can move are covered.
    m_fcdOnly = ucol_getAttribute(collator, UCOL_NORMALIZATION_MODE, &status) == UCOL_ON;
    // A character that begins a contraction, and one that follows a prefix, has weights that
    // depend on its neighbours.
    USet* const contractions = uset_openEmpty();
    USet* const withPrefixes = uset_openEmpty();
    ucol_getContractionsAndExpansions(collator, contractions, nullptr, false, &status);
    ucol_getContractionsAndExpansions(collator, withPrefixes, nullptr, true, &status);
    const bool listed = U_SUCCESS(status) && listExcluded(contractions, withPrefixes);
    uset_close(contractions);
    uset_close(withPrefixes);
    if (!listed) {
        return;
    }
    m_usable = true;
}

bool QuickKeys::listExcluded(const USet* contractions, const USet* withPrefixes) {
    m_excluded.assign(0x10000, false);
    m_guard.assign(0x10000, 0);
    std::u16string s(64, u'\0');
    for (int32_t i = 0, items = uset_getItemCount(withPrefixes); i < items; ++i) {
        UChar32 start = 0;
        UChar32 end = 0;
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = uset_getItem(withPrefixes, i, &start, &end, s.data(),
                                 static_cast<int32_t>(s.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            s.resize(static_cast<std::size_t>(n));
            status = U_ZERO_ERROR;
            n = uset_getItem(withPrefixes, i, &start, &end, s.data(),
                             static_cast<int32_t>(s.size()), &status);
        }
        if (U_FAILURE(status)) {
            return false;
        }
        if (n == 0) {
            for (UChar32 c = start; c <= end && c < 0x10000; ++c) {
                m_excluded[static_cast<std::size_t>(c)] = true;
            }
            continue;
        }
        // Not a contraction: a prefix rule, a prefix and then the character whose weights
        // depend on it, and perhaps a contraction that character begins. The first code
        // point is of the prefix, which has weights of its own.
        const bool contraction = uset_containsString(contractions, s.data(), n);
        for (int32_t k = contraction ? 0 : U16_IS_LEAD(s[0]) ? 2 : 1; k < n; ++k) {
            if (!contraction || U16_IS_LEAD(s[0])) {
                m_excluded[s[static_cast<std::size_t>(k)]] = true;
            }
        }
        if (!contraction || U16_IS_LEAD(s[0])) {
            continue;
        }
        // A contraction: its first character is its own where no character of its
        // contractions, nor a mark, comes next.
        std::uint16_t& guard = m_guard[s[0]];
        if (guard == 0) {
            if (m_follows.size() >= 0xFFFF) {
                return false;
            }
            m_follows.emplace_back();
            guard = static_cast<std::uint16_t>(m_follows.size());
        }
        std::u16string& follows = m_follows[guard - 1u];
        if (follows.find(s[1]) == std::u16string::npos) {
            follows.push_back(s[1]);
        }
    }
    return true;
}

QuickKeys::~QuickKeys() {
    ucol_close(m_collator);
}

const QuickKeys::Block* QuickKeys::block(unsigned high, bool wait) const {
    const Block* b = m_blocks[high].load(std::memory_order_acquire);
    if (b == nullptr) {
        if (high != 0 && block(0, wait) == nullptr) {
            return nullptr;  // every other block is checked in texts with its characters
        }
        build(high, wait);
        b = m_blocks[high].load(std::memory_order_acquire);
    }
    return b;
}

void QuickKeys::prepare() const {
    for (const unsigned high : {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x1E, 0x1F, 0x20}) {
        block(high, true);
    }
}

bool QuickKeys::weightsOf(UCollationElements* elements, const char16_t& c,
                          std::vector<Weight>& out) const {
    UErrorCode status = U_ZERO_ERROR;
    ucol_setText(elements, &c, 1, &status);
    if (U_FAILURE(status)) {
        return false;
    }
    // ICU hands each 64-bit element out as a 32-bit one and, where the primary or the
    // secondary is longer than two and one byte, a continuation (its low bits 0xC0) with
    // the rest.
    bool ok = true;
    for (int32_t ce; (ce = ucol_next(elements, &status)) != UCOL_NULLORDER && U_SUCCESS(status);) {
        const auto u = static_cast<std::uint32_t>(ce);
        if ((u & 0xC0) == 0xC0) {
            if (out.empty()) {
                ok = false;
                break;
            }
            out.back().primary |= u >> 16;
            out.back().secondary =
                static_cast<std::uint16_t>(out.back().secondary | ((u >> 8) & 0xFF));
        } else if (u != 0) {
            out.push_back({u & 0xFFFF0000, static_cast<std::uint16_t>(u & 0xFF00)});
        }
    }
    return ok && U_SUCCESS(status) && out.size() <= kMostWeights;
}

struct QuickKeys::Sink {
    unsigned char* out;
    std::size_t from;
    std::size_t end;
    std::size_t at = 0;
    bool full() const { return at >= end; }
    void put(unsigned char b) {
        if (at >= from && at < end) {
            out[at - from] = b;
        }
        ++at;
    }
};

template <class Each>
bool QuickKeys::write(const Each& each, Sink& sink) const {
    // The primary level: each weight's bytes, the lead byte only where it changes if it is
    // one ICU compresses, with a byte after such a run that tells which way it changed.
    std::uint32_t previous = 0;  // the primary that began a run of one compressible lead
    const bool covered = each([&](const Weight& w) {
        const std::uint32_t p = w.primary;
        if (p == 0) {
            return true;
        }
        const unsigned lead = p >> 24;
        const bool compressible = m_compressible[lead] > 0;
        if (!compressible || lead != (previous >> 24)) {
            if (previous != 0) {
                if (p < previous) {
                    if (lead > kMergeSeparator) {
                        sink.put(kCompressionLow);
                    }
                } else {
                    sink.put(kCompressionHigh);
                }
            }
            sink.put(static_cast<unsigned char>(lead));
            previous = compressible ? p : 0;
        }
        const auto p2 = static_cast<unsigned char>(p >> 16);
        if (p2 != 0) {
            sink.put(p2);
            const auto p3 = static_cast<unsigned char>(p >> 8);
            if (p3 != 0) {
                sink.put(p3);
                const auto p4 = static_cast<unsigned char>(p);
                if (p4 != 0) {
                    sink.put(p4);
                }
            }
        }
        return !sink.full();
    });
    if (!covered) {
        return false;
    }
    if (sink.full()) {
        return true;
    }
    sink.put(kLevelSeparator);
    // The secondary level: runs of the common weight as one byte that also tells whether
    // the weight after the run is lower or higher.
    std::size_t common = 0;
    if (!m_backwards) {
        const auto weight = [&](std::uint16_t s, bool end) {
            if (common != 0) {
                --common;
                for (; common >= kSecCommonMaxCount; common -= kSecCommonMaxCount) {
                    sink.put(kSecCommonMiddle);
                }
                sink.put(static_cast<unsigned char>(
                    s < kCommonSecondary ? kSecCommonLow + common : kSecCommonHigh - common));
                common = 0;
            }
            if (!end) {
                sink.put(static_cast<unsigned char>(s >> 8));
                if ((s & 0xFF) != 0) {
                    sink.put(static_cast<unsigned char>(s));
                }
            }
        };
        each([&](const Weight& w) {
            if (w.secondary == kCommonSecondary) {
                ++common;
            } else if (w.secondary != 0) {
                weight(w.secondary, false);
            }
            return !sink.full();
        });
        weight(kEndSecondary, true);
        return true;
    }
    // The French way the level is written backwards, from the end of the text: ICU writes it
    // reversed as it goes, then turns it round.
    thread_local std::vector<unsigned char> t_level;
    std::vector<unsigned char>& level = t_level;
    level.clear();
    std::uint16_t before = 0;  // the weight written last
    const auto weight = [&](std::uint16_t s, bool end) {
        if (common != 0) {
            --common;
            const std::size_t remainder = common % kSecCommonMaxCount;
            level.push_back(static_cast<unsigned char>(before < kCommonSecondary
                                                           ? kSecCommonLow + remainder
                                                           : kSecCommonHigh - remainder));
            for (common -= remainder; common > 0; common -= kSecCommonMaxCount) {
                level.push_back(kSecCommonMiddle);
            }
        }
        if (!end) {
            if ((s & 0xFF) != 0) {
                level.push_back(static_cast<unsigned char>(s));
            }
            level.push_back(static_cast<unsigned char>(s >> 8));
            before = s;
        }
    };
    each([&](const Weight& w) {
        if (w.secondary == kCommonSecondary) {
            ++common;
        } else if (w.secondary != 0) {
            weight(w.secondary, false);
        }
        return true;
    });
    weight(kEndSecondary, true);
    for (auto b = level.rbegin(); b != level.rend() && !sink.full(); ++b) {
        sink.put(*b);
    }
    return true;
}

bool QuickKeys::agrees(std::u16string_view text, const std::vector<Weight>& weights) const {
    const std::string icu = icuKey(m_collator, text);
    std::vector<unsigned char> mine(icu.size() + 1);
    Sink sink{mine.data(), 0, mine.size()};
    write(
        [&weights](const auto& f) {
            for (const Weight& w : weights) {
                f(w);
            }
            return true;
        },
        sink);
    return sink.at == icu.size() &&
           std::equal(icu.begin(), icu.end(), mine.begin(),
                      [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

void QuickKeys::build(unsigned high, bool wait) const {
    // A thread that finds another building leaves its text to ICU rather than wait.
    std::unique_lock lock(m_building, std::defer_lock);
    if (wait) {
        lock.lock();
    } else if (!lock.try_lock()) {
        return;
    }
    if (m_blocks[high].load(std::memory_order_relaxed) != nullptr) {
        return;
    }
    auto b = std::make_unique<Block>();
    const auto publish = [&] {
        m_blocks[high].store(b.get(), std::memory_order_release);
        m_owned.push_back(std::move(b));
    };
    // Surrogates make code points of two units, which the table does not.
    if (!m_usable || (high >= 0xD8 && high <= 0xDF)) {
        publish();
        return;
    }
    std::vector<Weight> weights;
    std::vector<std::vector<Weight>> of(256);
    // One iterator for all the block's characters, each a text of its own.
    std::u16string chars(256, u'\0');
    for (unsigned low = 0; low < 256; ++low) {
        chars[low] = static_cast<char16_t>(high << 8 | low);
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollationElements* const elements = ucol_openElements(m_collator, chars.data(), 1, &status);
    std::vector<bool> has(256, false);
    for (unsigned low = 0; low < 256; ++low) {
        const auto c = static_cast<char16_t>(high << 8 | low);
        if (m_excluded[c] || u_charType(c) == U_UNASSIGNED || c == 0xFFFE || c == 0xFFFF) {
            continue;
        }
        if (m_fcdOnly && (u_getIntPropertyValue(c, UCHAR_LEAD_CANONICAL_COMBINING_CLASS) != 0 ||
                          u_getIntPropertyValue(c, UCHAR_TRAIL_CANONICAL_COMBINING_CLASS) != 0)) {
            continue;
        }
        weights.clear();
        if (U_SUCCESS(status) && weightsOf(elements, chars[low], weights)) {
            of[low] = weights;
            has[low] = true;
        }
    }
    if (elements != nullptr) {
        ucol_closeElements(elements);
    }
    // Where the collator puts scripts in an order of its own, ICU moves each primary's lead
    // byte in the key, which its collation elements do not show: the key of a character
    // with one weight tells where a lead byte goes. A lead byte some of whose primaries go
    // elsewhere than others is left to ICU.
    if (m_reordered) {
        for (unsigned low = 0; low < 256; ++low) {
            const std::vector<Weight>& w = of[low];
            if (!has[low] || w.size() != 1 || w[0].primary == 0) {
                continue;
            }
            const auto c = static_cast<char16_t>(high << 8 | low);
            const std::string key = icuKey(m_collator, std::u16string_view(&c, 1));
            const int moved = key.empty() ? -2 : static_cast<unsigned char>(key[0]);
            std::int16_t& to = m_leadTo[w[0].primary >> 24];
            to = to == 0 ? static_cast<std::int16_t>(moved) : to == moved ? to : -2;
        }
        for (unsigned low = 0; low < 256; ++low) {
            for (Weight& x : of[low]) {
                if (x.primary == 0) {
                    continue;
                }
                const std::int16_t to = m_leadTo[x.primary >> 24];
                if (to <= 0) {
                    has[low] = false;
                    break;
                }
                x.primary = static_cast<std::uint32_t>(to) << 24 | (x.primary & 0xFFFFFF);
            }
        }
    }
    // Whether ICU compresses a lead byte shows in the key of a character twice over, where
    // it is the one lead byte of the character's not known yet.
    for (unsigned low = 0; low < 256; ++low) {
        const std::vector<Weight>& w = of[low];
        unsigned lead = 0;
        bool one = has[low];
        for (const Weight& x : w) {
            const unsigned l = x.primary >> 24;
            if (x.primary != 0 && m_compressible[l] == 0) {
                one = one && (lead == 0 || lead == l);
                lead = l;
            }
        }
        if (!one || lead == 0) {
            continue;
        }
        const auto c = static_cast<char16_t>(high << 8 | low);
        const std::u16string twice{c, c};
        std::vector<Weight> both = w;
        both.insert(both.end(), w.begin(), w.end());
        m_compressible[lead] = 1;
        if (!agrees(twice, both)) {
            m_compressible[lead] = -1;
            if (!agrees(twice, both)) {
                m_compressible[lead] = 0;
            }
        }
    }
    // Each character's own key must be ICU's, with every lead byte it uses known.
    for (unsigned low = 0; low < 256; ++low) {
        const std::vector<Weight>& w = of[low];
        if (!has[low]) {
            continue;
        }
        const auto c = static_cast<char16_t>(high << 8 | low);
        const bool known = std::all_of(w.begin(), w.end(), [this](const Weight& x) {
            return x.primary == 0 || m_compressible[x.primary >> 24] != 0;
        });
        if (!known || !agrees(std::u16string_view(&c, 1), w)) {
            continue;
        }
        b->entries[low] = {
            static_cast<std::uint32_t>(b->weights.size()), static_cast<std::uint16_t>(w.size()),
            true, u_getIntPropertyValue(c, UCHAR_LEAD_CANONICAL_COMBINING_CLASS) != 0, m_guard[c]};
        b->weights.insert(b->weights.end(), w.begin(), w.end());
    }
    // And the keys of texts made of them, with the characters of the first block and a few
    // of the block's own, in runs long and short, must be ICU's; else the block is left to
    // ICU whole.
    std::vector<char16_t> pool;
    for (unsigned low = 0; low < 256; ++low) {
        if (b->entries[low].covered) {
            pool.push_back(static_cast<char16_t>(high << 8 | low));
        }
    }
    if (!pool.empty()) {
        const Block* const first =
            high == 0 ? b.get() : m_blocks[0].load(std::memory_order_acquire);
        std::vector<char16_t> latin;
        for (unsigned low = 0; low < 256; ++low) {
            if (first->entries[low].covered) {
                latin.push_back(static_cast<char16_t>(low));
            }
        }
        std::minstd_rand rng(high + 1);
        std::u16string text;
        bool ok = true;
        for (int sample = 0; sample < 200 && ok; ++sample) {
            text.clear();
            weights.clear();
            // Some of one character many times over, for the runs ICU writes as one byte.
            const std::size_t length = 1 + rng() % (sample % 5 == 0 ? 100 : 12);
            const char16_t again = pool[rng() % pool.size()];
            Entry last{};
            for (std::size_t k = 0; k < length; ++k) {
                const bool own = latin.empty() || rng() % 3 != 0;
                const char16_t c = sample % 10 == 0 && k + 1 < length ? again
                                   : own                              ? pool[rng() % pool.size()]
                                                                      : latin[rng() % latin.size()];
                const Block* const from = (c >> 8) == high ? b.get() : first;
                const Entry e = from->entries[c & 0xFF];
                if (k > 0 && joins(last, e, c)) {
                    continue;  // a text the table leaves to ICU
                }
                last = e;
                text.push_back(c);
                weights.insert(weights.end(), from->weights.begin() + e.first,
                               from->weights.begin() + e.first + e.count);
            }
            ok = agrees(text, weights);
        }
        if (!ok) {
            b->entries = {};
            b->weights.clear();
        }
    }
    publish();
}

bool QuickKeys::joins(const Entry& e, const Entry& next, char16_t c) const {
    return e.guard != 0 &&
           (next.markFirst || m_follows[e.guard - 1u].find(c) != std::u16string::npos);
}

std::optional<std::size_t> QuickKeys::keyBytes(std::u16string_view text, std::size_t from,
                                               unsigned char* out, std::size_t count) const {
    // The text is read only as far as the bytes wanted: a character the table does not
    // cover, met before then, leaves the bytes to ICU. Up to that character the two make the
    // same bytes, a contraction's first character only where nothing joins it.
    Sink sink{out, from, from + count};
    const bool covered = write(
        [this, text](const auto& f) {
            const Block* b = nullptr;
            unsigned high = 0x100;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const char16_t c = text[i];
                if ((c >> 8) != high) {
                    high = c >> 8;
                    b = block(high);
                    if (b == nullptr) {
                        return false;
                    }
                }
                const Entry& e = b->entries[c & 0xFF];
                if (!e.covered) {
                    return false;
                }
                if (e.guard != 0 && i + 1 < text.size()) {
                    const char16_t n = text[i + 1];
                    const Block* const nb = block(n >> 8);
                    if (nb == nullptr) {
                        return false;
                    }
                    const Entry& next = nb->entries[n & 0xFF];
                    if (!next.covered || joins(e, next, n)) {
                        return false;
                    }
                }
                const Weight* w = b->weights.data() + e.first;
                for (const Weight* const last = w + e.count; w != last; ++w) {
                    if (!f(*w)) {
                        return true;
                    }
                }
            }
            return true;
        },
        sink);
    if (!covered) {
        return std::nullopt;
    }
    return sink.at <= from ? 0 : std::min(sink.at, from + count) - from;
}

}  // namespace vorlacue
