#include "Kernels/AlphaRow.h"

#include "Kernels/AlphaVector.h"

#include <emmintrin.h>

#include <cstring>

namespace EffectsFFKernels {

// The portable rows: plain loops the compiler can vectorise. Destination and
// source never overlap, hence __restrict.

namespace {

// a[0] + a[1] from one 16-bit load: the vectoriser then works on 16-bit
// lanes with masks and shifts instead of de-interleaving bytes, which SSE2
// can only do slowly. The sum of both bytes does not depend on byte order.
EFFECTSFF_ALWAYS_INLINE uint32_t PairSum(const uint8_t* a) {
    uint16_t v;
    std::memcpy(&v, a, 2);
    return uint32_t(v & 0xFF) + uint32_t(v >> 8);
}

// The packed kernels work on whole 32-bit pixels, which the vectoriser turns
// into full-width word operations instead of moving single bytes in and out.
EFFECTSFF_ALWAYS_INLINE uint32_t LoadPixel(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
EFFECTSFF_ALWAYS_INLINE void StorePixel(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Bytes 0 and 2, then 1 and 3, as two 16-bit fields of a word: a field's
// product is at most 255 * 256, so no field carries into the next and every
// byte gets exactly (m * d) >> 8. SKIP is the byte left untouched.
template <int SKIP>
EFFECTSFF_ALWAYS_INLINE void MultiplyPacked(uint8_t* __restrict d, const uint8_t* __restrict a,
                                            size_t n) {
    constexpr uint32_t KEEP = 0xFFu << PixelByteShift(SKIP);
    for (size_t x = 0; x < n; ++x) {
        const uint32_t p = LoadPixel(d + 4 * x);
        const uint32_t m = uint32_t(a[x]) + 1;
        const uint32_t even = (((p & 0x00FF00FF) * m) >> 8) & 0x00FF00FF;
        const uint32_t odd = (((p >> 8) & 0x00FF00FF) * m) & 0xFF00FF00;
        StorePixel(d + 4 * x, ((even | odd) & ~KEEP) | (p & KEEP));
    }
}

// 2x2 averages, each written COPIES times (2 for the interleaved NV12 layout).
template <int COPIES>
EFFECTSFF_ALWAYS_INLINE void Repack2x2(uint8_t* __restrict d, const uint8_t* __restrict a,
                                       const uint8_t* __restrict b, size_t half) {
    for (size_t i = 0; i < half; ++i) {
        const uint8_t v = uint8_t((PairSum(a + 2 * i) + PairSum(b + 2 * i)) >> 2);
        for (int c = 0; c < COPIES; ++c) {
            d[COPIES * i + c] = v;
        }
    }
}

template <int AT>
EFFECTSFF_ALWAYS_INLINE void Extract(uint8_t* __restrict d, const uint8_t* __restrict p, size_t n) {
    for (size_t x = 0; x < n; ++x) {
        d[x] = p[4 * x + AT];
    }
}

template <int AT>
EFFECTSFF_ALWAYS_INLINE void Insert(uint8_t* __restrict p, const uint8_t* __restrict a, size_t n) {
    constexpr uint32_t KEEP = ~(0xFFu << PixelByteShift(AT));
    for (size_t x = 0; x < n; ++x) {
        const uint32_t v = LoadPixel(p + 4 * x);
        StorePixel(p + 4 * x, (v & KEEP) | (uint32_t(a[x]) << PixelByteShift(AT)));
    }
}

}  // namespace

void MultiplyRow_CPP(uint8_t* __restrict d, const uint8_t* __restrict a, size_t n) {
    for (size_t x = 0; x < n; ++x) {
        d[x] = uint8_t(uint16_t((a[x] + 1) * d[x]) >> 8);
    }
}

void MultiplyChromaRow_CPP(uint8_t* __restrict d, const uint8_t* __restrict a, size_t n) {
    for (size_t x = 0; x < n; ++x) {
        // (a + 1) * (d - 128) spans -32768..32512: it fits 16 bits.
        const int16_t t = int16_t((a[x] + 1) * (d[x] - 128));
        d[x] = uint8_t(t / 256 + 128);
    }
}

void MultiplyRGBXRow_CPP(uint8_t* d, const uint8_t* a, size_t n) {
    MultiplyPacked<3>(d, a, n);
}
void MultiplyXRGBRow_CPP(uint8_t* d, const uint8_t* a, size_t n) {
    MultiplyPacked<0>(d, a, n);
}
void Repack420Row_CPP(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t n) {
    Repack2x2<1>(d, a, b, n);
}
void RepackNV12Row_CPP(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t n) {
    Repack2x2<2>(d, a, b, n);
}

void Repack440Row_CPP(uint8_t* __restrict d, const uint8_t* __restrict a,
                      const uint8_t* __restrict b, size_t n) {
    for (size_t x = 0; x < n; ++x) {
        d[x] = uint8_t((a[x] + b[x]) >> 1);
    }
}

void Repack422Row_CPP(uint8_t* __restrict d, const uint8_t* __restrict a, size_t half) {
    for (size_t i = 0; i < half; ++i) {
        d[i] = uint8_t(PairSum(a + 2 * i) >> 1);
    }
}

void RepackRGBRow_CPP(uint8_t* __restrict d, const uint8_t* __restrict a, size_t n) {
    for (size_t x = 0; x < n; ++x) {
        d[3 * x] = a[x];
        d[3 * x + 1] = a[x];
        d[3 * x + 2] = a[x];
    }
}

void ExtractARGBRow_CPP(uint8_t* d, const uint8_t* p, size_t n) {
    Extract<0>(d, p, n);
}
void ExtractRGBARow_CPP(uint8_t* d, const uint8_t* p, size_t n) {
    Extract<3>(d, p, n);
}
void InsertARGBRow_CPP(uint8_t* p, const uint8_t* a, size_t n) {
    Insert<0>(p, a, n);
}
void InsertRGBARow_CPP(uint8_t* p, const uint8_t* a, size_t n) {
    Insert<3>(p, a, n);
}

// The SSE2 rows --------------------------------------------------------------

namespace {

EFFECTSFF_VECTOR_OPS(Sse2Ops, __m128i, _mm, si128);

struct Sse2 : Sse2Ops {
    static constexpr bool HAS_BYTE_MASKS = false;
    static V CmpGt8(V a, V b) { return _mm_cmpgt_epi8(a, b); }
    // Four bytes, each widened to the 32-bit lane of its pixel.
    static V Expand4(const uint8_t* p) {
        int32_t four;
        std::memcpy(&four, p, 4);
        const V zero = _mm_setzero_si128();
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
    }
    // Four bytes, each in both 16-bit lanes of its pixel.
    static V AlphaWords(const uint8_t* p) {
        const V m = Expand4(p);
        return _mm_or_si128(m, _mm_slli_epi32(m, 16));
    }
    // One register is one 128-bit lane: the packs keep their order.
    static V PackOrder2(V v) { return v; }
    static V PackOrder4(V v) { return v; }
};

using Rows128 = AlphaVector<Sse2>;

// Three copies of each of four alpha bytes, from those bytes repeated four
// times (one 32-bit lane each): the fourth copy is dropped within each 64-bit
// half, then the upper half is moved down against the lower. Twelve bytes,
// the last four zero.
__m128i ThreeOfFour(__m128i quads) {
    const __m128i low = _mm_and_si128(quads, _mm_set1_epi64x(0x0000000000FFFFFF));
    const __m128i high =
        _mm_and_si128(_mm_srli_epi64(quads, 8), _mm_set1_epi64x(0x0000FFFFFF000000));
    const __m128i six = _mm_or_si128(low, high);  // six bytes in each half
    return _mm_or_si128(
        _mm_and_si128(six, _mm_set_epi64x(0, -1)),
        _mm_and_si128(_mm_srli_si128(six, 2),
                      _mm_set_epi64x(0xFFFFFFFF, (long long)0xFFFF000000000000ull)));
}

// 48 bytes from 16 alpha bytes.
void Triple16(uint8_t* d, const uint8_t* a) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i lo = _mm_unpacklo_epi8(v, v), hi = _mm_unpackhi_epi8(v, v);
    const __m128i c0 = ThreeOfFour(_mm_unpacklo_epi16(lo, lo));
    const __m128i c1 = ThreeOfFour(_mm_unpackhi_epi16(lo, lo));
    const __m128i c2 = ThreeOfFour(_mm_unpacklo_epi16(hi, hi));
    const __m128i c3 = ThreeOfFour(_mm_unpackhi_epi16(hi, hi));
    StoreBlock(d, _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
    StoreBlock(d + 16, _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
    StoreBlock(d + 32, _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
}

constexpr size_t BLOCK = sizeof(__m128i);

}  // namespace

// Rows shorter than a block take the portable row.

void MultiplyRow_SSE2(uint8_t* d, const uint8_t* a, size_t n) {
    n < BLOCK ? MultiplyRow_CPP(d, a, n) : Rows128::MultiplyRow(d, a, n);
}
void MultiplyChromaRow_SSE2(uint8_t* d, const uint8_t* a, size_t n) {
    n < BLOCK ? MultiplyChromaRow_CPP(d, a, n) : Rows128::MultiplyChromaRow(d, a, n);
}
void MultiplyRGBXRow_SSE2(uint8_t* d, const uint8_t* a, size_t n) {
    4 * n < BLOCK ? MultiplyRGBXRow_CPP(d, a, n) : Rows128::MultiplyPackedRow<3>(d, a, n);
}
void MultiplyXRGBRow_SSE2(uint8_t* d, const uint8_t* a, size_t n) {
    4 * n < BLOCK ? MultiplyXRGBRow_CPP(d, a, n) : Rows128::MultiplyPackedRow<0>(d, a, n);
}
void Repack420Row_SSE2(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t n) {
    n < BLOCK ? Repack420Row_CPP(d, a, b, n) : Rows128::Repack420Row(d, a, b, n);
}
void RepackNV12Row_SSE2(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t n) {
    2 * n < BLOCK ? RepackNV12Row_CPP(d, a, b, n) : Rows128::RepackNV12Row(d, a, b, n);
}
void Repack440Row_SSE2(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t n) {
    n < BLOCK ? Repack440Row_CPP(d, a, b, n) : Rows128::Repack440Row(d, a, b, n);
}
void Repack422Row_SSE2(uint8_t* d, const uint8_t* a, size_t n) {
    n < BLOCK ? Repack422Row_CPP(d, a, n) : Rows128::Repack422Row(d, a, n);
}
void ExtractARGBRow_SSE2(uint8_t* d, const uint8_t* p, size_t n) {
    n < BLOCK ? ExtractARGBRow_CPP(d, p, n) : Rows128::ExtractRow<0>(d, p, n);
}
void ExtractRGBARow_SSE2(uint8_t* d, const uint8_t* p, size_t n) {
    n < BLOCK ? ExtractRGBARow_CPP(d, p, n) : Rows128::ExtractRow<3>(d, p, n);
}
void InsertARGBRow_SSE2(uint8_t* p, const uint8_t* a, size_t n) {
    4 * n < BLOCK ? InsertARGBRow_CPP(p, a, n) : Rows128::InsertRow<0>(p, a, n);
}
void InsertRGBARow_SSE2(uint8_t* p, const uint8_t* a, size_t n) {
    4 * n < BLOCK ? InsertRGBARow_CPP(p, a, n) : Rows128::InsertRow<3>(p, a, n);
}

// Whole groups of 16 pixels; the last group ends at the row's end and
// rewrites what the one before it wrote of its pixels (the source is another
// plane, so the bytes are the same).
void RepackRGBRow_SSE2(uint8_t* d, const uint8_t* a, size_t n) {
    if (n < BLOCK) {
        return RepackRGBRow_CPP(d, a, n);
    }
    for (size_t x = 0; x + BLOCK < n; x += BLOCK) {
        Triple16(d + 3 * x, a + x);
    }
    Triple16(d + 3 * (n - BLOCK), a + n - BLOCK);
}

}  // namespace EffectsFFKernels
