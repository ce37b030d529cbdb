// The AVX-512 row of the picture deinterlacer. This file alone is built for
// AVX-512 (F and BW) and is only entered once the processor is known to have them.
#include "Kernels/DeinterlaceRow.h"

#include "Kernels/Intrinsics512.h"

namespace EffectsFFKernels {
namespace {

EFFECTSFF_VECTOR_OPS(Avx512Ops, __m512i, _mm512, si512);

struct Avx512 : Avx512Ops {
    static constexpr bool MADDUBS = true;
    static V Maddubs(V a, V b) { return _mm512_maddubs_epi16(a, b); }
};

}  // namespace

// A row shorter than one 64-byte block takes the AVX2 row (same bytes).
void DeinterlaceRow_AVX512(uint8_t* even, uint8_t* odd, const uint8_t* m2, const uint8_t* m1,
                           const uint8_t* c, const uint8_t* p1, const uint8_t* p2, size_t width) {
    if (width < sizeof(Avx512::V)) {
        return DeinterlaceRow_AVX2(even, odd, m2, m1, c, p1, p2, width);
    }
    DeinterlaceVector<Avx512>::Row(even, odd, m2, m1, c, p1, p2, width);
}

}  // namespace EffectsFFKernels
