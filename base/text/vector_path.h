// The one switch for the vector code of the playlist library. Internal to the library.
//
// Each loop that has a vector form comes in two paths: Plain, a unit or a byte at a time,
// which every processor runs, and Sse2, which takes runs of ASCII many at a time. SSE2 is part
// of every x86-64 processor, so the choice is made when compiling and nothing is dispatched;
// every other processor gets the plain path alone. Both paths are compiled wherever SSE2 is,
// so the tests hold the vector path against the plain one on the same machine.
#pragma once

#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VORLACUE_SSE2 1
#endif

namespace vorlacue::detail {

struct Plain {};
#if defined(VORLACUE_SSE2)
struct Sse2 {};
using Fastest = Sse2;
#else
using Fastest = Plain;
#endif

// Whether Path is the vector path, for the plain steps that hand back to it; always false
// where there is none.
template <class Path>
inline constexpr bool kVectorPath =
#if defined(VORLACUE_SSE2)
    std::is_same_v<Path, Sse2>;
#else
    false;
#endif

}  // namespace vorlacue::detail
