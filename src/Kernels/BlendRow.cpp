#include "Kernels/BlendRow.h"

#include <emmintrin.h>

#include <cstring>

namespace EffectsFFKernels {
namespace {

constexpr uint32_t BLOCK = 16;

// The vector rows run whole 16-byte blocks over the row and finish the last
// width % 16 bytes through zero-padded stack copies: the same block code
// writes the same bytes as a whole-block load would, without reading past the
// caller's row (the last row of a tight buffer ends at the width).
struct Tail {
    alignas(16) uint8_t bytes[2 * BLOCK];

    Tail(const uint8_t* from, uint32_t count) {
        std::memset(bytes, 0, sizeof bytes);
        std::memcpy(bytes, from, count);
    }
};

inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// (s * ws + d * wd) >> 8 on 16-bit lanes, narrowed back to bytes. Every
// caller keeps ws + wd <= 256, so the sums fit in 16 bits unsigned.
inline __m128i Mix(__m128i s, __m128i d, __m128i wsLo, __m128i wsHi, __m128i wdLo, __m128i wdHi) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), wsLo),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), wdLo));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), wsHi),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), wdHi));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

}  // namespace

// BlendPlane ---------------------------------------------------------------

void BlendPlaneRow_CPP(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t opacity) {
    const uint16_t ws = uint16_t(opacity + 1);
    const uint16_t wd = uint16_t(255 - opacity);
    for (uint32_t x = 0; x < width; ++x) {
        dst[x] = uint8_t(uint16_t(src[x] * ws + dst[x] * wd) >> 8);
    }
}

void BlendPlaneRow_SSE2(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t opacity) {
    const __m128i ws = _mm_set1_epi16(short(opacity + 1));
    const __m128i wd = _mm_set1_epi16(short(255 - opacity));
    auto block = [&](uint8_t* d, const uint8_t* s) {
        Store(d, Mix(Load(s), Load(d), ws, ws, wd, wd));
    };
    const uint32_t whole = width & ~(BLOCK - 1);
    for (uint32_t x = 0; x < whole; x += BLOCK) {
        block(dst + x, src + x);
    }
    if (const uint32_t rest = width - whole) {
        Tail d(dst + whole, rest), s(src + whole, rest);
        block(d.bytes, s.bytes);
        std::memcpy(dst + whole, d.bytes, rest);
    }
}

// BlendPlaneAlpha, exBlendPlaneAlpha ---------------------------------------

void BlendAlphaRow_CPP(uint8_t* dst, const uint8_t* src1, const uint8_t* src2, const uint8_t* alpha,
                       uint32_t width, uint32_t opacity) {
    const uint16_t o = uint16_t(opacity + 1);
    for (uint32_t x = 0; x < width; ++x) {
        const uint16_t a = uint16_t(alpha[x] * o) >> 8;
        dst[x] = uint8_t(uint16_t(src2[x] * a + src1[x] * (255 - a)) >> 8);
    }
}

void BlendAlphaRow_SSE2(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                        const uint8_t* alpha, uint32_t width, uint32_t opacity) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i o = _mm_set1_epi16(short(opacity + 1));
    const __m128i c255 = _mm_set1_epi16(255);
    auto block = [&](uint8_t* d, const uint8_t* s1, const uint8_t* s2, const uint8_t* al) {
        const __m128i a8 = Load(al);
        const __m128i aLo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a8, zero), o), 8);
        const __m128i aHi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a8, zero), o), 8);
        Store(d, Mix(Load(s2), Load(s1), aLo, aHi, _mm_sub_epi16(c255, aLo),
                     _mm_sub_epi16(c255, aHi)));
    };
    const uint32_t whole = width & ~(BLOCK - 1);
    for (uint32_t x = 0; x < whole; x += BLOCK) {
        block(dst + x, src1 + x, src2 + x, alpha + x);
    }
    if (const uint32_t rest = width - whole) {
        Tail s1(src1 + whole, rest), s2(src2 + whole, rest), al(alpha + whole, rest);
        alignas(16) uint8_t d[BLOCK];
        block(d, s1.bytes, s2.bytes, al.bytes);
        std::memcpy(dst + whole, d, rest);
    }
}

// BlendPlaneAlphaAccurate --------------------------------------------------

void BlendAccurateRow_CPP(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                          const uint16_t* weights, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        const int s1 = src1[x];
        dst[x] = uint8_t(s1 + int(weights[x]) * (src2[x] - s1) / 256);
    }
}

void BlendAccurateRow_SSE2(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                           const uint8_t* weights, uint32_t width) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c256 = _mm_set1_epi16(256);
    // s1 * (256 - w) + s2 * w as exact 32-bit sums (pmaddwd on interleaved
    // pairs), floored by the arithmetic shift, clamped by the two packs.
    auto eight = [&](__m128i s1, __m128i s2, __m128i w) {
        const __m128i wc = _mm_sub_epi16(c256, w);
        const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(s1, s2), _mm_unpacklo_epi16(wc, w));
        const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(s1, s2), _mm_unpackhi_epi16(wc, w));
        return _mm_packs_epi32(_mm_srai_epi32(lo, 8), _mm_srai_epi32(hi, 8));
    };
    auto block = [&](uint8_t* d, const uint8_t* s1p, const uint8_t* s2p, const uint8_t* wp) {
        const __m128i s1 = Load(s1p), s2 = Load(s2p);
        const __m128i lo =
            eight(_mm_unpacklo_epi8(s1, zero), _mm_unpacklo_epi8(s2, zero), Load(wp));
        const __m128i hi =
            eight(_mm_unpackhi_epi8(s1, zero), _mm_unpackhi_epi8(s2, zero), Load(wp + BLOCK));
        Store(d, _mm_packus_epi16(lo, hi));
    };
    const uint32_t whole = width & ~(BLOCK - 1);
    for (uint32_t x = 0; x < whole; x += BLOCK) {
        block(dst + x, src1 + x, src2 + x, weights + 2 * x);
    }
    if (const uint32_t rest = width - whole) {
        Tail s1(src1 + whole, rest), s2(src2 + whole, rest), w(weights + 2 * whole, 2 * rest);
        alignas(16) uint8_t d[BLOCK];
        block(d, s1.bytes, s2.bytes, w.bytes);
        std::memcpy(dst + whole, d, rest);
    }
}

// BlendRGBA32, BlendARGB32 -------------------------------------------------

namespace {

// Per 4-byte pixel: colour bytes get (s * a + d * (255 - a)) >> 8, the alpha
// byte gets (d * 256) >> 8, i.e. keeps its value. ALPHA is the alpha byte's
// index in the pixel.
template <int ALPHA>
inline void BlendPacked_CPP(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t opacity) {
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
inline void BlendPacked_SSE2(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t opacity) {
    static_assert(ALPHA == 0 || ALPHA == 3, "alpha is the first or the last byte");
    const __m128i zero = _mm_setzero_si128();
    const __m128i o = _mm_set1_epi32(int(opacity + 1));
    // 255 on colour lanes, 256 on the alpha lane, whose source weight is 0.
    const __m128i dstBase = ALPHA == 3 ? _mm_set_epi16(256, 255, 255, 255, 256, 255, 255, 255)
                                       : _mm_set_epi16(255, 255, 255, 256, 255, 255, 255, 256);
    auto block = [&](uint8_t* d, const uint8_t* sp) {
        const __m128i s = Load(sp);
        __m128i a = ALPHA == 3 ? _mm_srli_epi32(s, 24) : _mm_and_si128(s, _mm_set1_epi32(0xFF));
        a = _mm_srli_epi32(_mm_mullo_epi16(a, o), 8);
        // Spread the weight over the three colour bytes of its own pixel.
        __m128i spread = _mm_or_si128(a, _mm_or_si128(_mm_slli_epi32(a, 8), _mm_slli_epi32(a, 16)));
        if (ALPHA == 0) {
            spread = _mm_slli_epi32(spread, 8);
        }
        const __m128i wsLo = _mm_unpacklo_epi8(spread, zero);
        const __m128i wsHi = _mm_unpackhi_epi8(spread, zero);
        Store(d, Mix(s, Load(d), wsLo, wsHi, _mm_sub_epi16(dstBase, wsLo),
                     _mm_sub_epi16(dstBase, wsHi)));
    };
    const uint32_t whole = width & ~3u;
    for (uint32_t x = 0; x < whole; x += 4) {
        block(dst + 4 * x, src + 4 * x);
    }
    if (const uint32_t rest = 4 * (width - whole)) {
        Tail d(dst + 4 * whole, rest), s(src + 4 * whole, rest);
        block(d.bytes, s.bytes);
        std::memcpy(dst + 4 * whole, d.bytes, rest);
    }
}

}  // namespace

void BlendRGBA32Row_CPP(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t opacity) {
    BlendPacked_CPP<3>(dst, src, width, opacity);
}

void BlendRGBA32Row_SSE2(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t opacity) {
    BlendPacked_SSE2<3>(dst, src, width, opacity);
}

void BlendARGB32Row_CPP(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t opacity) {
    BlendPacked_CPP<0>(dst, src, width, opacity);
}

void BlendARGB32Row_SSE2(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t opacity) {
    BlendPacked_SSE2<0>(dst, src, width, opacity);
}

}  // namespace EffectsFFKernels
