// Row functions of the blending kernels: the portable and SSE2 rows in
// BlendRow.cpp, the AVX2 rows in BlendRowAVX2.cpp and the AVX-512 rows in
// BlendRowAVX512.cpp (call them only on a processor with those instructions);
// Blend.cpp walks the rows. All vector rows of a blend
// write the same bytes. Widths count the destination's bytes (pixels for the
// 32-bit rows). Not exported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace EffectsFFKernels {

struct Weight16;

// dst = (src * (opacity + 1) + dst * (255 - opacity)) >> 8
void BlendPlaneRow_CPP(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity);
void BlendPlaneRow_SSE2(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity);
void BlendPlaneRow_AVX2(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity);
void BlendPlaneRow_AVX512(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity);

// a = (alpha * (opacity + 1)) >> 8; dst = (src2 * a + src1 * (255 - a)) >> 8.
// dst may be src1 or src2.
void BlendAlphaRow_CPP(uint8_t* dst, const uint8_t* src1, const uint8_t* src2, const uint8_t* alpha,
                       size_t width, uint32_t opacity);
void BlendAlphaRow_SSE2(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                        const uint8_t* alpha, size_t width, uint32_t opacity);
void BlendAlphaRow_AVX2(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                        const uint8_t* alpha, size_t width, uint32_t opacity);
void BlendAlphaRow_AVX512(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                          const uint8_t* alpha, size_t width, uint32_t opacity);

// The portable row truncates the weighted difference toward zero; the vector
// rows floor the weighted sum and clamp.
void BlendAccurateRow_CPP(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                          const uint16_t* weights, size_t width);
void BlendAccurateRow_SSE2(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                           const Weight16* weights, size_t width);
void BlendAccurateRow_AVX2(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                           const Weight16* weights, size_t width);
void BlendAccurateRow_AVX512(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                             const Weight16* weights, size_t width);

// width in 4-byte pixels; the alpha byte of dst keeps its value.
void BlendRGBA32Row_CPP(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity);
void BlendRGBA32Row_SSE2(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity);
void BlendRGBA32Row_AVX2(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity);
void BlendRGBA32Row_AVX512(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity);
void BlendARGB32Row_CPP(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity);
void BlendARGB32Row_SSE2(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity);
void BlendARGB32Row_AVX2(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity);
void BlendARGB32Row_AVX512(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity);

}  // namespace EffectsFFKernels
