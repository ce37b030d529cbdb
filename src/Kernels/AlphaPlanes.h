// Whole-plane alpha work for the host's alpha extractors, on the vector rows
// of the alpha kernels (the widest this processor runs, chosen at load as the
// plain names are). Internal to the libraries that link it: nothing here is
// exported. Line sizes may be negative (planes stored bottom-up).
#pragma once

#include <cstddef>
#include <cstdint>

namespace EffectsFFKernels {

// dst[y][x] = pixels[y][x * step + offset]: the alpha bytes of packed
// pixels; 4-byte pixels with alpha first or last take the vector rows.
void GatherAlpha(uint8_t* dst, ptrdiff_t dstLineSize, const uint8_t* pixels,
                 ptrdiff_t pixelsLineSize, int step, int offset, uint32_t width, uint32_t height);

// dst[x] = src[x] >> shift: one row of alpha deeper than 8 bits.
void NarrowAlphaRow(uint8_t* dst, const uint16_t* src, int shift, uint32_t width);

// Row r, column i of dst is the truncated average of the (1 << cw) x
// (1 << ch) block at (i << cw, r << ch) of the width x height plane src,
// written `repeat` times (2: interleaved chroma; 3 with cw = ch = 0: packed
// 24-bit pixels). Blocks cut by the right or bottom edge repeat the edge
// pixels, so dst has ceil(width / 2^cw) averages by ceil(height / 2^ch)
// rows. cw and ch are 0 to 2; other shapes write nothing and return false.
bool AverageBlocks(uint8_t* dst, ptrdiff_t dstLineSize, const uint8_t* src, ptrdiff_t srcLineSize,
                   uint32_t width, uint32_t height, int cw, int ch, int repeat);

}  // namespace EffectsFFKernels
