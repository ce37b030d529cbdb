/*
 * Turns whole planes of alpha into other layouts: bytes picked out of packed pixels, deep samples
 * cut to 8 bits, and block averages for subsampled or repeated output. GatherAlpha and Average
 * hand their rows to the function pointers in g_forms, and plain loops take the pixel layouts,
 * block shapes and cut edges that no row function covers. AverageBlocks maps its run-time shape to
 * one Average instance, which does the whole blocks first and leaves the remainder to
 * AverageOneByOne. The shared state is g_forms, which is written once during loading and only read
 * afterwards.
 */
#include "Kernels/AlphaPlanes.h"

#include "Kernels/AlphaRow.h"
#include "Kernels/Cpu.h"

#include <algorithm>

namespace EffectsFFKernels {

namespace {

// The rows these planes run: SSE2 until the library is loaded (Cpu.h).
struct Forms {
    OneSourceRow extractARGB = ExtractARGBRow_SSE2;
    OneSourceRow extractRGBA = ExtractRGBARow_SSE2;
    OneSourceRow repack422 = Repack422Row_SSE2;
    OneSourceRow repackRGB = RepackRGBRow_SSE2;
    TwoSourceRow repack420 = Repack420Row_SSE2;
    TwoSourceRow repackNV12 = RepackNV12Row_SSE2;
    TwoSourceRow repack440 = Repack440Row_SSE2;
};

// Function addresses are constants, so this holds usable SSE2 rows before any dynamic initialiser
// runs; a call made that early gets the same bytes, only from a narrower row.
Forms g_forms;

[[maybe_unused]] const bool g_formsChosen = [] {
    // The values go in by position, in the order Forms declares its fields. Many share one type,
    // so a swapped pair would still compile and run the wrong row.
    g_forms = {Fastest(ExtractARGBRow_SSE2, ExtractARGBRow_AVX2, ExtractARGBRow_AVX512),
               Fastest(ExtractRGBARow_SSE2, ExtractRGBARow_AVX2, ExtractRGBARow_AVX512),
               Fastest(Repack422Row_SSE2, Repack422Row_AVX2, Repack422Row_AVX512),
               Fastest(RepackRGBRow_SSE2, RepackRGBRow_AVX2, RepackRGBRow_AVX512),
               Fastest(Repack420Row_SSE2, Repack420Row_AVX2, Repack420Row_AVX512),
               Fastest(RepackNV12Row_SSE2, RepackNV12Row_AVX2, RepackNV12Row_AVX512),
               Fastest(Repack440Row_SSE2, Repack440Row_AVX2, Repack440Row_AVX512)};
    return true;
}();

const uint8_t* RowOf(const uint8_t* p, ptrdiff_t lineSize, uint32_t y) {
    // The product is signed, so a negative line size walks backwards: row 2 at -64 is p - 128.
    return p + ptrdiff_t(y) * lineSize;
}
uint8_t* RowOf(uint8_t* p, ptrdiff_t lineSize, uint32_t y) {
    return p + ptrdiff_t(y) * lineSize;
}

// The averages of columns [c0, c1) and rows [r0, r1) of the output, one at
// a time, with the edge rule: the blocks the vector rows do not cover.
template <int CW, int CH, int REPEAT>
void AverageOneByOne(uint8_t* dst, ptrdiff_t dstLineSize, const uint8_t* src, ptrdiff_t srcLineSize,
                     uint32_t width, uint32_t height, uint32_t c0, uint32_t c1, uint32_t r0,
                     uint32_t r1) {
    for (uint32_t r = r0; r < r1; ++r) {
        uint8_t* d = RowOf(dst, dstLineSize, r);
        const uint8_t* s[1 << CH];
        for (uint32_t y = 0; y < (1u << CH); ++y) {
            // Rows past the bottom edge fall back to the last one: with height 5 and CH = 1, r = 2
            // reads row 4 twice.
            s[y] = RowOf(src, srcLineSize, std::min((r << CH) + y, height - 1));
        }
        for (uint32_t i = c0; i < c1; ++i) {
            uint32_t sum = 0;
            for (uint32_t y = 0; y < (1u << CH); ++y) {
                for (uint32_t x = 0; x < (1u << CW); ++x) {
                    // Clamped columns are counted again, so the sum always has 2^(CW + CH) terms
                    // and the shift below divides exactly by that number.
                    sum += s[y][std::min((i << CW) + x, width - 1)];
                }
            }
            for (int k = 0; k < REPEAT; ++k) {
                d[i * REPEAT + uint32_t(k)] = uint8_t(sum >> (CW + CH));
            }
        }
    }
}

// CW and CH are the base-2 logarithms of the block's width and height. The row choice below fits
// just the shapes AverageBlocks instantiates; a new shape could compile and silently pick a row
// with another output layout.
template <int CW, int CH, int REPEAT>
void Average(uint8_t* dst, ptrdiff_t dl, const uint8_t* src, ptrdiff_t sl, uint32_t width,
             uint32_t height) {
    // Rounded up to count cut blocks: width 5 with CW = 1 gives 3 columns, of which 2 are whole.
    const uint32_t cols = (width + (1u << CW) - 1) >> CW;
    const uint32_t rows = (height + (1u << CH) - 1) >> CH;
    // The whole blocks, by the vector rows where there is one.
    uint32_t wholeCols = width >> CW, wholeRows = height >> CH;
    if constexpr (CW == 2) {
        // With both at zero the first call below has no rows and the second covers the entire
        // output.
        wholeCols = wholeRows = 0;  // no vector row: every block one by one
    } else {
        // Only whole blocks go to the row functions, which know nothing of the edge rule and would
        // read past the row's end on a cut block.
        for (uint32_t r = 0; r < wholeRows && wholeCols > 0; ++r) {
            uint8_t* d = RowOf(dst, dl, r);
            const uint8_t* a = RowOf(src, sl, r << CH);
            if constexpr (CH == 1) {
                const uint8_t* b = RowOf(src, sl, (r << 1) + 1);
                const TwoSourceRow row = CW == 0       ? g_forms.repack440
                                         : REPEAT == 2 ? g_forms.repackNV12
                                                       : g_forms.repack420;
                row(d, a, b, wholeCols);
            } else {
                (CW == 1 ? g_forms.repack422 : g_forms.repackRGB)(d, a, wholeCols);
            }
        }
    }
    // The blocks cut by the right edge, then the bottom row of blocks.
    AverageOneByOne<CW, CH, REPEAT>(dst, dl, src, sl, width, height, wholeCols, cols, 0, wholeRows);
    // Starts at column 0 and so includes the corner block, which the call above leaves out by
    // stopping at wholeRows.
    AverageOneByOne<CW, CH, REPEAT>(dst, dl, src, sl, width, height, 0, cols, wholeRows, rows);
}

}  // namespace

void GatherAlpha(uint8_t* dst, ptrdiff_t dstLineSize, const uint8_t* pixels,
                 ptrdiff_t pixelsLineSize, int step, int offset, uint32_t width, uint32_t height) {
    // The row functions exist for 4-byte pixels with alpha in byte 0 or 3; null selects the plain
    // loop.
    const OneSourceRow extract = step != 4     ? nullptr
                                 : offset == 0 ? g_forms.extractARGB
                                 : offset == 3 ? g_forms.extractRGBA
                                               : nullptr;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* __restrict d = RowOf(dst, dstLineSize, y);
        const uint8_t* __restrict p = RowOf(pixels, pixelsLineSize, y);
        if (extract) {
            extract(d, p, width);
        } else {
            for (uint32_t x = 0; x < width; ++x) {
                d[x] = p[ptrdiff_t(x) * step + offset];
            }
        }
    }
}

void NarrowAlphaRow(uint8_t* __restrict dst, const uint16_t* __restrict src, int shift,
                    uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        // The cast keeps the low 8 bits, so the shift must bring the largest sample down to 255:
        // 10-bit samples need 2 (1023 >> 2 = 255), while a stray 1024 would wrap to 0.
        dst[x] = uint8_t(src[x] >> shift);
    }
}

bool AverageBlocks(uint8_t* dst, ptrdiff_t dl, const uint8_t* src, ptrdiff_t sl, uint32_t width,
                   uint32_t height, int cw, int ch, int repeat) {
    // An empty plane succeeds before the shape is looked at, so true here does not mean the shape
    // is supported.
    if (width == 0 || height == 0) {
        return true;
    }
    using Fn = void (*)(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, uint32_t, uint32_t);
    Fn fn = nullptr;
    if (repeat == 3 && cw == 0 && ch == 0)
        fn = Average<0, 0, 3>;
    else if (repeat == 2 && cw == 1 && ch == 1)
        fn = Average<1, 1, 2>;
    else if (repeat == 1 && cw == 1 && ch == 1)
        fn = Average<1, 1, 1>;
    else if (repeat == 1 && cw == 1 && ch == 0)
        fn = Average<1, 0, 1>;
    else if (repeat == 1 && cw == 0 && ch == 1)
        fn = Average<0, 1, 1>;
    else if (repeat == 1 && cw == 2 && ch == 0)
        fn = Average<2, 0, 1>;
    else if (repeat == 1 && cw == 2 && ch == 2)
        fn = Average<2, 2, 1>;
    if (!fn) {
        return false;
    }
    fn(dst, dl, src, sl, width, height);
    return true;
}

}  // namespace EffectsFFKernels
