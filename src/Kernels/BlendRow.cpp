#include "Kernels/BlendRow.h"

#include "Kernels/VectorRow.h"

#include <emmintrin.h>

namespace EffectsFFKernels {
namespace {

inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Bytes are widened to 16-bit lanes as even and odd bytes (v & 0xFF, v >> 8)
// rather than by unpacking: masks and shifts run on every vector port, while
// unpacks and packs compete for the shuffle unit.
inline __m128i Even(__m128i v) {
    return _mm_and_si128(v, _mm_set1_epi16(0x00FF));
}
inline __m128i Odd(__m128i v) {
    return _mm_srli_epi16(v, 8);
}

// The high bytes of the 16-bit lanes of even and odd, interleaved back.
inline __m128i HighBytes(__m128i even, __m128i odd) {
    return _mm_or_si128(_mm_srli_epi16(even, 8), _mm_and_si128(odd, _mm_set1_epi16(short(0xFF00))));
}

// The blends cost one multiply per byte instead of two (the multiplier is the
// bottleneck): with ws + wd = 256 - k,
//   s * ws + d * wd = 256 * d + q,  q = (s - d) * ws - k * d,
// so the truncated result is d + floor(q / 256). That is exact modulo 256,
// and floor(q / 256) modulo 256 is the high byte of q modulo 2^16, which the
// wrapping 16-bit lanes give directly.

// k = 0 (ws = o + 1, wd = 255 - o).
inline __m128i Toward(__m128i s, __m128i d, __m128i w) {
    const __m128i qEven = _mm_mullo_epi16(_mm_sub_epi16(Even(s), Even(d)), w);
    const __m128i qOdd = _mm_mullo_epi16(_mm_sub_epi16(Odd(s), Odd(d)), w);
    return _mm_add_epi8(d, HighBytes(qEven, qOdd));
}

// k = 1 (ws = a, wd = 255 - a) on the lanes kept by the masks, k = 0 on the
// others; a lane whose weight is 0 there keeps d.
inline __m128i Over(__m128i s, __m128i d, __m128i aEven, __m128i aOdd, __m128i kEven,
                    __m128i kOdd) {
    const __m128i dEven = Even(d), dOdd = Odd(d);
    const __m128i qEven = _mm_sub_epi16(_mm_mullo_epi16(_mm_sub_epi16(Even(s), dEven), aEven),
                                        _mm_and_si128(dEven, kEven));
    const __m128i qOdd = _mm_sub_epi16(_mm_mullo_epi16(_mm_sub_epi16(Odd(s), dOdd), aOdd),
                                       _mm_and_si128(dOdd, kOdd));
    return _mm_add_epi8(d, HighBytes(qEven, qOdd));
}

inline __m128i Over(__m128i s, __m128i d, __m128i aEven, __m128i aOdd) {
    const __m128i dEven = Even(d), dOdd = Odd(d);
    const __m128i qEven =
        _mm_sub_epi16(_mm_mullo_epi16(_mm_sub_epi16(Even(s), dEven), aEven), dEven);
    const __m128i qOdd = _mm_sub_epi16(_mm_mullo_epi16(_mm_sub_epi16(Odd(s), dOdd), aOdd), dOdd);
    return _mm_add_epi8(d, HighBytes(qEven, qOdd));
}

}  // namespace

// BlendPlane ---------------------------------------------------------------

void BlendPlaneRow_CPP(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    const uint16_t ws = uint16_t(opacity + 1);
    const uint16_t wd = uint16_t(255 - opacity);
    for (size_t x = 0; x < width; ++x) {
        dst[x] = uint8_t(uint16_t(src[x] * ws + dst[x] * wd) >> 8);
    }
}

void BlendPlaneRow_SSE2(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    const __m128i w = _mm_set1_epi16(short(opacity + 1));
    VectorRow(
        width, dst, [w](const uint8_t* d, const uint8_t* s) { return Toward(Load(s), Load(d), w); },
        dst, src);
}

// BlendPlaneAlpha, exBlendPlaneAlpha ---------------------------------------

void BlendAlphaRow_CPP(uint8_t* dst, const uint8_t* src1, const uint8_t* src2, const uint8_t* alpha,
                       size_t width, uint32_t opacity) {
    const uint16_t o = uint16_t(opacity + 1);
    for (size_t x = 0; x < width; ++x) {
        const uint16_t a = uint16_t(alpha[x] * o) >> 8;
        dst[x] = uint8_t(uint16_t(src2[x] * a + src1[x] * (255 - a)) >> 8);
    }
}

void BlendAlphaRow_SSE2(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                        const uint8_t* alpha, size_t width, uint32_t opacity) {
    const __m128i o = _mm_set1_epi16(short(opacity + 1));
    auto block = [o](const uint8_t* s1, const uint8_t* s2, const uint8_t* al) {
        // (alpha * o) >> 8 as the high half of (alpha << 8) * o.
        const __m128i a8 = Load(al);
        const __m128i aEven = _mm_mulhi_epu16(_mm_slli_epi16(a8, 8), o);
        const __m128i aOdd = _mm_mulhi_epu16(_mm_and_si128(a8, _mm_set1_epi16(short(0xFF00))), o);
        return Over(Load(s2), Load(s1), aEven, aOdd);
    };
    VectorRow(width, dst, block, src1, src2, alpha);
}

// BlendPlaneAlphaAccurate --------------------------------------------------

void BlendAccurateRow_CPP(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                          const uint16_t* weights, size_t width) {
    for (size_t x = 0; x < width; ++x) {
        const int s1 = src1[x];
        dst[x] = uint8_t(s1 + int(weights[x]) * (src2[x] - s1) / 256);
    }
}

void BlendAccurateRow_SSE2(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                           const Weight16* weights, size_t width) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c256 = _mm_set1_epi16(256);
    // s1 * (256 - w) + s2 * w as exact 32-bit sums (pmaddwd on interleaved
    // pairs), floored by the arithmetic shift, clamped by the two packs.
    auto eight = [c256](__m128i s1, __m128i s2, __m128i w) {
        const __m128i wc = _mm_sub_epi16(c256, w);
        const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(s1, s2), _mm_unpacklo_epi16(wc, w));
        const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(s1, s2), _mm_unpackhi_epi16(wc, w));
        return _mm_packs_epi32(_mm_srai_epi32(lo, 8), _mm_srai_epi32(hi, 8));
    };
    auto block = [=](const uint8_t* s1p, const uint8_t* s2p, const Weight16* wp) {
        const __m128i s1 = Load(s1p), s2 = Load(s2p);
        const __m128i lo =
            eight(_mm_unpacklo_epi8(s1, zero), _mm_unpacklo_epi8(s2, zero), Load(wp[0].bytes));
        const __m128i hi =
            eight(_mm_unpackhi_epi8(s1, zero), _mm_unpackhi_epi8(s2, zero), Load(wp[8].bytes));
        return _mm_packus_epi16(lo, hi);
    };
    VectorRow(width, dst, block, src1, src2, weights);
}

// BlendRGBA32, BlendARGB32 -------------------------------------------------

namespace {

// Per 4-byte pixel: colour bytes get (s * a + d * (255 - a)) >> 8, the alpha
// byte gets (d * 256) >> 8, i.e. keeps its value. ALPHA is the alpha byte's
// index in the pixel.
template <int ALPHA>
inline void BlendPacked_CPP(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    const uint16_t o = uint16_t(opacity + 1);
    for (size_t x = 0; x < width; ++x) {
        uint8_t* d = dst + 4 * x;
        const uint8_t* s = src + 4 * x;
        const uint16_t a = uint16_t(s[ALPHA] * o) >> 8;
        for (int c = 0; c < 4; ++c) {
            if (c != ALPHA) {
                d[c] = uint8_t(uint16_t(s[c] * a + d[c] * (255 - a)) >> 8);
            }
        }
    }
}

template <int ALPHA>
inline void BlendPacked_SSE2(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    static_assert(ALPHA == 0 || ALPHA == 3, "alpha is the first or the last byte");
    const __m128i o = _mm_set1_epi16(short(opacity + 1));
    // A pixel is two 16-bit lanes: its even lanes hold bytes 0 and 2, its odd
    // lanes bytes 1 and 3. The alpha byte's lane gets weight 0 and k = 0, so
    // it keeps the destination's value; the colour lanes get a and k = 1.
    const __m128i upper = _mm_set1_epi32(int(0xFFFF0000u));
    const __m128i lower = _mm_set1_epi32(0x0000FFFF);
    const __m128i all = _mm_set1_epi32(-1);
    const __m128i kEven = ALPHA == 3 ? all : upper;
    const __m128i kOdd = ALPHA == 3 ? lower : all;
    auto block = [=](const uint8_t* d, const uint8_t* sp) {
        const __m128i s = Load(sp);
        // The alpha byte moved to the top of its pixel, so that the upper lane
        // of each pixel becomes (a * o) >> 8 and the lower lane 0.
        const __m128i top =
            ALPHA == 3 ? _mm_and_si128(s, _mm_set1_epi32(int(0xFF000000u))) : _mm_slli_epi32(s, 24);
        const __m128i aUpper = _mm_mulhi_epu16(top, o);
        const __m128i aBoth = _mm_or_si128(aUpper, _mm_srli_epi32(aUpper, 16));
        const __m128i aEven = ALPHA == 3 ? aBoth : aUpper;
        const __m128i aOdd = ALPHA == 3 ? _mm_srli_epi32(aUpper, 16) : aBoth;
        return Over(s, Load(d), aEven, aOdd, kEven, kOdd);
    };
    VectorRow(4 * width, dst, block, dst, src);
}

}  // namespace

void BlendRGBA32Row_CPP(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    BlendPacked_CPP<3>(dst, src, width, opacity);
}

void BlendRGBA32Row_SSE2(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    BlendPacked_SSE2<3>(dst, src, width, opacity);
}

void BlendARGB32Row_CPP(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    BlendPacked_CPP<0>(dst, src, width, opacity);
}

void BlendARGB32Row_SSE2(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    BlendPacked_SSE2<0>(dst, src, width, opacity);
}

}  // namespace EffectsFFKernels
