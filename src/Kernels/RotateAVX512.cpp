// The AVX-512 interior row of the rotate kernel. This file alone is built
// with -mavx512f -mavx512bw and is only entered once the processor is known
// to have both.
#include "Kernels/RotateRow.h"

#include "Kernels/Intrinsics512.h"

namespace EffectsFFKernels {
namespace {

EFFECTSFF_VECTOR_OPS(Avx512Ops, __m512i, _mm512, si512);

struct Avx512 : Avx512Ops {
    static constexpr int LANES = 16;
    static V Mullo32(V a, V b) { return _mm512_mullo_epi32(a, b); }
    static V Lanes() {
        return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }
    static V Gather(const uint8_t* base, V offsets) {
        return _mm512_i32gather_epi32(offsets, base, 1);
    }
    static void StoreLowBytes(uint8_t* p, V v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_cvtepi32_epi8(v));
    }
};

}  // namespace

void RotateInterior_AVX512(uint8_t* out, const uint8_t* src, ptrdiff_t lineSize, int x, int y,
                           int c, int s, int n) {
    RotateVector<Avx512>::Row(out, src, lineSize, x, y, c, s, n);
}

}  // namespace EffectsFFKernels
