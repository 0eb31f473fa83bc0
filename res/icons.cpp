// The program's icon: a playlist sheet with a musical note, in the 16-colour palette.
#include "res/icons.h"

#include "res/resource.h"

namespace vorlacue::res {

namespace {

// The classic 16 colours, in their usual order.
constexpr std::uint32_t kPalette16[16] = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};

// Each string is a row and each character a pixel: a hexadecimal digit indexes kPalette16, so c is
// entry 12, 0xFF0000FF, and 4 is entry 4, 0xFF000080; a space names no entry. Keep every row at 32
// characters and every comma in place: the compiler does not check row lengths, and a lost comma
// joins two rows and leaves the last pointer null.
constexpr const char* kMainIcon32[32] = {
    "  00000000000000000000          ", "  0ffffffffffffffffff0          ",
    "  0ffffffffffffffffff088        ", "  0ffffffffffffffffff088        ",
    "  0ffccff44444444444f088        ", "  0ffccff88888888888f088        ",
    "  0ffffffffffffffffff088        ", "  0ffffffffffffffffff088        ",
    "  0ffffffffffffffffff088        ", "  0ffccff444444444fff088   ffff ",
    "  0ffccff888888888fff08ffff444f ", "  0ffffffffffffffffffff4444444f ",
    "  0ffffffffffffffff44444444444f ", "  0fffffffffffff44444444444f44f ",
    "  0ffccff444444f4444444fffff44f ", "  0ffccff888888f444ffff8   f44f ",
    "  0fffffffffffff44fff088   f44f ", "  0fffffffffffff44fff088   f44f ",
    "  0fffffffffffff44fff088   f44f ", "  0ffccff44444ff44fff088   f44f ",
    "  0ffccff88888ff44fff088   f44f ", "  0fffffffffffff44fff088ffff44f ",
    "  0fffffffffffff44fff08f444444f ", "  0fffffffffffff44fff0f4444444f ",
    "  0fffffffffffff44fff0f4444444f ", "  0fffffffff444444fff0f4444444f ",
    "  0ffffffff4444444fff08f44444f  ", "  00000000f4444444f00088fffff   ",
    "    888888f4444444f88888        ", "    8888888f44444f888888        ",
    "            fffff               ", "                                ",
};

// Drawn separately rather than scaled from the larger one, with the same digits; here rows are 16
// characters long.
constexpr const char* kMainIcon16[16] = {
    "00000000000     ", "0fffffffff08    ", "0fcf44444f08    ", "0ffffffffffffff ",
    "0fffffff4444444f", "0fcf444f4444444f", "0fffffff4fffff4f", "0fffffff4f08 f4f",
    "0fcf44ff4f08 f4f", "0fffffff4f08 f4f", "0fffffff4f0fff4f", "0fffffff4ff4444f",
    "0ffff4444f44444f", "0fff44444ff444f ", "0000f444f00fff  ", "  888fff8888    ",
};

// The size is written by hand beside its rows, so change the two together.
constexpr IconImage kMainIconImages[] = {
    {32, kMainIcon32},
    {16, kMainIcon16},
};

}  // namespace

// Both sizes share the one palette, so changing a colour there alters both drawings.
const IconGroup kMainIcon = {IDR_MAINFRAME, kPalette16, kMainIconImages};

}  // namespace vorlacue::res
