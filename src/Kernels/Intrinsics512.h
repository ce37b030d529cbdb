// The AVX-512 intrinsics, for the files built for AVX-512 only. GCC 12's
// 512-bit 32-bit shifts start from _mm512_undefined_epi32(), which it then
// reports as maybe uninitialised (its bug 105593).
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
