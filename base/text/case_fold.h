// Simple case folding of UTF-16 code units, for comparisons that must not depend on the
// user's locale (the natural order of folder names).
#pragma once

#include "fold_table.h"

namespace vorlacue {

// The simple case folding of a UTF-16 code unit (mostly its lower-case partner). Units of
// surrogate pairs are their own: characters beyond the BMP compare by their code units.
// Fixed data rather than the C library's towlower, whose answers depend on the user's locale;
// two levels keep it to a few kilobytes that stay in the cache while a sort compares texts.
constexpr char16_t foldCase(char16_t c) {
    return static_cast<char16_t>(c + detail::kFoldDelta[detail::kFoldPageOf[c >> 8]][c & 0xFF]);
}

static_assert(foldCase(u'A') == u'a' && foldCase(u'z') == u'z' && foldCase(u'\t') == u'\t');
static_assert(foldCase(0x00C9) == 0x00E9 && foldCase(0x0178) == 0x00FF);  // É, Ÿ
static_assert(foldCase(0x0130) == 0x0130 && foldCase(0xDC80) == 0xDC80);  // İ, escaped byte

}  // namespace vorlacue
