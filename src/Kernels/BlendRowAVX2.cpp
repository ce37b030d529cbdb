// The AVX2 rows of the blends. This file alone is built with -mavx2 and is
// only entered once the processor is known to have AVX2.
#include "Kernels/BlendRow.h"

#include "Kernels/BlendVector.h"

#include <immintrin.h>

namespace EffectsFFKernels {
namespace {

EFFECTSFF_VECTOR_OPS(Avx2Ops, __m256i, _mm256, si256);

struct Avx2 : Avx2Ops {
    static constexpr bool HAS_SHUFFLE8 = true, HAS_BYTE_MASKS = false;
    static V Shuffle8(V v, V index) { return _mm256_shuffle_epi8(v, index); }
    static V Repeat128(const uint8_t* p) {
        return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
    }
    // The unpacks work within 128-bit halves: the low unpack holds bytes 0..7
    // and 16..23, the high one 8..15 and 24..31, so the weights are regrouped
    // the same way.
    static void LoadWeights(const uint8_t* w, V& lo, V& hi) {
        const V w0 = Load(w), w1 = Load(w + sizeof(V));
        lo = _mm256_permute2x128_si256(w0, w1, 0x20);
        hi = _mm256_permute2x128_si256(w0, w1, 0x31);
    }
};

using Rows256 = BlendVector<Avx2>;

// A row shorter than one 32-byte block takes the SSE2 row (same bytes), which
// still finishes from whole 16-byte blocks when it can.
constexpr size_t BLOCK = sizeof(Avx2::V);

}  // namespace

void BlendPlaneRow_AVX2(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    if (width < BLOCK) {
        return BlendPlaneRow_SSE2(dst, src, width, opacity);
    }
    Rows256::PlaneRow(dst, src, width, opacity);
}

void BlendAlphaRow_AVX2(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                        const uint8_t* alpha, size_t width, uint32_t opacity) {
    if (width < BLOCK) {
        return BlendAlphaRow_SSE2(dst, src1, src2, alpha, width, opacity);
    }
    Rows256::AlphaRow(dst, src1, src2, alpha, width, opacity);
}

void BlendAccurateRow_AVX2(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                           const Weight16* weights, size_t width) {
    if (width < BLOCK) {
        return BlendAccurateRow_SSE2(dst, src1, src2, weights, width);
    }
    Rows256::AccurateRow(dst, src1, src2, weights, width);
}

void BlendRGBA32Row_AVX2(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    if (4 * width < BLOCK) {
        return BlendRGBA32Row_SSE2(dst, src, width, opacity);
    }
    Rows256::PackedRow<3>(dst, src, width, opacity);
}

void BlendARGB32Row_AVX2(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    if (4 * width < BLOCK) {
        return BlendARGB32Row_SSE2(dst, src, width, opacity);
    }
    Rows256::PackedRow<0>(dst, src, width, opacity);
}

}  // namespace EffectsFFKernels
