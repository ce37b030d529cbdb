#include "Kernels/EffectsFFKernels.h"

#include <cstddef>
#include <cstring>

// Portable only: plain double loops the compiler can vectorise. The plain
// names and the _CPP names are two exported copies of the same body.
// Destination and source never overlap, hence __restrict.

namespace {

#define ALWAYS_INLINE inline __attribute__((always_inline))

// Destination row y reads source row y * srcRowsPerRow (and the next one for
// the vertical averages).
template <class Body>
ALWAYS_INLINE void EachRow(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                           uint32_t srcLineSize, uint32_t rows, uint32_t srcRowsPerRow, Body body) {
    for (uint32_t y = 0; y < rows; ++y) {
        body(dst + size_t(y) * dstLineSize, src + size_t(y) * srcRowsPerRow * srcLineSize);
    }
}

// a[0] + a[1] from one 16-bit load: the vectoriser then works on 16-bit
// lanes with masks and shifts instead of de-interleaving bytes, which SSE2
// can only do slowly. The sum of both bytes does not depend on byte order.
ALWAYS_INLINE uint32_t PairSum(const uint8_t* a) {
    uint16_t v;
    std::memcpy(&v, a, 2);
    return uint32_t(v & 0xFF) + uint32_t(v >> 8);
}

ALWAYS_INLINE void Multiply(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                            uint32_t srcLineSize, uint32_t width, uint32_t height) {
    EachRow(dst, dstLineSize, src, srcLineSize, height, 1,
            [width](uint8_t* __restrict d, const uint8_t* __restrict a) {
                for (size_t x = 0; x < width; ++x) {
                    d[x] = uint8_t(uint16_t((a[x] + 1) * d[x]) >> 8);
                }
            });
}

ALWAYS_INLINE void MultiplyChroma(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                  uint32_t srcLineSize, uint32_t width, uint32_t height) {
    EachRow(dst, dstLineSize, src, srcLineSize, height, 1,
            [width](uint8_t* __restrict d, const uint8_t* __restrict a) {
                for (size_t x = 0; x < width; ++x) {
                    // (a + 1) * (d - 128) spans -32768..32512: it fits 16 bits.
                    const int16_t t = int16_t((a[x] + 1) * (d[x] - 128));
                    d[x] = uint8_t(t / 256 + 128);
                }
            });
}

template <int SKIP>
ALWAYS_INLINE void MultiplyPacked(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                  uint32_t srcLineSize, uint32_t width, uint32_t height) {
    EachRow(dst, dstLineSize, src, srcLineSize, height, 1,
            [width](uint8_t* __restrict d, const uint8_t* __restrict a) {
                for (size_t x = 0; x < width; ++x) {
                    const uint16_t m = uint16_t(a[x] + 1);
                    for (int c = 0; c < 4; ++c) {
                        if (c != SKIP) {
                            d[4 * x + c] = uint8_t(uint16_t(m * d[4 * x + c]) >> 8);
                        }
                    }
                }
            });
}

ALWAYS_INLINE void Repack420(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                             uint32_t srcLineSize, uint32_t width, uint32_t height) {
    const uint32_t half = width / 2;
    EachRow(dst, dstLineSize, src, srcLineSize, height / 2, 2,
            [half, srcLineSize](uint8_t* __restrict d, const uint8_t* __restrict a) {
                const uint8_t* __restrict b = a + srcLineSize;
                for (size_t i = 0; i < half; ++i) {
                    d[i] = uint8_t((PairSum(a + 2 * i) + PairSum(b + 2 * i)) >> 2);
                }
            });
}

ALWAYS_INLINE void Repack422(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                             uint32_t srcLineSize, uint32_t width, uint32_t height) {
    const uint32_t half = width / 2;
    EachRow(dst, dstLineSize, src, srcLineSize, height, 1,
            [half](uint8_t* __restrict d, const uint8_t* __restrict a) {
                for (size_t i = 0; i < half; ++i) {
                    d[i] = uint8_t(PairSum(a + 2 * i) >> 1);
                }
            });
}

ALWAYS_INLINE void RepackNV12(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                              uint32_t srcLineSize, uint32_t width, uint32_t height) {
    const uint32_t half = width / 2;
    EachRow(dst, dstLineSize, src, srcLineSize, height / 2, 2,
            [half, srcLineSize](uint8_t* __restrict d, const uint8_t* __restrict a) {
                const uint8_t* __restrict b = a + srcLineSize;
                for (size_t i = 0; i < half; ++i) {
                    const uint8_t v = uint8_t((PairSum(a + 2 * i) + PairSum(b + 2 * i)) >> 2);
                    d[2 * i] = v;
                    d[2 * i + 1] = v;
                }
            });
}

ALWAYS_INLINE void Repack440(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                             uint32_t srcLineSize, uint32_t width, uint32_t height) {
    EachRow(dst, dstLineSize, src, srcLineSize, height / 2, 2,
            [width, srcLineSize](uint8_t* __restrict d, const uint8_t* __restrict a) {
                const uint8_t* __restrict b = a + srcLineSize;
                for (size_t x = 0; x < width; ++x) {
                    d[x] = uint8_t((a[x] + b[x]) >> 1);
                }
            });
}

ALWAYS_INLINE void RepackRGB(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                             uint32_t srcLineSize, uint32_t width, uint32_t height) {
    EachRow(dst, dstLineSize, src, srcLineSize, height, 1,
            [width](uint8_t* __restrict d, const uint8_t* __restrict a) {
                for (size_t x = 0; x < width; ++x) {
                    d[3 * x] = a[x];
                    d[3 * x + 1] = a[x];
                    d[3 * x + 2] = a[x];
                }
            });
}

template <int AT>
ALWAYS_INLINE void Extract(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                           uint32_t srcLineSize, uint32_t width, uint32_t height) {
    EachRow(dst, dstLineSize, src, srcLineSize, height, 1,
            [width](uint8_t* __restrict d, const uint8_t* __restrict p) {
                for (size_t x = 0; x < width; ++x) {
                    d[x] = p[4 * x + AT];
                }
            });
}

template <int AT>
ALWAYS_INLINE void Insert(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                          uint32_t srcLineSize, uint32_t width, uint32_t height) {
    EachRow(dst, dstLineSize, src, srcLineSize, height, 1,
            [width](uint8_t* __restrict p, const uint8_t* __restrict a) {
                for (size_t x = 0; x < width; ++x) {
                    p[4 * x + AT] = a[x];
                }
            });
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
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_420, Repack420)
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_420_CPP, Repack420)
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_422, Repack422)
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_422_CPP, Repack422)
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_NV12, RepackNV12)
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_NV12_CPP, RepackNV12)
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
