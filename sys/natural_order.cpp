#include "sys/natural_order.h"

#include "base/text/case_fold.h"

namespace vorlacue {
namespace {

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Compares the digit runs that start at a[i] and b[j] by value and moves both past them.
// Leading zeros are skipped and the rest compared by length, then digit by digit, so a run
// of any length compares without overflow.
int compareNumbers(std::u16string_view a, std::size_t& i, std::u16string_view b, std::size_t& j) {
    while (i < a.size() && a[i] == u'0') {
        ++i;
    }
    while (j < b.size() && b[j] == u'0') {
        ++j;
    }
    std::size_t endA = i;
    while (endA < a.size() && isDigit(a[endA])) {
        ++endA;
    }
    std::size_t endB = j;
    while (endB < b.size() && isDigit(b[endB])) {
        ++endB;
    }
    int result = 0;
    if (endA - i != endB - j) {
        result = endA - i < endB - j ? -1 : 1;
    } else {
        for (std::size_t k = 0; k < endA - i; ++k) {
            if (a[i + k] != b[j + k]) {
                result = a[i + k] < b[j + k] ? -1 : 1;
                break;
            }
        }
    }
    i = endA;
    j = endB;
    return result;
}

}  // namespace

bool naturalLess(std::u16string_view a, std::u16string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char16_t ca = a[i];
        const char16_t cb = b[j];
        if (isDigit(ca) && isDigit(cb)) {
            if (const int c = compareNumbers(a, i, b, j); c != 0) {
                return c < 0;
            }
            continue;
        }
        // A digit against anything else compares as its unit does: every digit lies on the
        // same side of any other unit, so a whole number keeps one place among the letters.
        const char16_t fa = isDigit(ca) ? ca : foldCase(ca);
        const char16_t fb = isDigit(cb) ? cb : foldCase(cb);
        if (fa != fb) {
            return fa < fb;
        }
        ++i;
        ++j;
    }
    if ((i < a.size()) != (j < b.size())) {
        return j < b.size();
    }
    return a < b;
}

}  // namespace vorlacue
