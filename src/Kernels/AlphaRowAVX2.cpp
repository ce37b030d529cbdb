// The AVX2 rows of the alpha kernels. This file alone is built with -mavx2
// and is only entered once the processor is known to have AVX2.
#include "Kernels/AlphaRow.h"

#include "Kernels/AlphaVector.h"

#include <immintrin.h>

namespace EffectsFFKernels {
namespace {

EFFECTSFF_VECTOR_OPS(Avx2Ops, __m256i, _mm256, si256);

struct Avx2 : Avx2Ops {
    static constexpr bool HAS_BYTE_MASKS = false;
    static V CmpGt8(V a, V b) { return _mm256_cmpgt_epi8(a, b); }
    // Eight bytes, each in both 16-bit lanes of its pixel: the bytes in both
    // 128-bit halves, one shuffle.
    static V AlphaWords(const uint8_t* p) {
        constexpr char Z = char(0x80);
        const V index = _mm256_setr_epi8(0, Z, 0, Z, 1, Z, 1, Z, 2, Z, 2, Z, 3, Z, 3, Z,  //
                                         4, Z, 4, Z, 5, Z, 5, Z, 6, Z, 6, Z, 7, Z, 7, Z);
        int64_t eight;
        std::memcpy(&eight, p, 8);
        return _mm256_shuffle_epi8(_mm256_set1_epi64x(eight), index);
    }
    // Eight bytes, each widened to the 32-bit lane of its pixel.
    static V Expand4(const uint8_t* p) {
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    // The packs work within 128-bit halves: one pack leaves the 64-bit groups
    // of its two inputs interleaved, two packs the 32-bit groups of four.
    static V PackOrder2(V v) { return _mm256_permute4x64_epi64(v, 0xD8); }
    static V PackOrder4(V v) {
        return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }
};

using Rows256 = AlphaVector<Avx2>;

constexpr size_t BLOCK = sizeof(Avx2::V);

// 48 bytes from 16 alpha bytes: each output block picks its bytes from the
// 16 with one shuffle.
void Triple16(uint8_t* d, const uint8_t* a) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    StoreBlock(d,
               _mm_shuffle_epi8(v, _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5)));
    StoreBlock(d + 16, _mm_shuffle_epi8(
                           v, _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10)));
    StoreBlock(d + 32, _mm_shuffle_epi8(v, _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14,
                                                         14, 14, 15, 15, 15)));
}

}  // namespace

// Rows shorter than a block take the SSE2 row (same bytes).

void MultiplyRow_AVX2(uint8_t* d, const uint8_t* a, size_t n) {
    n < BLOCK ? MultiplyRow_SSE2(d, a, n) : Rows256::MultiplyRow(d, a, n);
}
void MultiplyChromaRow_AVX2(uint8_t* d, const uint8_t* a, size_t n) {
    n < BLOCK ? MultiplyChromaRow_SSE2(d, a, n) : Rows256::MultiplyChromaRow(d, a, n);
}
void MultiplyRGBXRow_AVX2(uint8_t* d, const uint8_t* a, size_t n) {
    4 * n < BLOCK ? MultiplyRGBXRow_SSE2(d, a, n) : Rows256::MultiplyPackedRow<3>(d, a, n);
}
void MultiplyXRGBRow_AVX2(uint8_t* d, const uint8_t* a, size_t n) {
    4 * n < BLOCK ? MultiplyXRGBRow_SSE2(d, a, n) : Rows256::MultiplyPackedRow<0>(d, a, n);
}
void Repack420Row_AVX2(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t n) {
    n < BLOCK ? Repack420Row_SSE2(d, a, b, n) : Rows256::Repack420Row(d, a, b, n);
}
void RepackNV12Row_AVX2(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t n) {
    2 * n < BLOCK ? RepackNV12Row_SSE2(d, a, b, n) : Rows256::RepackNV12Row(d, a, b, n);
}
void Repack440Row_AVX2(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t n) {
    n < BLOCK ? Repack440Row_SSE2(d, a, b, n) : Rows256::Repack440Row(d, a, b, n);
}
void Repack422Row_AVX2(uint8_t* d, const uint8_t* a, size_t n) {
    n < BLOCK ? Repack422Row_SSE2(d, a, n) : Rows256::Repack422Row(d, a, n);
}
void ExtractARGBRow_AVX2(uint8_t* d, const uint8_t* p, size_t n) {
    n < BLOCK ? ExtractARGBRow_SSE2(d, p, n) : Rows256::ExtractRow<0>(d, p, n);
}
void ExtractRGBARow_AVX2(uint8_t* d, const uint8_t* p, size_t n) {
    n < BLOCK ? ExtractRGBARow_SSE2(d, p, n) : Rows256::ExtractRow<3>(d, p, n);
}
void InsertARGBRow_AVX2(uint8_t* p, const uint8_t* a, size_t n) {
    4 * n < BLOCK ? InsertARGBRow_SSE2(p, a, n) : Rows256::InsertRow<0>(p, a, n);
}
void InsertRGBARow_AVX2(uint8_t* p, const uint8_t* a, size_t n) {
    4 * n < BLOCK ? InsertRGBARow_SSE2(p, a, n) : Rows256::InsertRow<3>(p, a, n);
}

// As the SSE2 row, with one shuffle per output block.
void RepackRGBRow_AVX2(uint8_t* d, const uint8_t* a, size_t n) {
    constexpr size_t GROUP = 16;
    if (n < GROUP) {
        return RepackRGBRow_SSE2(d, a, n);
    }
    for (size_t x = 0; x + GROUP < n; x += GROUP) {
        Triple16(d + 3 * x, a + x);
    }
    Triple16(d + 3 * (n - GROUP), a + n - GROUP);
}

}  // namespace EffectsFFKernels
