// The AVX2 row of the picture deinterlacer. This file alone is built with
// -mavx2 and is only entered once the processor is known to have AVX2.
#include "Kernels/DeinterlaceRow.h"

#include <immintrin.h>

namespace EffectsFFKernels {
namespace {

EFFECTSFF_VECTOR_OPS(Avx2Ops, __m256i, _mm256, si256);

struct Avx2 : Avx2Ops {
    static constexpr bool MADDUBS = true;
    static V Maddubs(V a, V b) { return _mm256_maddubs_epi16(a, b); }
};

}  // namespace

// A row shorter than one 32-byte block takes the SSE2 row (same bytes).
void DeinterlaceRow_AVX2(uint8_t* even, uint8_t* odd, const uint8_t* m2, const uint8_t* m1,
                         const uint8_t* c, const uint8_t* p1, const uint8_t* p2, size_t width) {
    if (width < sizeof(Avx2::V)) {
        return DeinterlaceRow_SSE2(even, odd, m2, m1, c, p1, p2, width);
    }
    DeinterlaceVector<Avx2>::Row(even, odd, m2, m1, c, p1, p2, width);
}

}  // namespace EffectsFFKernels
