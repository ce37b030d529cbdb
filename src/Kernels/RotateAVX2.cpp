// The AVX2 interior row of the rotate kernel. This file alone is built with
// -mavx2 and is only entered once the processor is known to have AVX2.
#include "Kernels/RotateRow.h"

#include <immintrin.h>

namespace EffectsFFKernels {
namespace {

EFFECTSFF_VECTOR_OPS(Avx2Ops, __m256i, _mm256, si256);

struct Avx2 : Avx2Ops {
    static constexpr int LANES = 8;
    static V Mullo32(V a, V b) { return _mm256_mullo_epi32(a, b); }
    static V Lanes() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static V Gather(const uint8_t* base, V offsets) {
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), offsets, 1);
    }
    static void StoreLowBytes(uint8_t* p, V v) {
        // Byte 0 of each lane to the front of its half, then the halves together.
        V const bytes = _mm256_shuffle_epi8(
            v, _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4,
                                8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
        V const joined =
            _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(joined));
    }
};

}  // namespace

void RotateInterior_AVX2(uint8_t* out, const uint8_t* src, ptrdiff_t lineSize, int x, int y, int c,
                         int s, int n) {
    RotateVector<Avx2>::Row(out, src, lineSize, x, y, c, s, n);
}

}  // namespace EffectsFFKernels
