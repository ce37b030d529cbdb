// The instruction sets the kernels have forms for, and how a plain name picks
// its form: every plain name calls through a pointer that starts as the SSE2
// form (so a call made during static initialisation is right) and is set
// once, when the library is loaded, to the widest form this processor runs.
// Not exported.
#pragma once

#include <cstddef>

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

}  // namespace EffectsFFKernels
