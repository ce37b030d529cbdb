// The instruction sets the kernels have forms for, and how a plain name picks
// its form: every plain name calls through a pointer that starts as the SSE2
// form (so a call made during static initialisation is right) and is set
// once, when the library is loaded, to the widest form this processor runs.
// Not exported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace EffectsFFKernels {

enum class Isa { SSE2, AVX2, AVX512 };

// AVX512 stands for F and BW, the byte and word operations the forms use.
// Asked of the processor once.
bool Has(Isa isa);

// The widest of the given forms this processor runs; a null form is skipped
// (a kernel without a form of that width).
template <class F>
F Fastest(F sse2, F avx2, F avx512) {
    if (avx512 && Has(Isa::AVX512)) {
        return avx512;
    }
    if (avx2 && Has(Isa::AVX2)) {
        return avx2;
    }
    return sse2;
}

// Whether a call touching this many bytes in all keeps them in the
// last-level cache (its size asked of the system once, three quarters of it
// counted).
bool FitsInCache(size_t bytes);

// The row an AVX-512 blend form runs over planes of these line sizes and height:
// `row`, or `big`, the AVX2 row, once the planes outgrow the last-level
// cache. Where memory sets the pace, 512-bit rows measured 0.8-0.9 of the
// 256-bit rows' speed on Zen 5, while inside the cache they are up to 1.5
// times faster. Forms with one row pass it twice. The bytes are the same.
template <class Row>
inline Row RowFor(Row row, Row big, uint32_t height, std::initializer_list<size_t> lineSizes) {
    if (row == big) {
        return row;
    }
    size_t bytes = 0;
    for (size_t l : lineSizes) {
        bytes += l * height;
    }
    return FitsInCache(bytes) ? row : big;
}

}  // namespace EffectsFFKernels
