#include "Kernels/EffectsFFKernels.h"

#include "Kernels/AlphaRow.h"
#include "Kernels/Cpu.h"
#include "Kernels/PlaneWalk.h"

#include <cstddef>

// Each kernel is a walk over the planes (written once here) and a row in
// every form (AlphaRow.h); the plain name calls the form chosen at load.

using namespace EffectsFFKernels;

namespace {

// One source row per destination row. The row's count is width / COUNT_DIV;
// each count unit is D_PER destination and S_PER source bytes.
template <uint32_t COUNT_DIV, size_t D_PER, size_t S_PER>
EFFECTSFF_ALWAYS_INLINE void WalkRows(OneSourceRow row, uint8_t* dst, uint32_t dstLineSize,
                                      const uint8_t* src, uint32_t srcLineSize, uint32_t width,
                                      uint32_t height) {
    EachRow(
        width / COUNT_DIV, height, [row](size_t n, uint8_t* d, const uint8_t* s) { row(d, s, n); },
        RowsOf(dst, dstLineSize, D_PER), RowsOf(src, srcLineSize, S_PER));
}

// Two source rows per destination row (the 2-row averages).
template <uint32_t COUNT_DIV, size_t D_PER, size_t S_PER>
EFFECTSFF_ALWAYS_INLINE void WalkRowPairs(TwoSourceRow row, uint8_t* dst, uint32_t dstLineSize,
                                          const uint8_t* src, uint32_t srcLineSize, uint32_t width,
                                          uint32_t height) {
    EachRow(
        width / COUNT_DIV, height / 2,
        [row, srcLineSize](size_t n, uint8_t* d, const uint8_t* a) {
            row(d, a, a + srcLineSize, n);
        },
        RowsOf(dst, dstLineSize, D_PER), PairsOfRows(src, srcLineSize, S_PER));
}

}  // namespace

// NAME_CPP (or the given portable name), NAME_SSE2, NAME_AVX2, NAME_AVX512
// and NAME for one kernel. Unlike the blends', the AVX-512 rows stay at every
// size: past the cache they measured 0.99-1.24 of the AVX2 rows' speed.
#define EFFECTSFF_ALPHA_KERNEL(NAME, PORTABLE, WALK, ROW)                                          \
    void PORTABLE(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize,    \
                  uint32_t width, uint32_t height) {                                               \
        WALK(ROW##_CPP, dst, dstLineSize, src, srcLineSize, width, height);                        \
    }                                                                                              \
    void NAME##_SSE2(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize, \
                     uint32_t width, uint32_t height) {                                            \
        WALK(ROW##_SSE2, dst, dstLineSize, src, srcLineSize, width, height);                       \
    }                                                                                              \
    void NAME##_AVX2(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize, \
                     uint32_t width, uint32_t height) {                                            \
        WALK(ROW##_AVX2, dst, dstLineSize, src, srcLineSize, width, height);                       \
    }                                                                                              \
    void NAME##_AVX512(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,                     \
                       uint32_t srcLineSize, uint32_t width, uint32_t height) {                    \
        WALK(ROW##_AVX512, dst, dstLineSize, src, srcLineSize, width, height);                     \
    }                                                                                              \
    namespace {                                                                                    \
    /* SSE2 until the library is loaded (Cpu.h). */                                                \
    decltype(&NAME##_SSE2) g_##NAME = NAME##_SSE2;                                                 \
    [[maybe_unused]] const bool g_##NAME##Chosen =                                                 \
        (g_##NAME = Fastest(NAME##_SSE2, NAME##_AVX2, NAME##_AVX512), true);                       \
    }                                                                                              \
    void NAME(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize,        \
              uint32_t width, uint32_t height) {                                                   \
        g_##NAME(dst, dstLineSize, src, srcLineSize, width, height);                               \
    }

#define EFFECTSFF_BYTES WalkRows<1, 1, 1>
#define EFFECTSFF_PIXELS_IN_PLACE WalkRows<1, 4, 1>
EFFECTSFF_ALPHA_KERNEL(InlpaceMultiply, InlpaceMultiply_CPP, EFFECTSFF_BYTES, MultiplyRow)
EFFECTSFF_ALPHA_KERNEL(InlpaceMultiplyChroma, InlpaceMultiplyChroma_CPP, EFFECTSFF_BYTES,
                       MultiplyChromaRow)
EFFECTSFF_ALPHA_KERNEL(InlpaceMultiplyRGBX, InlpaceMultiplyRGBX_CPP, EFFECTSFF_PIXELS_IN_PLACE,
                       MultiplyRGBXRow)
EFFECTSFF_ALPHA_KERNEL(InlpaceMultiplyXRGB, InlpaceMultiplyXRGB_CPP, EFFECTSFF_PIXELS_IN_PLACE,
                       MultiplyXRGBRow)
EFFECTSFF_ALPHA_KERNEL(InsertAlpha_ARGB, InsertAlpha_CPP, EFFECTSFF_PIXELS_IN_PLACE, InsertARGBRow)
EFFECTSFF_ALPHA_KERNEL(InsertAlpha_RGBA, InsertAlpha_RGBA_CPP, EFFECTSFF_PIXELS_IN_PLACE,
                       InsertRGBARow)

#define EFFECTSFF_EXTRACT WalkRows<1, 1, 4>
EFFECTSFF_ALPHA_KERNEL(ExtractAlpha_ARGB, ExtractAlpha_ARGB_CPP, EFFECTSFF_EXTRACT, ExtractARGBRow)
EFFECTSFF_ALPHA_KERNEL(ExtractAlpha_RGBA, ExtractAlpha_RGBA_CPP, EFFECTSFF_EXTRACT, ExtractRGBARow)

#define EFFECTSFF_HALF_WIDTH WalkRows<2, 1, 2>
#define EFFECTSFF_TRIPLE WalkRows<1, 3, 1>
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_422, RepackAlpha_422_CPP, EFFECTSFF_HALF_WIDTH, Repack422Row)
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_RGB, RepackAlpha_RGB_CPP, EFFECTSFF_TRIPLE, RepackRGBRow)

// Height / 2 rows: 420 of width / 2 averages, NV12 of width / 2 pairs of
// copies, 440 of width averages.
#define EFFECTSFF_HALF_BOTH WalkRowPairs<2, 1, 2>
#define EFFECTSFF_HALF_BOTH_TWICE WalkRowPairs<2, 2, 2>
#define EFFECTSFF_HALF_HEIGHT WalkRowPairs<1, 1, 1>
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_420, RepackAlpha_420_CPP, EFFECTSFF_HALF_BOTH, Repack420Row)
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_NV12, RepackAlpha_NV12_CPP, EFFECTSFF_HALF_BOTH_TWICE,
                       RepackNV12Row)
EFFECTSFF_ALPHA_KERNEL(RepackAlpha_440, RepackAlpha_440_CPP, EFFECTSFF_HALF_HEIGHT, Repack440Row)
