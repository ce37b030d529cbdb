#include "Kernels/EffectsFFKernels.h"

#include "Kernels/PlaneWalk.h"

#include <cstddef>
#include <cstring>

// Portable only: plain double loops the compiler can vectorise. The plain
// names and the _CPP names are two exported copies of the same body.
// Destination and source never overlap, hence __restrict.

using namespace EffectsFFKernels;

namespace {

// a[0] + a[1] from one 16-bit load: the vectoriser then works on 16-bit
// lanes with masks and shifts instead of de-interleaving bytes, which SSE2
// can only do slowly. The sum of both bytes does not depend on byte order.
EFFECTSFF_ALWAYS_INLINE uint32_t PairSum(const uint8_t* a) {
    uint16_t v;
    std::memcpy(&v, a, 2);
    return uint32_t(v & 0xFF) + uint32_t(v >> 8);
}

EFFECTSFF_ALWAYS_INLINE void Multiply(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                      uint32_t srcLineSize, uint32_t width, uint32_t height) {
    EachRow(
        width, height,
        [](size_t n, uint8_t* __restrict d, const uint8_t* __restrict a) {
            for (size_t x = 0; x < n; ++x) {
                d[x] = uint8_t(uint16_t((a[x] + 1) * d[x]) >> 8);
            }
        },
        RowsOf(dst, dstLineSize), RowsOf(src, srcLineSize));
}

EFFECTSFF_ALWAYS_INLINE void MultiplyChroma(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                            uint32_t srcLineSize, uint32_t width, uint32_t height) {
    EachRow(
        width, height,
        [](size_t n, uint8_t* __restrict d, const uint8_t* __restrict a) {
            for (size_t x = 0; x < n; ++x) {
                // (a + 1) * (d - 128) spans -32768..32512: it fits 16 bits.
                const int16_t t = int16_t((a[x] + 1) * (d[x] - 128));
                d[x] = uint8_t(t / 256 + 128);
            }
        },
        RowsOf(dst, dstLineSize), RowsOf(src, srcLineSize));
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
EFFECTSFF_ALWAYS_INLINE void MultiplyPacked(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                            uint32_t srcLineSize, uint32_t width, uint32_t height) {
    constexpr uint32_t KEEP = 0xFFu << PixelByteShift(SKIP);
    EachRow(
        width, height,
        [](size_t n, uint8_t* __restrict d, const uint8_t* __restrict a) {
            for (size_t x = 0; x < n; ++x) {
                const uint32_t p = LoadPixel(d + 4 * x);
                const uint32_t m = uint32_t(a[x]) + 1;
                const uint32_t even = (((p & 0x00FF00FF) * m) >> 8) & 0x00FF00FF;
                const uint32_t odd = (((p >> 8) & 0x00FF00FF) * m) & 0xFF00FF00;
                StorePixel(d + 4 * x, ((even | odd) & ~KEEP) | (p & KEEP));
            }
        },
        RowsOf(dst, dstLineSize, 4), RowsOf(src, srcLineSize));
}

// 2x2 averages, each written COPIES times (2 for the interleaved NV12 layout).
template <int COPIES>
EFFECTSFF_ALWAYS_INLINE void Repack2x2(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                       uint32_t srcLineSize, uint32_t width, uint32_t height) {
    EachRow(
        width / 2, height / 2,
        [srcLineSize](size_t half, uint8_t* __restrict d, const uint8_t* __restrict a) {
            const uint8_t* __restrict b = a + srcLineSize;
            for (size_t i = 0; i < half; ++i) {
                const uint8_t v = uint8_t((PairSum(a + 2 * i) + PairSum(b + 2 * i)) >> 2);
                for (int c = 0; c < COPIES; ++c) {
                    d[COPIES * i + c] = v;
                }
            }
        },
        RowsOf(dst, dstLineSize, COPIES), PairsOfRows(src, srcLineSize, 2));
}

EFFECTSFF_ALWAYS_INLINE void Repack422(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                       uint32_t srcLineSize, uint32_t width, uint32_t height) {
    EachRow(
        width / 2, height,
        [](size_t half, uint8_t* __restrict d, const uint8_t* __restrict a) {
            for (size_t i = 0; i < half; ++i) {
                d[i] = uint8_t(PairSum(a + 2 * i) >> 1);
            }
        },
        RowsOf(dst, dstLineSize), RowsOf(src, srcLineSize, 2));
}

EFFECTSFF_ALWAYS_INLINE void Repack440(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                       uint32_t srcLineSize, uint32_t width, uint32_t height) {
    EachRow(
        width, height / 2,
        [srcLineSize](size_t n, uint8_t* __restrict d, const uint8_t* __restrict a) {
            const uint8_t* __restrict b = a + srcLineSize;
            for (size_t x = 0; x < n; ++x) {
                d[x] = uint8_t((a[x] + b[x]) >> 1);
            }
        },
        RowsOf(dst, dstLineSize), PairsOfRows(src, srcLineSize, 1));
}

EFFECTSFF_ALWAYS_INLINE void RepackRGB(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                       uint32_t srcLineSize, uint32_t width, uint32_t height) {
    EachRow(
        width, height,
        [](size_t n, uint8_t* __restrict d, const uint8_t* __restrict a) {
            for (size_t x = 0; x < n; ++x) {
                d[3 * x] = a[x];
                d[3 * x + 1] = a[x];
                d[3 * x + 2] = a[x];
            }
        },
        RowsOf(dst, dstLineSize, 3), RowsOf(src, srcLineSize));
}

template <int AT>
EFFECTSFF_ALWAYS_INLINE void Extract(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                     uint32_t srcLineSize, uint32_t width, uint32_t height) {
    EachRow(
        width, height,
        [](size_t n, uint8_t* __restrict d, const uint8_t* __restrict p) {
            for (size_t x = 0; x < n; ++x) {
                d[x] = p[4 * x + AT];
            }
        },
        RowsOf(dst, dstLineSize), RowsOf(src, srcLineSize, 4));
}

template <int AT>
EFFECTSFF_ALWAYS_INLINE void Insert(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                    uint32_t srcLineSize, uint32_t width, uint32_t height) {
    constexpr uint32_t KEEP = ~(0xFFu << PixelByteShift(AT));
    EachRow(
        width, height,
        [](size_t n, uint8_t* __restrict p, const uint8_t* __restrict a) {
            for (size_t x = 0; x < n; ++x) {
                const uint32_t v = LoadPixel(p + 4 * x);
                StorePixel(p + 4 * x, (v & KEEP) | (uint32_t(a[x]) << PixelByteShift(AT)));
            }
        },
        RowsOf(dst, dstLineSize, 4), RowsOf(src, srcLineSize));
}

}  // namespace

#define EFFECTSFF_ALPHA_KERNEL(name, body)                                                  \
    void name(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize, \
              uint32_t width, uint32_t height) {                                            \
        body(dst, dstLineSize, src, srcLineSize, width, height);                            \
    }

EFFECTSFF_ALPHA_KERNEL(InlpaceMultiply, Multiply)
EFFECTSFF_ALPHA_KERNEL(InlpaceMultiply_CPP, Multiply)
EFFECTSFF_ALPHA_KERNEL(InlpaceMultiplyChroma, MultiplyChroma)
EFFECTSFF_ALPHA_KERNEL(InlpaceMultiplyChroma_CPP, MultiplyChroma)
EFFECTSFF_ALPHA_KERNEL(InlpaceMultiplyRGBX, MultiplyPacked<3>)
EFFECTSFF_ALPHA_KERNEL(InlpaceMultiplyRGBX_CPP, MultiplyPacked<3>)
EFFECTSFF_ALPHA_KERNEL(InlpaceMultiplyXRGB, MultiplyPacked<0>)
EFFECTSFF_ALPHA_KERNEL(InlpaceMultiplyXRGB_CPP, MultiplyPacked<0>)
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_420, Repack2x2<1>)
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_420_CPP, Repack2x2<1>)
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_422, Repack422)
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_422_CPP, Repack422)
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_NV12, Repack2x2<2>)
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_NV12_CPP, Repack2x2<2>)
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_440, Repack440)
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_440_CPP, Repack440)
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_RGB, RepackRGB)
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_RGB_CPP, RepackRGB)
EFFECTSFF_ALPHA_KERNEL(ExtractAlpha_ARGB, Extract<0>)
EFFECTSFF_ALPHA_KERNEL(ExtractAlpha_ARGB_CPP, Extract<0>)
EFFECTSFF_ALPHA_KERNEL(ExtractAlpha_RGBA, Extract<3>)
EFFECTSFF_ALPHA_KERNEL(ExtractAlpha_RGBA_CPP, Extract<3>)
EFFECTSFF_ALPHA_KERNEL(InsertAlpha_ARGB, Insert<0>)
EFFECTSFF_ALPHA_KERNEL(InsertAlpha_CPP, Insert<0>)
EFFECTSFF_ALPHA_KERNEL(InsertAlpha_RGBA, Insert<3>)
EFFECTSFF_ALPHA_KERNEL(InsertAlpha_RGBA_CPP, Insert<3>)
