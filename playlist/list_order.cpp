#include "list_order.h"

#include <algorithm>

namespace vorlacue {

static_assert(foldCase(u'A') == u'a' && foldCase(u'z') == u'z' && foldCase(u'\t') == u'\t');
static_assert(foldCase(0x00C9) == 0x00E9 && foldCase(0x0178) == 0x00FF);  // É, Ÿ
static_assert(foldCase(0x0394) == 0x03B4 && foldCase(0x03A3) == 0x03C3);  // Δ, Σ
static_assert(foldCase(0x0416) == 0x0436 && foldCase(0x0401) == 0x0451);  // Ж, Ё
static_assert(foldCase(0x0130) == 0x0130 && foldCase(0xDC80) == 0xDC80);  // İ, escaped byte

int compareEntries(std::u16string_view a, std::u16string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    const char16_t* pa = a.data();
    const char16_t* pb = b.data();
    std::size_t i = 0;
    for (;;) {
        // Most of two neighbouring entries is often the very same text (a common folder);
        // skip equal units before paying for the fold.
        while (i < n && pa[i] == pb[i]) {
            ++i;
        }
        if (i == n) {
            break;
        }
        const char16_t fa = foldCase(pa[i]);
        const char16_t fb = foldCase(pb[i]);
        if (fa != fb) {
            return fa < fb ? -1 : 1;
        }
        ++i;
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace vorlacue
