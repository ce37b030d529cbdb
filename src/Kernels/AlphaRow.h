// Row functions of the alpha kernels: the portable and SSE2 rows in
// AlphaRow.cpp, the AVX2 rows in AlphaRowAVX2.cpp and the AVX-512 rows in
// AlphaRowAVX512.cpp (call them only on a processor with those
// instructions); Alpha.cpp walks the planes. Every row of a kernel writes the
// same bytes. Counts are those of the walker: bytes for the plane
// multiplications, pixels for the packed kernels and RepackAlpha_RGB, output
// elements (averages) for the repacking. Destination and sources never
// overlap except for the destination the multiplications and insertions read
// and write in place. Not exported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace EffectsFFKernels {

// One source row: d, the source, the count.
using OneSourceRow = void (*)(uint8_t*, const uint8_t*, size_t);
// Two source rows (the 2-row averages): d, upper row, lower row, the count.
using TwoSourceRow = void (*)(uint8_t*, const uint8_t*, const uint8_t*, size_t);

#define EFFECTSFF_ALPHA_ROWS(NAME, ...) \
    void NAME##_CPP(__VA_ARGS__);       \
    void NAME##_SSE2(__VA_ARGS__);      \
    void NAME##_AVX2(__VA_ARGS__);      \
    void NAME##_AVX512(__VA_ARGS__)

// d = ((a + 1) * d) >> 8, in place
EFFECTSFF_ALPHA_ROWS(MultiplyRow, uint8_t* d, const uint8_t* a, size_t bytes);
// d = ((a + 1) * (d - 128)) / 256 (toward zero) + 128, in place
EFFECTSFF_ALPHA_ROWS(MultiplyChromaRow, uint8_t* d, const uint8_t* a, size_t bytes);
// bytes 0..2 (RGBX) or 1..3 (XRGB) of each 4-byte pixel as MultiplyRow, in place
EFFECTSFF_ALPHA_ROWS(MultiplyRGBXRow, uint8_t* d, const uint8_t* a, size_t pixels);
EFFECTSFF_ALPHA_ROWS(MultiplyXRGBRow, uint8_t* d, const uint8_t* a, size_t pixels);
// d[i] = truncated average of the 2x2 block at 2i (420), the same written to
// d[2i] and d[2i + 1] (NV12), the 1x2 pair at i of both rows (440)
EFFECTSFF_ALPHA_ROWS(Repack420Row, uint8_t* d, const uint8_t* a, const uint8_t* b, size_t count);
EFFECTSFF_ALPHA_ROWS(RepackNV12Row, uint8_t* d, const uint8_t* a, const uint8_t* b, size_t count);
EFFECTSFF_ALPHA_ROWS(Repack440Row, uint8_t* d, const uint8_t* a, const uint8_t* b, size_t count);
// d[i] = truncated average of a[2i], a[2i + 1]
EFFECTSFF_ALPHA_ROWS(Repack422Row, uint8_t* d, const uint8_t* a, size_t count);
// d[3x..3x + 2] = a[x]
EFFECTSFF_ALPHA_ROWS(RepackRGBRow, uint8_t* d, const uint8_t* a, size_t pixels);
// d[x] = byte 0 (ARGB) or 3 (RGBA) of pixel x of p
EFFECTSFF_ALPHA_ROWS(ExtractARGBRow, uint8_t* d, const uint8_t* p, size_t pixels);
EFFECTSFF_ALPHA_ROWS(ExtractRGBARow, uint8_t* d, const uint8_t* p, size_t pixels);
// byte 0 (ARGB) or 3 (RGBA) of pixel x of p = a[x], in place
EFFECTSFF_ALPHA_ROWS(InsertARGBRow, uint8_t* p, const uint8_t* a, size_t pixels);
EFFECTSFF_ALPHA_ROWS(InsertRGBARow, uint8_t* p, const uint8_t* a, size_t pixels);

#undef EFFECTSFF_ALPHA_ROWS

}  // namespace EffectsFFKernels
