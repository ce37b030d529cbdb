// The AVX-512 rows of the blends. This file alone is built for AVX-512 (F and
// BW) and is only entered once the processor is known to have them.
#include "Kernels/BlendRow.h"

#include "Kernels/BlendVector.h"

#include "Kernels/Intrinsics512.h"

namespace EffectsFFKernels {
namespace {

EFFECTSFF_VECTOR_OPS(Avx512Ops, __m512i, _mm512, si512);

struct Avx512 : Avx512Ops {
    static constexpr bool HAS_SHUFFLE8 = true, HAS_BYTE_MASKS = true;
    static V Shuffle8(V v, V index) { return _mm512_shuffle_epi8(v, index); }
    static V Repeat128(const uint8_t* p) {
        return _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
    }
    // a + b on the bytes whose bits are set in mask, elsewhere `kept`.
    static V MaskAdd8(V kept, uint64_t mask, V a, V b) {
        return _mm512_mask_add_epi8(kept, __mmask64(mask), a, b);
    }
    // The unpacks work within 128-bit quarters: the low unpack holds bytes
    // 0..7, 16..23, 32..39 and 48..55, the high one the other halves of each
    // quarter, so the weights (64-bit groups of four) are regrouped the same way.
    static void LoadWeights(const uint8_t* w, V& lo, V& hi) {
        const V w0 = Load(w), w1 = Load(w + sizeof(V));
        lo = _mm512_permutex2var_epi64(w0, _mm512_set_epi64(13, 12, 9, 8, 5, 4, 1, 0), w1);
        hi = _mm512_permutex2var_epi64(w0, _mm512_set_epi64(15, 14, 11, 10, 7, 6, 3, 2), w1);
    }
};

using Rows512 = BlendVector<Avx512>;

// A row shorter than one 64-byte block takes the AVX2 row (same bytes).
constexpr size_t BLOCK = sizeof(Avx512::V);

}  // namespace

void BlendPlaneRow_AVX512(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    if (width < BLOCK) {
        return BlendPlaneRow_AVX2(dst, src, width, opacity);
    }
    Rows512::PlaneRow(dst, src, width, opacity);
}

void BlendAlphaRow_AVX512(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                          const uint8_t* alpha, size_t width, uint32_t opacity) {
    if (width < BLOCK) {
        return BlendAlphaRow_AVX2(dst, src1, src2, alpha, width, opacity);
    }
    Rows512::AlphaRow(dst, src1, src2, alpha, width, opacity);
}

void BlendAccurateRow_AVX512(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                             const Weight16* weights, size_t width) {
    if (width < BLOCK) {
        return BlendAccurateRow_AVX2(dst, src1, src2, weights, width);
    }
    Rows512::AccurateRow(dst, src1, src2, weights, width);
}

void BlendRGBA32Row_AVX512(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    if (4 * width < BLOCK) {
        return BlendRGBA32Row_AVX2(dst, src, width, opacity);
    }
    Rows512::PackedRow<3>(dst, src, width, opacity);
}

void BlendARGB32Row_AVX512(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    if (4 * width < BLOCK) {
        return BlendARGB32Row_AVX2(dst, src, width, opacity);
    }
    Rows512::PackedRow<0>(dst, src, width, opacity);
}

}  // namespace EffectsFFKernels
