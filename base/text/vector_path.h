// The one switch for the vector code of the playlist library. Internal to the library.
//
// Each loop that has a vector form comes in two paths: Plain, a unit or a byte at a time,
// which every processor runs, and Sse2, which takes runs of ASCII many at a time. SSE2 is part
// of every x86-64 processor, so the choice is made when compiling and nothing is dispatched;
// every other processor gets the plain path alone. Both paths are compiled wherever SSE2 is,
// so the tests hold the vector path against the plain one on the same machine.
//
// The encoder has a third path, Ssse3, which also writes the two- and three-byte forms eight
// units at a time with a byte shuffle. SSSE3 is not part of every x86-64 processor, so that
// path is compiled for it alone (target attributes) and chosen at run time (hasSsse3).
#pragma once

#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VORLACUE_SSE2 1
#endif

#if defined(VORLACUE_SSE2) && defined(__x86_64__) && defined(__GNUC__)
#include <tmmintrin.h>
#define VORLACUE_SSSE3 1
#define VORLACUE_TARGET_SSSE3 gnu::target("ssse3")
#endif

namespace vorlacue::detail {

struct Plain {};
#if defined(VORLACUE_SSE2)
struct Sse2 {};
using Fastest = Sse2;
#else
using Fastest = Plain;
#endif
#if defined(VORLACUE_SSSE3)
struct Ssse3 {};

// Whether this processor runs the Ssse3 path; asked of it once.
inline bool hasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// Whether Path is the vector path, for the plain steps that hand back to it; always false
// where there is none.
template <class Path>
inline constexpr bool kVectorPath =
#if defined(VORLACUE_SSSE3)
    std::is_same_v<Path, Sse2> || std::is_same_v<Path, Ssse3>;
#elif defined(VORLACUE_SSE2)
    std::is_same_v<Path, Sse2>;
#else
    false;
#endif

// Calls f with the tag of the fastest encoder path this processor runs.
template <class F>
decltype(auto) withFastestEncoder(F&& f) {
#if defined(VORLACUE_SSSE3)
    if (hasSsse3()) {
        return f(Ssse3{});
    }
#endif
    return f(Fastest{});
}

}  // namespace vorlacue::detail
