/*
 * Pixel kernels exported by libEffectsFF: plane and packed 32-bit blending,
 * alpha premultiplication, alpha repacking, extraction and insertion.
 *
 * Linkage: C++ free functions with default visibility, exported by
 * libEffectsFF under their mangled names. C linkage was rejected because
 * libyuv exports a C function named BlendPlane with other arguments: in a
 * process loading both, one would silently bind to the other. The mangled
 * names carry the argument types, so the two coexist. No function allocates,
 * throws or keeps state.
 *
 * Forms: each blend comes as NAME_CPP (portable), NAME_SSE2 (SSE2 intrinsics),
 * NAME_AVX2 (AVX2 intrinsics; call it only on a processor with AVX2),
 * NAME_AVX512 (AVX-512 F and BW; call it only on a processor with both) and
 * NAME, which takes the widest form the processor has (every x86-64 CPU has
 * SSE2), chosen once when the library is loaded. The SSE2, AVX2 and AVX-512
 * forms and NAME write the same bytes; only their speed differs. (The AVX-512 blend
 * forms run the AVX2 rows on planes that outgrow the last-level cache, where
 * 512-bit rows measured slower.) The
 * alpha kernels come the same way, as NAME_CPP, NAME_SSE2, NAME_AVX2,
 * NAME_AVX512 and NAME, all with identical results (InsertAlpha_ARGB's
 * portable twin is InsertAlpha_CPP; RepackAlpha_RGB_AVX512 runs the AVX2
 * row, stores setting its pace).
 *
 * Planes: a byte pointer plus a line size in bytes; row r of a plane starts at
 * pointer + r * line size. Every form steps rows by the full line size, so any
 * line size >= the row's width in bytes is accepted and all forms write the
 * same bytes for it (the one exception is BlendPlaneAlphaAccurate, below).
 * No form reads or writes past the width of a row, so tightly allocated
 * buffers are safe. Width and height are in pixels; 0 does nothing.
 * Line sizes are unsigned: planes stored bottom-up (FFmpeg's negative line
 * sizes, as a vertical flip gives them) must be made top-down before they
 * are passed here; the host frame's writable access does that.
 *
 * Blending: products are truncated by >> 8. The destination may be the same
 * plane as any source (exact overlap), never a partial overlap.
 *   BlendPlane             d = (s * (o + 1) + d * (255 - o)) >> 8
 *   BlendPlaneAlpha        a = (alpha * (o + 1)) >> 8; d = (s * a + d * (255 - a)) >> 8
 *   exBlendPlaneAlpha      as BlendPlaneAlpha, s2 over s1, into d
 *   BlendRGBA32            per pixel a = (s[3] * (o + 1)) >> 8, bytes 0..2 blended,
 *                          d[3] keeps its value
 *   BlendARGB32            a = (s[0] * (o + 1)) >> 8, bytes 1..3 blended, d[0] kept
 *   BlendPlaneAlphaAccurate  weights w in 0 (all s1) .. 256 (all s2):
 *     _CPP:        d = s1 + (w * (s2 - s1)) / 256, quotient rounded toward zero;
 *                  the weights' line size counts 16-bit elements.
 *     _SSE2, _AVX2, plain: d = (s1 * (256 - w) + s2 * w) >> 8 (floor), clamped to 0..255;
 *                  the weights' line size counts bytes.
 *     The forms agree when s2 >= s1 and may differ by 1 where s2 < s1.
 *
 * Alpha kernels: argument order destination, its line size, source, its line
 * size, width, height. Destination and source must not overlap.
 *   InlpaceMultiply        d = ((a + 1) * d) >> 8, width counts bytes of d
 *   InlpaceMultiplyChroma  d = ((a + 1) * (d - 128)) / 256 + 128, rounded toward zero
 *   InlpaceMultiplyRGBX    4-byte pixels, bytes 0..2 premultiplied, byte 3 untouched
 *   InlpaceMultiplyXRGB    4-byte pixels, bytes 1..3 premultiplied, byte 0 untouched
 *   RepackAlpha_420        height / 2 rows of width / 2 truncated 2x2 averages
 *   RepackAlpha_422        height rows of width / 2 truncated 1x2 averages
 *   RepackAlpha_NV12       as 420, each average written twice (interleaved UV layout)
 *   RepackAlpha_440        height / 2 rows of width truncated 2x1 averages
 *   RepackAlpha_RGB        each alpha byte written three times
 *   ExtractAlpha_ARGB/RGBA alpha plane = byte 0 / byte 3 of each source pixel
 *   InsertAlpha_ARGB/RGBA  byte 0 / byte 3 of each destination pixel = alpha,
 *                          the other bytes untouched
 */
#ifndef EFFECTSFF_KERNELS_H
#define EFFECTSFF_KERNELS_H

#include <cstdint>

#if defined(__GNUC__)
#define EFFECTSFF_KERNEL_API __attribute__((visibility("default")))
#else
#define EFFECTSFF_KERNEL_API
#endif

/* Blending. */

EFFECTSFF_KERNEL_API void BlendPlane_CPP(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                         uint32_t srcLineSize, uint32_t width, uint32_t height,
                                         uint8_t opacity);
EFFECTSFF_KERNEL_API void BlendPlane_SSE2(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                          uint32_t srcLineSize, uint32_t width, uint32_t height,
                                          uint8_t opacity);
EFFECTSFF_KERNEL_API void BlendPlane_AVX2(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                          uint32_t srcLineSize, uint32_t width, uint32_t height,
                                          uint8_t opacity);
EFFECTSFF_KERNEL_API void BlendPlane_AVX512(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                            uint32_t srcLineSize, uint32_t width, uint32_t height,
                                            uint8_t opacity);
EFFECTSFF_KERNEL_API void BlendPlane(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                     uint32_t srcLineSize, uint32_t width, uint32_t height,
                                     uint8_t opacity);

EFFECTSFF_KERNEL_API void BlendPlaneAlpha_CPP(uint8_t* dst, uint32_t dstLineSize,
                                              const uint8_t* src, uint32_t srcLineSize,
                                              const uint8_t* alpha, uint32_t alphaLineSize,
                                              uint32_t width, uint32_t height, uint8_t opacity);
EFFECTSFF_KERNEL_API void BlendPlaneAlpha_SSE2(uint8_t* dst, uint32_t dstLineSize,
                                               const uint8_t* src, uint32_t srcLineSize,
                                               const uint8_t* alpha, uint32_t alphaLineSize,
                                               uint32_t width, uint32_t height, uint8_t opacity);
EFFECTSFF_KERNEL_API void BlendPlaneAlpha_AVX2(uint8_t* dst, uint32_t dstLineSize,
                                               const uint8_t* src, uint32_t srcLineSize,
                                               const uint8_t* alpha, uint32_t alphaLineSize,
                                               uint32_t width, uint32_t height, uint8_t opacity);
EFFECTSFF_KERNEL_API void BlendPlaneAlpha_AVX512(uint8_t* dst, uint32_t dstLineSize,
                                                 const uint8_t* src, uint32_t srcLineSize,
                                                 const uint8_t* alpha, uint32_t alphaLineSize,
                                                 uint32_t width, uint32_t height, uint8_t opacity);
EFFECTSFF_KERNEL_API void BlendPlaneAlpha(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                          uint32_t srcLineSize, const uint8_t* alpha,
                                          uint32_t alphaLineSize, uint32_t width, uint32_t height,
                                          uint8_t opacity);

EFFECTSFF_KERNEL_API void exBlendPlaneAlpha_CPP(uint8_t* dst, uint32_t dstLineSize,
                                                const uint8_t* src1, uint32_t src1LineSize,
                                                const uint8_t* src2, uint32_t src2LineSize,
                                                const uint8_t* alpha, uint32_t alphaLineSize,
                                                uint32_t width, uint32_t height, uint8_t opacity);
EFFECTSFF_KERNEL_API void exBlendPlaneAlpha_SSE2(uint8_t* dst, uint32_t dstLineSize,
                                                 const uint8_t* src1, uint32_t src1LineSize,
                                                 const uint8_t* src2, uint32_t src2LineSize,
                                                 const uint8_t* alpha, uint32_t alphaLineSize,
                                                 uint32_t width, uint32_t height, uint8_t opacity);
EFFECTSFF_KERNEL_API void exBlendPlaneAlpha_AVX2(uint8_t* dst, uint32_t dstLineSize,
                                                 const uint8_t* src1, uint32_t src1LineSize,
                                                 const uint8_t* src2, uint32_t src2LineSize,
                                                 const uint8_t* alpha, uint32_t alphaLineSize,
                                                 uint32_t width, uint32_t height, uint8_t opacity);
EFFECTSFF_KERNEL_API void exBlendPlaneAlpha_AVX512(uint8_t* dst, uint32_t dstLineSize,
                                                   const uint8_t* src1, uint32_t src1LineSize,
                                                   const uint8_t* src2, uint32_t src2LineSize,
                                                   const uint8_t* alpha, uint32_t alphaLineSize,
                                                   uint32_t width, uint32_t height,
                                                   uint8_t opacity);
EFFECTSFF_KERNEL_API void exBlendPlaneAlpha(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src1,
                                            uint32_t src1LineSize, const uint8_t* src2,
                                            uint32_t src2LineSize, const uint8_t* alpha,
                                            uint32_t alphaLineSize, uint32_t width, uint32_t height,
                                            uint8_t opacity);

/* weightsLineSize counts 16-bit elements in the _CPP form, bytes in the others. */
EFFECTSFF_KERNEL_API void BlendPlaneAlphaAccurate_CPP(uint8_t* dst, uint32_t dstLineSize,
                                                      const uint8_t* src1, uint32_t src1LineSize,
                                                      const uint8_t* src2, uint32_t src2LineSize,
                                                      const uint16_t* weights,
                                                      uint32_t weightsLineSize, uint32_t width,
                                                      uint32_t height);
EFFECTSFF_KERNEL_API void BlendPlaneAlphaAccurate_SSE2(uint8_t* dst, uint32_t dstLineSize,
                                                       const uint8_t* src1, uint32_t src1LineSize,
                                                       const uint8_t* src2, uint32_t src2LineSize,
                                                       const uint16_t* weights,
                                                       uint32_t weightsLineSize, uint32_t width,
                                                       uint32_t height);
EFFECTSFF_KERNEL_API void BlendPlaneAlphaAccurate_AVX2(uint8_t* dst, uint32_t dstLineSize,
                                                       const uint8_t* src1, uint32_t src1LineSize,
                                                       const uint8_t* src2, uint32_t src2LineSize,
                                                       const uint16_t* weights,
                                                       uint32_t weightsLineSize, uint32_t width,
                                                       uint32_t height);
EFFECTSFF_KERNEL_API void BlendPlaneAlphaAccurate_AVX512(uint8_t* dst, uint32_t dstLineSize,
                                                         const uint8_t* src1, uint32_t src1LineSize,
                                                         const uint8_t* src2, uint32_t src2LineSize,
                                                         const uint16_t* weights,
                                                         uint32_t weightsLineSize, uint32_t width,
                                                         uint32_t height);
EFFECTSFF_KERNEL_API void BlendPlaneAlphaAccurate(uint8_t* dst, uint32_t dstLineSize,
                                                  const uint8_t* src1, uint32_t src1LineSize,
                                                  const uint8_t* src2, uint32_t src2LineSize,
                                                  const uint16_t* weights, uint32_t weightsLineSize,
                                                  uint32_t width, uint32_t height);

EFFECTSFF_KERNEL_API void BlendRGBA32_CPP(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                          uint32_t srcLineSize, uint32_t width, uint32_t height,
                                          uint8_t opacity);
EFFECTSFF_KERNEL_API void BlendRGBA32_SSE2(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                           uint32_t srcLineSize, uint32_t width, uint32_t height,
                                           uint8_t opacity);
EFFECTSFF_KERNEL_API void BlendRGBA32_AVX2(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                           uint32_t srcLineSize, uint32_t width, uint32_t height,
                                           uint8_t opacity);
EFFECTSFF_KERNEL_API void BlendRGBA32_AVX512(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                             uint32_t srcLineSize, uint32_t width, uint32_t height,
                                             uint8_t opacity);
EFFECTSFF_KERNEL_API void BlendRGBA32(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                      uint32_t srcLineSize, uint32_t width, uint32_t height,
                                      uint8_t opacity);

EFFECTSFF_KERNEL_API void BlendARGB32_CPP(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                          uint32_t srcLineSize, uint32_t width, uint32_t height,
                                          uint8_t opacity);
EFFECTSFF_KERNEL_API void BlendARGB32_SSE2(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                           uint32_t srcLineSize, uint32_t width, uint32_t height,
                                           uint8_t opacity);
EFFECTSFF_KERNEL_API void BlendARGB32_AVX2(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                           uint32_t srcLineSize, uint32_t width, uint32_t height,
                                           uint8_t opacity);
EFFECTSFF_KERNEL_API void BlendARGB32_AVX512(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                             uint32_t srcLineSize, uint32_t width, uint32_t height,
                                             uint8_t opacity);
EFFECTSFF_KERNEL_API void BlendARGB32(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                      uint32_t srcLineSize, uint32_t width, uint32_t height,
                                      uint8_t opacity);

/* Premultiplication, repacking, extraction and insertion. */

EFFECTSFF_KERNEL_API void InlpaceMultiply(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                          uint32_t srcLineSize, uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InlpaceMultiply_CPP(uint8_t* dst, uint32_t dstLineSize,
                                              const uint8_t* src, uint32_t srcLineSize,
                                              uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InlpaceMultiplyChroma(uint8_t* dst, uint32_t dstLineSize,
                                                const uint8_t* src, uint32_t srcLineSize,
                                                uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InlpaceMultiplyChroma_CPP(uint8_t* dst, uint32_t dstLineSize,
                                                    const uint8_t* src, uint32_t srcLineSize,
                                                    uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InlpaceMultiplyRGBX(uint8_t* dst, uint32_t dstLineSize,
                                              const uint8_t* src, uint32_t srcLineSize,
                                              uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InlpaceMultiplyRGBX_CPP(uint8_t* dst, uint32_t dstLineSize,
                                                  const uint8_t* src, uint32_t srcLineSize,
                                                  uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InlpaceMultiplyXRGB(uint8_t* dst, uint32_t dstLineSize,
                                              const uint8_t* src, uint32_t srcLineSize,
                                              uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InlpaceMultiplyXRGB_CPP(uint8_t* dst, uint32_t dstLineSize,
                                                  const uint8_t* src, uint32_t srcLineSize,
                                                  uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_420(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                          uint32_t srcLineSize, uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_420_CPP(uint8_t* dst, uint32_t dstLineSize,
                                              const uint8_t* src, uint32_t srcLineSize,
                                              uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_422(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                          uint32_t srcLineSize, uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_422_CPP(uint8_t* dst, uint32_t dstLineSize,
                                              const uint8_t* src, uint32_t srcLineSize,
                                              uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_NV12(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                           uint32_t srcLineSize, uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_NV12_CPP(uint8_t* dst, uint32_t dstLineSize,
                                               const uint8_t* src, uint32_t srcLineSize,
                                               uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_440(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                          uint32_t srcLineSize, uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_440_CPP(uint8_t* dst, uint32_t dstLineSize,
                                              const uint8_t* src, uint32_t srcLineSize,
                                              uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_RGB(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                          uint32_t srcLineSize, uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_RGB_CPP(uint8_t* dst, uint32_t dstLineSize,
                                              const uint8_t* src, uint32_t srcLineSize,
                                              uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void ExtractAlpha_ARGB(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                            uint32_t srcLineSize, uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void ExtractAlpha_ARGB_CPP(uint8_t* dst, uint32_t dstLineSize,
                                                const uint8_t* src, uint32_t srcLineSize,
                                                uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void ExtractAlpha_RGBA(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                            uint32_t srcLineSize, uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void ExtractAlpha_RGBA_CPP(uint8_t* dst, uint32_t dstLineSize,
                                                const uint8_t* src, uint32_t srcLineSize,
                                                uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InsertAlpha_ARGB(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                           uint32_t srcLineSize, uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InsertAlpha_CPP(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                          uint32_t srcLineSize, uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InsertAlpha_RGBA(uint8_t* dst, uint32_t dstLineSize, const uint8_t* src,
                                           uint32_t srcLineSize, uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InsertAlpha_RGBA_CPP(uint8_t* dst, uint32_t dstLineSize,
                                               const uint8_t* src, uint32_t srcLineSize,
                                               uint32_t width, uint32_t height);

/* The vector forms of the alpha kernels (call _AVX2 and _AVX512 only on a
 * processor with those instructions). */

EFFECTSFF_KERNEL_API void InlpaceMultiply_SSE2(uint8_t* dst, uint32_t dstLineSize,
                                               const uint8_t* src, uint32_t srcLineSize,
                                               uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InlpaceMultiply_AVX2(uint8_t* dst, uint32_t dstLineSize,
                                               const uint8_t* src, uint32_t srcLineSize,
                                               uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InlpaceMultiply_AVX512(uint8_t* dst, uint32_t dstLineSize,
                                                 const uint8_t* src, uint32_t srcLineSize,
                                                 uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InlpaceMultiplyChroma_SSE2(uint8_t* dst, uint32_t dstLineSize,
                                                     const uint8_t* src, uint32_t srcLineSize,
                                                     uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InlpaceMultiplyChroma_AVX2(uint8_t* dst, uint32_t dstLineSize,
                                                     const uint8_t* src, uint32_t srcLineSize,
                                                     uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InlpaceMultiplyChroma_AVX512(uint8_t* dst, uint32_t dstLineSize,
                                                       const uint8_t* src, uint32_t srcLineSize,
                                                       uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InlpaceMultiplyRGBX_SSE2(uint8_t* dst, uint32_t dstLineSize,
                                                   const uint8_t* src, uint32_t srcLineSize,
                                                   uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InlpaceMultiplyRGBX_AVX2(uint8_t* dst, uint32_t dstLineSize,
                                                   const uint8_t* src, uint32_t srcLineSize,
                                                   uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InlpaceMultiplyRGBX_AVX512(uint8_t* dst, uint32_t dstLineSize,
                                                     const uint8_t* src, uint32_t srcLineSize,
                                                     uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InlpaceMultiplyXRGB_SSE2(uint8_t* dst, uint32_t dstLineSize,
                                                   const uint8_t* src, uint32_t srcLineSize,
                                                   uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InlpaceMultiplyXRGB_AVX2(uint8_t* dst, uint32_t dstLineSize,
                                                   const uint8_t* src, uint32_t srcLineSize,
                                                   uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InlpaceMultiplyXRGB_AVX512(uint8_t* dst, uint32_t dstLineSize,
                                                     const uint8_t* src, uint32_t srcLineSize,
                                                     uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_420_SSE2(uint8_t* dst, uint32_t dstLineSize,
                                               const uint8_t* src, uint32_t srcLineSize,
                                               uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_420_AVX2(uint8_t* dst, uint32_t dstLineSize,
                                               const uint8_t* src, uint32_t srcLineSize,
                                               uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_420_AVX512(uint8_t* dst, uint32_t dstLineSize,
                                                 const uint8_t* src, uint32_t srcLineSize,
                                                 uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_422_SSE2(uint8_t* dst, uint32_t dstLineSize,
                                               const uint8_t* src, uint32_t srcLineSize,
                                               uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_422_AVX2(uint8_t* dst, uint32_t dstLineSize,
                                               const uint8_t* src, uint32_t srcLineSize,
                                               uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_422_AVX512(uint8_t* dst, uint32_t dstLineSize,
                                                 const uint8_t* src, uint32_t srcLineSize,
                                                 uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_NV12_SSE2(uint8_t* dst, uint32_t dstLineSize,
                                                const uint8_t* src, uint32_t srcLineSize,
                                                uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_NV12_AVX2(uint8_t* dst, uint32_t dstLineSize,
                                                const uint8_t* src, uint32_t srcLineSize,
                                                uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_NV12_AVX512(uint8_t* dst, uint32_t dstLineSize,
                                                  const uint8_t* src, uint32_t srcLineSize,
                                                  uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_440_SSE2(uint8_t* dst, uint32_t dstLineSize,
                                               const uint8_t* src, uint32_t srcLineSize,
                                               uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_440_AVX2(uint8_t* dst, uint32_t dstLineSize,
                                               const uint8_t* src, uint32_t srcLineSize,
                                               uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_440_AVX512(uint8_t* dst, uint32_t dstLineSize,
                                                 const uint8_t* src, uint32_t srcLineSize,
                                                 uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_RGB_SSE2(uint8_t* dst, uint32_t dstLineSize,
                                               const uint8_t* src, uint32_t srcLineSize,
                                               uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_RGB_AVX2(uint8_t* dst, uint32_t dstLineSize,
                                               const uint8_t* src, uint32_t srcLineSize,
                                               uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void RepackAlpha_RGB_AVX512(uint8_t* dst, uint32_t dstLineSize,
                                                 const uint8_t* src, uint32_t srcLineSize,
                                                 uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void ExtractAlpha_ARGB_SSE2(uint8_t* dst, uint32_t dstLineSize,
                                                 const uint8_t* src, uint32_t srcLineSize,
                                                 uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void ExtractAlpha_ARGB_AVX2(uint8_t* dst, uint32_t dstLineSize,
                                                 const uint8_t* src, uint32_t srcLineSize,
                                                 uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void ExtractAlpha_ARGB_AVX512(uint8_t* dst, uint32_t dstLineSize,
                                                   const uint8_t* src, uint32_t srcLineSize,
                                                   uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void ExtractAlpha_RGBA_SSE2(uint8_t* dst, uint32_t dstLineSize,
                                                 const uint8_t* src, uint32_t srcLineSize,
                                                 uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void ExtractAlpha_RGBA_AVX2(uint8_t* dst, uint32_t dstLineSize,
                                                 const uint8_t* src, uint32_t srcLineSize,
                                                 uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void ExtractAlpha_RGBA_AVX512(uint8_t* dst, uint32_t dstLineSize,
                                                   const uint8_t* src, uint32_t srcLineSize,
                                                   uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InsertAlpha_ARGB_SSE2(uint8_t* dst, uint32_t dstLineSize,
                                                const uint8_t* src, uint32_t srcLineSize,
                                                uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InsertAlpha_ARGB_AVX2(uint8_t* dst, uint32_t dstLineSize,
                                                const uint8_t* src, uint32_t srcLineSize,
                                                uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InsertAlpha_ARGB_AVX512(uint8_t* dst, uint32_t dstLineSize,
                                                  const uint8_t* src, uint32_t srcLineSize,
                                                  uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InsertAlpha_RGBA_SSE2(uint8_t* dst, uint32_t dstLineSize,
                                                const uint8_t* src, uint32_t srcLineSize,
                                                uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InsertAlpha_RGBA_AVX2(uint8_t* dst, uint32_t dstLineSize,
                                                const uint8_t* src, uint32_t srcLineSize,
                                                uint32_t width, uint32_t height);
EFFECTSFF_KERNEL_API void InsertAlpha_RGBA_AVX512(uint8_t* dst, uint32_t dstLineSize,
                                                  const uint8_t* src, uint32_t srcLineSize,
                                                  uint32_t width, uint32_t height);

/* Picture deinterlacing (libavcodec's avpicture_deinterlace, which FFmpeg no
 * longer has). pixelFormat is an FFmpeg AVPixelFormat: YUV420P, YUVJ420P,
 * YUV422P, YUVJ422P, YUV444P, YUV411P or GRAY8; width and height are positive
 * multiples of 4. Anything else returns -1 and writes nothing; success is 0.
 * Each plane is taken at its own size. Even rows are copied; odd row y becomes
 *   clip((-r[y-2] + 4 r[y-1] + 2 r[y] + 4 r[y+1] - r[y+2] + 4) >> 3)
 * with row indices clamped into the plane. Only the first width bytes of a
 * plane's rows are read and written. dst may be src (the same plane pointers
 * and line sizes: in place, the same bytes as out of place); any other overlap
 * is undefined. NAME takes the widest form the processor has (AVX-512, AVX2
 * or SSE2), chosen once when the library is loaded, as the blends do;
 * NAME_AVX2 and NAME_AVX512 return -1 on a processor without those
 * instructions. All forms give the same bytes. */

EFFECTSFF_KERNEL_API int DeinterlacePicture_CPP(uint8_t* const dst[4], const int dstLineSize[4],
                                                const uint8_t* const src[4],
                                                const int srcLineSize[4], int pixelFormat,
                                                int width, int height);
EFFECTSFF_KERNEL_API int DeinterlacePicture_SSE2(uint8_t* const dst[4], const int dstLineSize[4],
                                                 const uint8_t* const src[4],
                                                 const int srcLineSize[4], int pixelFormat,
                                                 int width, int height);
EFFECTSFF_KERNEL_API int DeinterlacePicture_AVX2(uint8_t* const dst[4], const int dstLineSize[4],
                                                 const uint8_t* const src[4],
                                                 const int srcLineSize[4], int pixelFormat,
                                                 int width, int height);
EFFECTSFF_KERNEL_API int DeinterlacePicture_AVX512(uint8_t* const dst[4], const int dstLineSize[4],
                                                   const uint8_t* const src[4],
                                                   const int srcLineSize[4], int pixelFormat,
                                                   int width, int height);
EFFECTSFF_KERNEL_API int DeinterlacePicture(uint8_t* const dst[4], const int dstLineSize[4],
                                            const uint8_t* const src[4], const int srcLineSize[4],
                                            int pixelFormat, int width, int height);

#endif /* EFFECTSFF_KERNELS_H */
