#include "Kernels/BlendRow.h"

#include "Kernels/BlendVector.h"

#include <emmintrin.h>

#include <cstring>

namespace EffectsFFKernels {
namespace {

EFFECTSFF_VECTOR_OPS(Sse2Ops, __m128i, _mm, si128);

struct Sse2 : Sse2Ops {
    // Byte shuffles and byte masks come with SSSE3 and AVX-512.
    static constexpr bool HAS_SHUFFLE8 = false, HAS_BYTE_MASKS = false;
    // The weights of bytes 0..7 and 8..15.
    static void LoadWeights(const uint8_t* w, V& lo, V& hi) {
        lo = Load(w);
        hi = Load(w + sizeof(V));
    }
};

using Rows128 = BlendVector<Sse2>;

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
    Rows128::PlaneRow(dst, src, width, opacity);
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
    Rows128::AlphaRow(dst, src1, src2, alpha, width, opacity);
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
    Rows128::AccurateRow(dst, src1, src2, weights, width);
}

// BlendRGBA32, BlendARGB32 -------------------------------------------------

namespace {

// The portable packed blend on whole 32-bit pixels: bytes 0 and 2, then 1 and
// 3, as two 16-bit fields of one word each. A field's s * a + d * (255 - a)
// is at most 255 * 255, so no field carries into the next and every byte gets
// exactly (s * a + d * (255 - a)) >> 8. ALPHA is the alpha byte's index.
template <int ALPHA>
inline void BlendPacked_CPP(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    constexpr int SHIFT = PixelByteShift(ALPHA);
    constexpr uint32_t KEEP = 0xFFu << SHIFT;
    const uint32_t o = opacity + 1;
    for (size_t x = 0; x < width; ++x) {
        uint32_t s, d;
        std::memcpy(&s, src + 4 * x, 4);
        std::memcpy(&d, dst + 4 * x, 4);
        const uint32_t a = (((s >> SHIFT) & 0xFF) * o) >> 8;
        const uint32_t na = 255 - a;
        const uint32_t even = (((s & 0x00FF00FF) * a + (d & 0x00FF00FF) * na) >> 8) & 0x00FF00FF;
        const uint32_t odd =
            (((s >> 8) & 0x00FF00FF) * a + ((d >> 8) & 0x00FF00FF) * na) & 0xFF00FF00;
        const uint32_t r = ((even | odd) & ~KEEP) | (d & KEEP);
        std::memcpy(dst + 4 * x, &r, 4);
    }
}

}  // namespace

void BlendRGBA32Row_CPP(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    BlendPacked_CPP<3>(dst, src, width, opacity);
}

void BlendRGBA32Row_SSE2(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    Rows128::PackedRow<3>(dst, src, width, opacity);
}

void BlendARGB32Row_CPP(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    BlendPacked_CPP<0>(dst, src, width, opacity);
}

void BlendARGB32Row_SSE2(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
    Rows128::PackedRow<0>(dst, src, width, opacity);
}

}  // namespace EffectsFFKernels
