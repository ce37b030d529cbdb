#include "Kernels/EffectsFFKernels.h"

#include "Kernels/BlendRow.h"

#include <cstddef>

using namespace EffectsFFKernels;

namespace {

// Every form steps by the caller's full line size. (Stepping by the line size
// rounded down to 16 would only be right for multiples of 16.)
template <class T>
inline T* RowAt(T* plane, uint32_t lineSize, uint32_t y) {
    return plane + size_t(y) * lineSize;
}

// The SSE2 bodies are shared by the _SSE2 names and the plain names, which
// bind to them without a CPU test.

#define ALWAYS_INLINE inline __attribute__((always_inline))

ALWAYS_INLINE void BlendPlaneAlphaBody_SSE2(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                            uint32_t srcLineSize, const uint8_t* alpha,
                                            uint32_t alphaLineSize, uint32_t width, uint32_t height,
                                            uint8_t opacity) {
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* d = RowAt(dst, dstLineSize, y);
        BlendAlphaRow_SSE2(d, d, RowAt(src, srcLineSize, y), RowAt(alpha, alphaLineSize, y), width,
                           opacity);
    }
}

ALWAYS_INLINE void exBlendPlaneAlphaBody_SSE2(uint8_t* dst, uint32_t dstLineSize,
                                              const uint8_t* src1, uint32_t src1LineSize,
                                              const uint8_t* src2, uint32_t src2LineSize,
                                              const uint8_t* alpha, uint32_t alphaLineSize,
                                              uint32_t width, uint32_t height, uint8_t opacity) {
    for (uint32_t y = 0; y < height; ++y) {
        BlendAlphaRow_SSE2(RowAt(dst, dstLineSize, y), RowAt(src1, src1LineSize, y),
                           RowAt(src2, src2LineSize, y), RowAt(alpha, alphaLineSize, y), width,
                           opacity);
    }
}

ALWAYS_INLINE void BlendPlaneAlphaAccurateBody_SSE2(uint8_t* dst, uint32_t dstLineSize,
                                                    const uint8_t* src1, uint32_t src1LineSize,
                                                    const uint8_t* src2, uint32_t src2LineSize,
                                                    const uint16_t* weights,
                                                    uint32_t weightsLineSize, uint32_t width,
                                                    uint32_t height) {
    const uint8_t* w = reinterpret_cast<const uint8_t*>(weights);
    for (uint32_t y = 0; y < height; ++y) {
        BlendAccurateRow_SSE2(RowAt(dst, dstLineSize, y), RowAt(src1, src1LineSize, y),
                              RowAt(src2, src2LineSize, y), RowAt(w, weightsLineSize, y), width);
    }
}

template <void (*ROW)(uint8_t*, const uint8_t*, uint32_t, uint32_t)>
ALWAYS_INLINE void Blend32Body(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                               uint32_t srcLineSize, uint32_t width, uint32_t height,
                               uint8_t opacity) {
    for (uint32_t y = 0; y < height; ++y) {
        ROW(RowAt(dst, dstLineSize, y), RowAt(src, srcLineSize, y), width, opacity);
    }
}

}  // namespace

// BlendPlane ---------------------------------------------------------------

void BlendPlane_CPP(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize,
                    uint32_t width, uint32_t height, uint8_t opacity) {
    for (uint32_t y = 0; y < height; ++y) {
        BlendPlaneRow_CPP(RowAt(dst, dstLineSize, y), RowAt(src, srcLineSize, y), width, opacity);
    }
}

void BlendPlane_SSE2(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize,
                     uint32_t width, uint32_t height, uint8_t opacity) {
    for (uint32_t y = 0; y < height; ++y) {
        BlendPlaneRow_SSE2(RowAt(dst, dstLineSize, y), RowAt(src, srcLineSize, y), width, opacity);
    }
}

void BlendPlane(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize,
                uint32_t width, uint32_t height, uint8_t opacity) {
    BlendPlane_SSE2(dst, dstLineSize, src, srcLineSize, width, height, opacity);
}

// BlendPlaneAlpha ----------------------------------------------------------

void BlendPlaneAlpha_CPP(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                         uint32_t srcLineSize, const uint8_t* alpha, uint32_t alphaLineSize,
                         uint32_t width, uint32_t height, uint8_t opacity) {
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* d = RowAt(dst, dstLineSize, y);
        BlendAlphaRow_CPP(d, d, RowAt(src, srcLineSize, y), RowAt(alpha, alphaLineSize, y), width,
                          opacity);
    }
}

void BlendPlaneAlpha_SSE2(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                          uint32_t srcLineSize, const uint8_t* alpha, uint32_t alphaLineSize,
                          uint32_t width, uint32_t height, uint8_t opacity) {
    BlendPlaneAlphaBody_SSE2(dst, dstLineSize, src, srcLineSize, alpha, alphaLineSize, width,
                             height, opacity);
}

void BlendPlaneAlpha(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize,
                     const uint8_t* alpha, uint32_t alphaLineSize, uint32_t width, uint32_t height,
                     uint8_t opacity) {
    BlendPlaneAlphaBody_SSE2(dst, dstLineSize, src, srcLineSize, alpha, alphaLineSize, width,
                             height, opacity);
}

// exBlendPlaneAlpha --------------------------------------------------------

void exBlendPlaneAlpha_CPP(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src1,
                           uint32_t src1LineSize, const uint8_t* src2, uint32_t src2LineSize,
                           const uint8_t* alpha, uint32_t alphaLineSize, uint32_t width,
                           uint32_t height, uint8_t opacity) {
    for (uint32_t y = 0; y < height; ++y) {
        BlendAlphaRow_CPP(RowAt(dst, dstLineSize, y), RowAt(src1, src1LineSize, y),
                          RowAt(src2, src2LineSize, y), RowAt(alpha, alphaLineSize, y), width,
                          opacity);
    }
}

void exBlendPlaneAlpha_SSE2(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src1,
                            uint32_t src1LineSize, const uint8_t* src2, uint32_t src2LineSize,
                            const uint8_t* alpha, uint32_t alphaLineSize, uint32_t width,
                            uint32_t height, uint8_t opacity) {
    exBlendPlaneAlphaBody_SSE2(dst, dstLineSize, src1, src1LineSize, src2, src2LineSize, alpha,
                               alphaLineSize, width, height, opacity);
}

void exBlendPlaneAlpha(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src1,
                       uint32_t src1LineSize, const uint8_t* src2, uint32_t src2LineSize,
                       const uint8_t* alpha, uint32_t alphaLineSize, uint32_t width,
                       uint32_t height, uint8_t opacity) {
    exBlendPlaneAlphaBody_SSE2(dst, dstLineSize, src1, src1LineSize, src2, src2LineSize, alpha,
                               alphaLineSize, width, height, opacity);
}

// BlendPlaneAlphaAccurate --------------------------------------------------

void BlendPlaneAlphaAccurate_CPP(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src1,
                                 uint32_t src1LineSize, const uint8_t* src2, uint32_t src2LineSize,
                                 const uint16_t* weights, uint32_t weightsLineSize, uint32_t width,
                                 uint32_t height) {
    for (uint32_t y = 0; y < height; ++y) {
        BlendAccurateRow_CPP(RowAt(dst, dstLineSize, y), RowAt(src1, src1LineSize, y),
                             RowAt(src2, src2LineSize, y), RowAt(weights, weightsLineSize, y),
                             width);
    }
}

void BlendPlaneAlphaAccurate_SSE2(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src1,
                                  uint32_t src1LineSize, const uint8_t* src2, uint32_t src2LineSize,
                                  const uint16_t* weights, uint32_t weightsLineSize, uint32_t width,
                                  uint32_t height) {
    BlendPlaneAlphaAccurateBody_SSE2(dst, dstLineSize, src1, src1LineSize, src2, src2LineSize,
                                     weights, weightsLineSize, width, height);
}

void BlendPlaneAlphaAccurate(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src1,
                             uint32_t src1LineSize, const uint8_t* src2, uint32_t src2LineSize,
                             const uint16_t* weights, uint32_t weightsLineSize, uint32_t width,
                             uint32_t height) {
    BlendPlaneAlphaAccurateBody_SSE2(dst, dstLineSize, src1, src1LineSize, src2, src2LineSize,
                                     weights, weightsLineSize, width, height);
}

// BlendRGBA32, BlendARGB32 -------------------------------------------------

void BlendRGBA32_CPP(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize,
                     uint32_t width, uint32_t height, uint8_t opacity) {
    Blend32Body<BlendRGBA32Row_CPP>(dst, dstLineSize, src, srcLineSize, width, height, opacity);
}

void BlendRGBA32_SSE2(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize,
                      uint32_t width, uint32_t height, uint8_t opacity) {
    Blend32Body<BlendRGBA32Row_SSE2>(dst, dstLineSize, src, srcLineSize, width, height, opacity);
}

void BlendRGBA32(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize,
                 uint32_t width, uint32_t height, uint8_t opacity) {
    Blend32Body<BlendRGBA32Row_SSE2>(dst, dstLineSize, src, srcLineSize, width, height, opacity);
}

void BlendARGB32_CPP(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize,
                     uint32_t width, uint32_t height, uint8_t opacity) {
    Blend32Body<BlendARGB32Row_CPP>(dst, dstLineSize, src, srcLineSize, width, height, opacity);
}

void BlendARGB32_SSE2(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize,
                      uint32_t width, uint32_t height, uint8_t opacity) {
    Blend32Body<BlendARGB32Row_SSE2>(dst, dstLineSize, src, srcLineSize, width, height, opacity);
}

void BlendARGB32(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize,
                 uint32_t width, uint32_t height, uint8_t opacity) {
    Blend32Body<BlendARGB32Row_SSE2>(dst, dstLineSize, src, srcLineSize, width, height, opacity);
}
