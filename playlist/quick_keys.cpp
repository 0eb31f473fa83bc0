#include "quick_keys.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>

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
    // Every character of a contraction or a prefix rule has weights that depend on its
    // neighbours.
    USet* const contractions = uset_openEmpty();
    ucol_getContractionsAndExpansions(collator, contractions, nullptr, true, &status);
    if (U_FAILURE(status)) {
        uset_close(contractions);
        return;
    }
    m_excluded.assign(0x10000, false);
    const int32_t items = uset_getItemCount(contractions);
    std::u16string s(64, u'\0');
    for (int32_t i = 0; i < items; ++i) {
        UChar32 start = 0;
        UChar32 end = 0;
        UErrorCode itemStatus = U_ZERO_ERROR;
        int32_t n = uset_getItem(contractions, i, &start, &end, s.data(),
                                 static_cast<int32_t>(s.size()), &itemStatus);
        if (itemStatus == U_BUFFER_OVERFLOW_ERROR) {
            s.resize(static_cast<std::size_t>(n));
            itemStatus = U_ZERO_ERROR;
            n = uset_getItem(contractions, i, &start, &end, s.data(),
                             static_cast<int32_t>(s.size()), &itemStatus);
        }
        if (U_FAILURE(itemStatus)) {
            uset_close(contractions);
            return;
        }
        if (n == 0) {
            for (UChar32 c = start; c <= end && c < 0x10000; ++c) {
                m_excluded[static_cast<std::size_t>(c)] = true;
            }
        } else {
            for (int32_t k = 0; k < n; ++k) {
                m_excluded[s[static_cast<std::size_t>(k)]] = true;
            }
        }
    }
    uset_close(contractions);
    m_usable = true;
}

QuickKeys::~QuickKeys() {
    ucol_close(m_collator);
}

const QuickKeys::Block* QuickKeys::block(unsigned high) const {
    const Block* b = m_blocks[high].load(std::memory_order_acquire);
    if (b == nullptr) {
        if (high != 0) {
            block(0);  // every other block is checked in texts with its characters
        }
        build(high);
        b = m_blocks[high].load(std::memory_order_acquire);
    }
    return b;
}

bool QuickKeys::weightsOf(char16_t c, std::vector<Weight>& out) const {
    UErrorCode status = U_ZERO_ERROR;
    UCollationElements* const elements = ucol_openElements(m_collator, &c, 1, &status);
    if (U_FAILURE(status)) {
        ucol_closeElements(elements);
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
    ucol_closeElements(elements);
    return ok && U_SUCCESS(status) && out.size() <= kMostWeights;
}

void QuickKeys::write(const Weight* w, std::size_t n, std::size_t limit,
                      std::vector<unsigned char>& key) const {
    key.clear();
    // The primary level: each weight's bytes, the lead byte only where it changes if it is
    // one ICU compresses, with a byte after such a run that tells which way it changed.
    std::uint32_t previous = 0;  // the primary that began a run of one compressible lead
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = w[i].primary;
        if (p == 0) {
            continue;
        }
        const unsigned lead = p >> 24;
        const bool compressible = m_compressible[lead] > 0;
        if (!compressible || lead != (previous >> 24)) {
            if (previous != 0) {
                if (p < previous) {
                    if (lead > kMergeSeparator) {
                        key.push_back(kCompressionLow);
                    }
                } else {
                    key.push_back(kCompressionHigh);
                }
            }
            key.push_back(static_cast<unsigned char>(lead));
            previous = compressible ? p : 0;
        }
        const auto p2 = static_cast<unsigned char>(p >> 16);
        if (p2 != 0) {
            key.push_back(p2);
            const auto p3 = static_cast<unsigned char>(p >> 8);
            if (p3 != 0) {
                key.push_back(p3);
                const auto p4 = static_cast<unsigned char>(p);
                if (p4 != 0) {
                    key.push_back(p4);
                }
            }
        }
    }
    if (key.size() >= limit) {
        return;
    }
    key.push_back(kLevelSeparator);
    // The secondary level: runs of the common weight as one byte that also tells whether
    // the weight after the run is lower or higher. The French way, the level is written
    // backwards, from the end of the text.
    const std::size_t start = key.size();
    std::size_t common = 0;
    std::uint16_t before = 0;  // backwards: the weight written last
    for (std::size_t i = 0; i <= n; ++i) {
        const bool end = i == n;
        const std::uint16_t s = end ? kEndSecondary : w[i].secondary;
        if (s == 0) {
            continue;
        }
        if (s == kCommonSecondary && !end) {
            ++common;
            continue;
        }
        if (!m_backwards) {
            if (common != 0) {
                --common;
                for (; common >= kSecCommonMaxCount; common -= kSecCommonMaxCount) {
                    key.push_back(kSecCommonMiddle);
                }
                key.push_back(static_cast<unsigned char>(
                    s < kCommonSecondary ? kSecCommonLow + common : kSecCommonHigh - common));
                common = 0;
            }
            if (!end) {
                key.push_back(static_cast<unsigned char>(s >> 8));
                if ((s & 0xFF) != 0) {
                    key.push_back(static_cast<unsigned char>(s));
                }
            }
        } else {
            if (common != 0) {
                --common;
                const std::size_t remainder = common % kSecCommonMaxCount;
                key.push_back(static_cast<unsigned char>(before < kCommonSecondary
                                                             ? kSecCommonLow + remainder
                                                             : kSecCommonHigh - remainder));
                for (common -= remainder; common > 0; common -= kSecCommonMaxCount) {
                    key.push_back(kSecCommonMiddle);
                }
            }
            if (end) {
                std::reverse(key.begin() + static_cast<std::ptrdiff_t>(start), key.end());
            } else {
                if ((s & 0xFF) != 0) {
                    key.push_back(static_cast<unsigned char>(s));
                }
                key.push_back(static_cast<unsigned char>(s >> 8));
                before = s;
            }
        }
    }
}

bool QuickKeys::agrees(std::u16string_view text, const std::vector<Weight>& weights) const {
    std::vector<unsigned char> mine;
    write(weights.data(), weights.size(), SIZE_MAX, mine);
    const std::string icu = icuKey(m_collator, text);
    return icu.size() == mine.size() &&
           std::equal(mine.begin(), mine.end(), reinterpret_cast<const unsigned char*>(icu.data()));
}

void QuickKeys::build(unsigned high) const {
    const std::lock_guard lock(m_building);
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
        if (weightsOf(c, weights)) {
            of[low] = weights;
            has[low] = true;
        }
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
        b->entries[low] = {static_cast<std::uint32_t>(b->weights.size()),
                           static_cast<std::uint16_t>(w.size()), true};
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
            for (std::size_t k = 0; k < length; ++k) {
                const bool own = latin.empty() || rng() % 3 != 0;
                const char16_t c = sample % 10 == 0 && k + 1 < length ? again
                                   : own                              ? pool[rng() % pool.size()]
                                                                      : latin[rng() % latin.size()];
                const Block* const from = (c >> 8) == high ? b.get() : first;
                const Entry e = from->entries[c & 0xFF];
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

std::optional<std::size_t> QuickKeys::keyBytes(std::u16string_view text, std::size_t from,
                                               unsigned char* out, std::size_t count) const {
    if (!m_usable) {
        return std::nullopt;
    }
    thread_local std::vector<Weight> t_weights;
    std::vector<Weight>& weights = t_weights;
    weights.clear();
    const Block* b = nullptr;
    unsigned high = 0x100;
    for (const char16_t c : text) {
        if ((c >> 8) != high) {
            high = c >> 8;
            b = block(high);
        }
        const Entry e = b->entries[c & 0xFF];
        if (!e.covered) {
            return std::nullopt;
        }
        const Weight* const w = b->weights.data() + e.first;
        weights.insert(weights.end(), w, w + e.count);
    }
    thread_local std::vector<unsigned char> t_key;
    std::vector<unsigned char>& key = t_key;
    write(weights.data(), weights.size(), from + count, key);
    if (from >= key.size()) {
        return 0;
    }
    const std::size_t n = std::min(count, key.size() - from);
    std::copy_n(key.data() + from, n, out);
    return n;
}

}  // namespace vorlacue
