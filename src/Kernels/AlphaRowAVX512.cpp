// The AVX-512 rows of the alpha kernels. This file alone is built for AVX-512
// (F and BW) and is only entered once the processor is known to have them.
#include "Kernels/AlphaRow.h"

#include "Kernels/AlphaVector.h"

#include "Kernels/Intrinsics512.h"

namespace EffectsFFKernels {
namespace {

EFFECTSFF_VECTOR_OPS(Avx512Ops, __m512i, _mm512, si512);

struct Avx512 : Avx512Ops {
    static constexpr bool HAS_BYTE_MASKS = true;
    static V CmpGt8(V a, V b) { return _mm512_movm_epi8(_mm512_cmpgt_epi8_mask(a, b)); }
    // Sixteen bytes, each in both 16-bit lanes of its pixel: the bytes in
    // every 128-bit quarter, one shuffle.
    static V AlphaWords(const uint8_t* p) {
        alignas(64) static constexpr uint8_t INDEX[64] = {
#define EFFECTSFF_QUARTER(k)                                                                      \
    4 * k, 0x80, 4 * k, 0x80, 4 * k + 1, 0x80, 4 * k + 1, 0x80, 4 * k + 2, 0x80, 4 * k + 2, 0x80, \
        4 * k + 3, 0x80, 4 * k + 3, 0x80
            EFFECTSFF_QUARTER(0), EFFECTSFF_QUARTER(1), EFFECTSFF_QUARTER(2), EFFECTSFF_QUARTER(3)
#undef EFFECTSFF_QUARTER
        };
        return _mm512_shuffle_epi8(
            _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            _mm512_load_si512(INDEX));
    }
    // The bytes of `taken` whose bits are set in mask, elsewhere those of v.
    static V BlendBytes(uint64_t mask, V v, V taken) {
        return _mm512_mask_blend_epi8(__mmask64(mask), v, taken);
    }
    // Sixteen bytes, each widened to the 32-bit lane of its pixel.
    static V Expand4(const uint8_t* p) {
        return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    // The packs work within 128-bit quarters: one pack leaves the 64-bit
    // groups of its two inputs interleaved, two packs the 32-bit groups of four.
    static V PackOrder2(V v) {
        return _mm512_permutexvar_epi64(_mm512_set_epi64(7, 5, 3, 1, 6, 4, 2, 0), v);
    }
    static V PackOrder4(V v) {
        return _mm512_permutexvar_epi32(
            _mm512_set_epi32(15, 11, 7, 3, 14, 10, 6, 2, 13, 9, 5, 1, 12, 8, 4, 0), v);
    }
};

using Rows512 = AlphaVector<Avx512>;

constexpr size_t BLOCK = sizeof(Avx512::V);

}  // namespace

// Rows shorter than a block take the AVX2 row (same bytes).

void MultiplyRow_AVX512(uint8_t* d, const uint8_t* a, size_t n) {
    n < BLOCK ? MultiplyRow_AVX2(d, a, n) : Rows512::MultiplyRow(d, a, n);
}
void MultiplyChromaRow_AVX512(uint8_t* d, const uint8_t* a, size_t n) {
    n < BLOCK ? MultiplyChromaRow_AVX2(d, a, n) : Rows512::MultiplyChromaRow(d, a, n);
}
void MultiplyRGBXRow_AVX512(uint8_t* d, const uint8_t* a, size_t n) {
    4 * n < BLOCK ? MultiplyRGBXRow_AVX2(d, a, n) : Rows512::MultiplyPackedRow<3>(d, a, n);
}
void MultiplyXRGBRow_AVX512(uint8_t* d, const uint8_t* a, size_t n) {
    4 * n < BLOCK ? MultiplyXRGBRow_AVX2(d, a, n) : Rows512::MultiplyPackedRow<0>(d, a, n);
}
void Repack420Row_AVX512(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t n) {
    n < BLOCK ? Repack420Row_AVX2(d, a, b, n) : Rows512::Repack420Row(d, a, b, n);
}
void RepackNV12Row_AVX512(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t n) {
    2 * n < BLOCK ? RepackNV12Row_AVX2(d, a, b, n) : Rows512::RepackNV12Row(d, a, b, n);
}
void Repack440Row_AVX512(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t n) {
    n < BLOCK ? Repack440Row_AVX2(d, a, b, n) : Rows512::Repack440Row(d, a, b, n);
}
void Repack422Row_AVX512(uint8_t* d, const uint8_t* a, size_t n) {
    n < BLOCK ? Repack422Row_AVX2(d, a, n) : Rows512::Repack422Row(d, a, n);
}
void ExtractARGBRow_AVX512(uint8_t* d, const uint8_t* p, size_t n) {
    n < BLOCK ? ExtractARGBRow_AVX2(d, p, n) : Rows512::ExtractRow<0>(d, p, n);
}
void ExtractRGBARow_AVX512(uint8_t* d, const uint8_t* p, size_t n) {
    n < BLOCK ? ExtractRGBARow_AVX2(d, p, n) : Rows512::ExtractRow<3>(d, p, n);
}
void InsertARGBRow_AVX512(uint8_t* p, const uint8_t* a, size_t n) {
    4 * n < BLOCK ? InsertARGBRow_AVX2(p, a, n) : Rows512::InsertRow<0>(p, a, n);
}
void InsertRGBARow_AVX512(uint8_t* p, const uint8_t* a, size_t n) {
    4 * n < BLOCK ? InsertRGBARow_AVX2(p, a, n) : Rows512::InsertRow<3>(p, a, n);
}

// Stores, not arithmetic, set this row's pace: it is the AVX2 row.
void RepackRGBRow_AVX512(uint8_t* d, const uint8_t* a, size_t n) {
    RepackRGBRow_AVX2(d, a, n);
}

}  // namespace EffectsFFKernels
