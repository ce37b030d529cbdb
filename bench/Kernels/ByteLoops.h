// Byte-at-a-time baselines for the portable kernels: the same arithmetic,
// compiled at -O2 with the vectoriser off (see CMakeLists.txt), so they show
// what the portable forms gain from being vectorisable.
#pragma once

#include <cstdint>

namespace ByteLoops {

// Here and below, each plane pointer is followed by its line size, the distance between row
// starts. Line sizes are unsigned, so rows run forward in memory. A zero w or h writes nothing.
void BlendPlane(uint8_t* d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w, uint32_t h,
                uint8_t o);
// The mask a has one byte per pixel and is multiplied by the opacity o; d is both background and
// result.
void BlendPlaneAlpha(uint8_t* d, uint32_t dl, const uint8_t* s, uint32_t sl, const uint8_t* a,
                     uint32_t al, uint32_t w, uint32_t h, uint8_t o);
// Like BlendPlaneAlpha, but the background comes from s1 and s2 is laid over it, with the result
// going to d.
void exBlendPlaneAlpha(uint8_t* d, uint32_t dl, const uint8_t* s1, uint32_t s1l, const uint8_t* s2,
                       uint32_t s2l, const uint8_t* a, uint32_t al, uint32_t w, uint32_t h,
                       uint8_t o);
// wt holds weights from 0 to 256, and wl counts uint16_t elements, not bytes. A weight above 256
// would overshoot s2 and could wrap the byte.
void BlendPlaneAlphaAccurate(uint8_t* d, uint32_t dl, const uint8_t* s1, uint32_t s1l,
                             const uint8_t* s2, uint32_t s2l, const uint16_t* wt, uint32_t wl,
                             uint32_t w, uint32_t h);
// w counts pixels of four bytes, line sizes count bytes, and the source is not premultiplied: its
// colour is weighted by its own alpha here.
void BlendRGBA32(uint8_t* d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w, uint32_t h,
                 uint8_t o);
void BlendARGB32(uint8_t* d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w, uint32_t h,
                 uint8_t o);

// Same argument order as the alpha kernels.
void InlpaceMultiply(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w,
                     uint32_t h);
void InlpaceMultiplyChroma(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w,
                           uint32_t h);
void InlpaceMultiplyRGBX(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w,
                         uint32_t h);
void InlpaceMultiplyXRGB(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w,
                         uint32_t h);
// For the RepackAlpha functions w and h are the size of the mask a, not of the smaller plane
// written.
void RepackAlpha_420(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w,
                     uint32_t h);
void RepackAlpha_422(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w,
                     uint32_t h);
void RepackAlpha_NV12(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w,
                      uint32_t h);
void RepackAlpha_440(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w,
                     uint32_t h);
// d takes three bytes per pixel, so dl must be at least 3 * w.
void RepackAlpha_RGB(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w,
                     uint32_t h);
void ExtractAlpha_ARGB(uint8_t* d, uint32_t dl, const uint8_t* p, uint32_t pl, uint32_t w,
                       uint32_t h);
void ExtractAlpha_RGBA(uint8_t* d, uint32_t dl, const uint8_t* p, uint32_t pl, uint32_t w,
                       uint32_t h);
// Here the packed pixels p are the destination and a the source, the reverse of ExtractAlpha.
void InsertAlpha_ARGB(uint8_t* p, uint32_t pl, const uint8_t* a, uint32_t al, uint32_t w,
                      uint32_t h);
void InsertAlpha_RGBA(uint8_t* p, uint32_t pl, const uint8_t* a, uint32_t al, uint32_t w,
                      uint32_t h);

}  // namespace ByteLoops
