/*
 * Blends one picture plane over another by a single opacity, a per-pixel alpha plane or 16-bit
 * weights, for byte planes and for packed 4-byte pixels. Three templates hold the walks over the
 * rows, and macros make the named forms by giving a template the row function of one instruction
 * set. The plain names at the end call through g_forms, a table of function pointers that starts
 * on the SSE2 forms and is refilled during static initialisation with what Fastest returns. A call
 * thus goes from plain name to form, to template, to the row RowFor returns, which EachRow is
 * given to run.
 */
#include "Kernels/EffectsFFKernels.h"

#include "Kernels/BlendRow.h"
#include "Kernels/Cpu.h"
#include "Kernels/PlaneWalk.h"
#include "Kernels/VectorRow.h"

#include <cstddef>

using namespace EffectsFFKernels;

// The AVX-512 forms pass the AVX2 row as the one for planes past the cache
// (RowFor, Cpu.h); other forms pass one row. Every form steps by the caller's full line size.
// (Stepping by the line size rounded down to 16 would only be right for multiples of 16.) Each
// kernel's walk is written once, over its row function.

namespace {

using PlaneRow = void (*)(uint8_t*, const uint8_t*, size_t, uint32_t);
using AlphaRow = void (*)(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, size_t,
                          uint32_t);

// dst and one source; PIXEL bytes per pixel.
template <PlaneRow ROW, size_t PIXEL, PlaneRow BIG = ROW>
EFFECTSFF_ALWAYS_INLINE void TwoPlanes(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                       uint32_t srcLineSize, uint32_t width, uint32_t height,
                                       uint8_t opacity) {
    // The row function is settled once per call, before the walk, from the height and the line
    // size of each stream. Where BIG keeps its default both candidates are the same function, so
    // the plane's size cannot change the outcome.
    const PlaneRow row = RowFor(ROW, BIG, height, {dstLineSize, srcLineSize});
    // For BlendPlane the two weights add up to 256. Opacity 127 gives 128 and 128, so src 200 over
    // dst 100 becomes 38400 >> 8 = 150; opacity 255 gives 256 and 0, an exact copy of src. Opacity
    // 0 still gives src a weight of 1 and dst 255: src 0 over dst 100 yields 99, so returning
    // early for it would change the output.
    EachRow(
        width, height, [=](size_t n, uint8_t* d, const uint8_t* s) { row(d, s, n, opacity); },
        RowsOf(dst, dstLineSize, PIXEL), RowsOf(src, srcLineSize, PIXEL));
}

// dst = src2 over src1 through alpha; BlendPlaneAlpha passes dst as src1.
template <AlphaRow ROW, AlphaRow BIG = ROW>
EFFECTSFF_ALWAYS_INLINE void AlphaPlanes(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src1,
                                         uint32_t src1LineSize, const uint8_t* src2,
                                         uint32_t src2LineSize, const uint8_t* alpha,
                                         uint32_t alphaLineSize, uint32_t width, uint32_t height,
                                         uint8_t opacity) {
    // A src1 that is dst itself is entered as 0, because its memory is already listed as dst. With
    // line sizes of 1920 throughout, the in-place blend lists 5760 bytes per row and the one with
    // a separate src1 lists 7680.
    const AlphaRow row =
        RowFor(ROW, BIG, height,
               {dstLineSize, src1 == dst ? 0u : src1LineSize, src2LineSize, alphaLineSize});
    EachRow(
        width, height,
        [=](size_t n, uint8_t* d, const uint8_t* s1, const uint8_t* s2, const uint8_t* a) {
            // Opacity scales alpha first, then the result weighs the sources: alpha 200 at opacity
            // 128 gives 200 * 129 >> 8 = 100, and src2 200 over src1 50 gives (200 * 100 + 50 *
            // 155) >> 8 = 108. These weights add up to 255, not 256, so even full alpha and
            // opacity turn a src2 of 255 into 254.
            row(d, s1, s2, a, n, opacity);
        },
        RowsOf(dst, dstLineSize), RowsOf(src1, src1LineSize), RowsOf(src2, src2LineSize),
        RowsOf(alpha, alphaLineSize));
}

// The weights are walked as bytes, two per pixel; the row sees them as
// uint16_t (portable row) or as Weight16 (vector rows, any byte line size).
template <class W>
using AccurateRow = void (*)(uint8_t*, const uint8_t*, const uint8_t*, const W*, size_t);

// W must match the row function, and the choice shows in the output. With src1 10, src2 9 and
// weight 1 the portable row truncates -1 / 256 to 0 and keeps 10, while flooring the weighted sum
// 2559 / 256 gives 9. Weights above 256 differ too: 512 with src1 100 and src2 200 comes to 300,
// which the portable row's cast wraps to 44 and a clamp holds at 255.
template <class W, AccurateRow<W> ROW, AccurateRow<W> BIG = ROW>
EFFECTSFF_ALWAYS_INLINE void AccuratePlanes(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src1,
                                            uint32_t src1LineSize, const uint8_t* src2,
                                            uint32_t src2LineSize, const uint16_t* weights,
                                            size_t weightsStepBytes, uint32_t width,
                                            uint32_t height) {
    // Either source may share dst's memory here, so both are checked and a shared one adds nothing
    // to the sizes. The weights' step is already in bytes, like the other entries.
    const AccurateRow<W> row = RowFor(ROW, BIG, height,
                                      {dstLineSize, src1 == dst ? 0u : src1LineSize,
                                       src2 == dst ? 0u : src2LineSize, weightsStepBytes});
    EachRow(
        width, height,
        [=](size_t n, uint8_t* d, const uint8_t* s1, const uint8_t* s2, const uint8_t* w) {
            row(d, s1, s2, reinterpret_cast<const W*>(w), n);
        },
        RowsOf(dst, dstLineSize), RowsOf(src1, src1LineSize), RowsOf(src2, src2LineSize),
        RowsOf(reinterpret_cast<const uint8_t*>(weights), weightsStepBytes, 2));
}

}  // namespace

// The variadic part becomes the template argument list as it stands: the row function, the bytes
// per pixel and, if given, the row for big planes. Their order must therefore follow TwoPlanes'
// parameters.
#define EFFECTSFF_TWO_PLANES(name, pixel, ...)                                              \
    void name(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize, \
              uint32_t width, uint32_t height, uint8_t opacity) {                           \
        TwoPlanes<__VA_ARGS__>(dst, dstLineSize, src, srcLineSize, width, height, opacity); \
    }

EFFECTSFF_TWO_PLANES(BlendPlane_CPP, 1, BlendPlaneRow_CPP, 1)
EFFECTSFF_TWO_PLANES(BlendPlane_SSE2, 1, BlendPlaneRow_SSE2, 1)
EFFECTSFF_TWO_PLANES(BlendPlane_AVX2, 1, BlendPlaneRow_AVX2, 1)
EFFECTSFF_TWO_PLANES(BlendPlane_AVX512, 1, BlendPlaneRow_AVX512, 1, BlendPlaneRow_AVX2)
EFFECTSFF_TWO_PLANES(BlendRGBA32_CPP, 4, BlendRGBA32Row_CPP, 4)
EFFECTSFF_TWO_PLANES(BlendRGBA32_SSE2, 4, BlendRGBA32Row_SSE2, 4)
EFFECTSFF_TWO_PLANES(BlendRGBA32_AVX2, 4, BlendRGBA32Row_AVX2, 4)
EFFECTSFF_TWO_PLANES(BlendRGBA32_AVX512, 4, BlendRGBA32Row_AVX512, 4, BlendRGBA32Row_AVX2)
EFFECTSFF_TWO_PLANES(BlendARGB32_CPP, 4, BlendARGB32Row_CPP, 4)
EFFECTSFF_TWO_PLANES(BlendARGB32_SSE2, 4, BlendARGB32Row_SSE2, 4)
EFFECTSFF_TWO_PLANES(BlendARGB32_AVX2, 4, BlendARGB32Row_AVX2, 4)
EFFECTSFF_TWO_PLANES(BlendARGB32_AVX512, 4, BlendARGB32Row_AVX512, 4, BlendARGB32Row_AVX2)

#define EFFECTSFF_ALPHA_PLANES(name, ...)                                                     \
    void name(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize,   \
              const uint8_t* alpha, uint32_t alphaLineSize, uint32_t width, uint32_t height,  \
              uint8_t opacity) {                                                              \
        AlphaPlanes<__VA_ARGS__>(dst, dstLineSize, dst, dstLineSize, src, srcLineSize, alpha, \
                                 alphaLineSize, width, height, opacity);                      \
    }

EFFECTSFF_ALPHA_PLANES(BlendPlaneAlpha_CPP, BlendAlphaRow_CPP)
EFFECTSFF_ALPHA_PLANES(BlendPlaneAlpha_SSE2, BlendAlphaRow_SSE2)
EFFECTSFF_ALPHA_PLANES(BlendPlaneAlpha_AVX2, BlendAlphaRow_AVX2)
EFFECTSFF_ALPHA_PLANES(BlendPlaneAlpha_AVX512, BlendAlphaRow_AVX512, BlendAlphaRow_AVX2)

#define EFFECTSFF_EX_ALPHA_PLANES(name, ...)                                                      \
    void name(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src1, uint32_t src1LineSize,     \
              const uint8_t* src2, uint32_t src2LineSize, const uint8_t* alpha,                   \
              uint32_t alphaLineSize, uint32_t width, uint32_t height, uint8_t opacity) {         \
        AlphaPlanes<__VA_ARGS__>(dst, dstLineSize, src1, src1LineSize, src2, src2LineSize, alpha, \
                                 alphaLineSize, width, height, opacity);                          \
    }

EFFECTSFF_EX_ALPHA_PLANES(exBlendPlaneAlpha_CPP, BlendAlphaRow_CPP)
EFFECTSFF_EX_ALPHA_PLANES(exBlendPlaneAlpha_SSE2, BlendAlphaRow_SSE2)
EFFECTSFF_EX_ALPHA_PLANES(exBlendPlaneAlpha_AVX2, BlendAlphaRow_AVX2)
EFFECTSFF_EX_ALPHA_PLANES(exBlendPlaneAlpha_AVX512, BlendAlphaRow_AVX512, BlendAlphaRow_AVX2)

// The portable form counts the weights' line size in 16-bit elements, the
// others in bytes.
void BlendPlaneAlphaAccurate_CPP(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src1,
                                 uint32_t src1LineSize, const uint8_t* src2, uint32_t src2LineSize,
                                 const uint16_t* weights, uint32_t weightsLineSize, uint32_t width,
                                 uint32_t height) {
    // Widening to size_t before doubling keeps a large line size from wrapping in 32 bits. A line
    // of 1920 weights is passed on as 3840 bytes.
    AccuratePlanes<uint16_t, BlendAccurateRow_CPP>(dst, dstLineSize, src1, src1LineSize, src2,
                                                   src2LineSize, weights,
                                                   2 * size_t(weightsLineSize), width, height);
}

// weightsLineSize goes through undoubled, so a line of 1920 weights must be given as 3840 here.
// Passing the element count, as the portable form expects, would advance only half a line per row.
#define EFFECTSFF_ACCURATE_PLANES(name, ...)                                                  \
    void name(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src1, uint32_t src1LineSize, \
              const uint8_t* src2, uint32_t src2LineSize, const uint16_t* weights,            \
              uint32_t weightsLineSize, uint32_t width, uint32_t height) {                    \
        AccuratePlanes<Weight16, __VA_ARGS__>(dst, dstLineSize, src1, src1LineSize, src2,     \
                                              src2LineSize, weights, weightsLineSize, width,  \
                                              height);                                        \
    }

EFFECTSFF_ACCURATE_PLANES(BlendPlaneAlphaAccurate_SSE2, BlendAccurateRow_SSE2)
EFFECTSFF_ACCURATE_PLANES(BlendPlaneAlphaAccurate_AVX2, BlendAccurateRow_AVX2)
EFFECTSFF_ACCURATE_PLANES(BlendPlaneAlphaAccurate_AVX512, BlendAccurateRow_AVX512,
                          BlendAccurateRow_AVX2)

// The plain names ---------------------------------------------------------

namespace {

// The forms the plain names take (see Cpu.h). All write the same bytes.
struct Forms {
    // These defaults are addresses known at compile time, so the table is filled before any
    // dynamic initialisation runs. A static constructor elsewhere that blends early gets the SSE2
    // form, not a null pointer.
    decltype(&BlendPlane_SSE2) blendPlane = BlendPlane_SSE2;
    decltype(&BlendPlaneAlpha_SSE2) blendPlaneAlpha = BlendPlaneAlpha_SSE2;
    decltype(&exBlendPlaneAlpha_SSE2) exBlendPlaneAlpha = exBlendPlaneAlpha_SSE2;
    decltype(&BlendPlaneAlphaAccurate_SSE2) blendPlaneAlphaAccurate = BlendPlaneAlphaAccurate_SSE2;
    decltype(&BlendRGBA32_SSE2) blendRGBA32 = BlendRGBA32_SSE2;
    decltype(&BlendARGB32_SSE2) blendARGB32 = BlendARGB32_SSE2;
};

// Written by the initialiser below and only read by the plain names, without a lock. Code that
// changed it later would race with blends running on other threads.
Forms g_forms;

// Only the side effect of this initialiser matters; the bool exists to make it run during static
// initialisation. The portable forms are not among the candidates, which matters for the accurate
// blend, whose portable row rounds differently.
[[maybe_unused]] const bool g_formsChosen = [] {
    // The values are matched to the fields of Forms by position. blendPlane, blendRGBA32 and
    // blendARGB32 have the same type, so swapping their entries would still compile and silently
    // run the wrong blend.
    g_forms = {Fastest(BlendPlane_SSE2, BlendPlane_AVX2, BlendPlane_AVX512),
               Fastest(BlendPlaneAlpha_SSE2, BlendPlaneAlpha_AVX2, BlendPlaneAlpha_AVX512),
               Fastest(exBlendPlaneAlpha_SSE2, exBlendPlaneAlpha_AVX2, exBlendPlaneAlpha_AVX512),
               Fastest(BlendPlaneAlphaAccurate_SSE2, BlendPlaneAlphaAccurate_AVX2,
                       BlendPlaneAlphaAccurate_AVX512),
               Fastest(BlendRGBA32_SSE2, BlendRGBA32_AVX2, BlendRGBA32_AVX512),
               Fastest(BlendARGB32_SSE2, BlendARGB32_AVX2, BlendARGB32_AVX512)};
    return true;
}();

}  // namespace

void BlendPlane(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize,
                uint32_t width, uint32_t height, uint8_t opacity) {
    g_forms.blendPlane(dst, dstLineSize, src, srcLineSize, width, height, opacity);
}

// dst is both the lower picture and the output: the forms pass it to AlphaPlanes a second time as
// src1, with its own line size.
void BlendPlaneAlpha(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize,
                     const uint8_t* alpha, uint32_t alphaLineSize, uint32_t width, uint32_t height,
                     uint8_t opacity) {
    g_forms.blendPlaneAlpha(dst, dstLineSize, src, srcLineSize, alpha, alphaLineSize, width, height,
                            opacity);
}

// With src1 equal to dst and the same line size, this reaches AlphaPlanes with the same arguments
// as BlendPlaneAlpha.
void exBlendPlaneAlpha(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src1,
                       uint32_t src1LineSize, const uint8_t* src2, uint32_t src2LineSize,
                       const uint8_t* alpha, uint32_t alphaLineSize, uint32_t width,
                       uint32_t height, uint8_t opacity) {
    g_forms.exBlendPlaneAlpha(dst, dstLineSize, src1, src1LineSize, src2, src2LineSize, alpha,
                              alphaLineSize, width, height, opacity);
}

// weightsLineSize counts bytes, since the table holds only vector forms of this blend. A caller
// switching from BlendPlaneAlphaAccurate_CPP has to double the value.
void BlendPlaneAlphaAccurate(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src1,
                             uint32_t src1LineSize, const uint8_t* src2, uint32_t src2LineSize,
                             const uint16_t* weights, uint32_t weightsLineSize, uint32_t width,
                             uint32_t height) {
    g_forms.blendPlaneAlphaAccurate(dst, dstLineSize, src1, src1LineSize, src2, src2LineSize,
                                    weights, weightsLineSize, width, height);
}

// width counts pixels, while line sizes are in bytes. The source's own alpha, byte 3, is scaled by
// opacity first. Traced through the portable row, alpha 255 at opacity 127 gives 255 * 128 >> 8 =
// 127, and colour 200 over 100 gives (200 * 127 + 100 * 128) >> 8 = 149.
void BlendRGBA32(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize,
                 uint32_t width, uint32_t height, uint8_t opacity) {
    g_forms.blendRGBA32(dst, dstLineSize, src, srcLineSize, width, height, opacity);
}

// Takes alpha from byte 0 of each pixel instead of byte 3. Using it on pixels of the other layout
// would weigh the blend by a colour byte and leave that colour of dst unblended.
void BlendARGB32(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src, uint32_t srcLineSize,
                 uint32_t width, uint32_t height, uint8_t opacity) {
    g_forms.blendARGB32(dst, dstLineSize, src, srcLineSize, width, height, opacity);
}
