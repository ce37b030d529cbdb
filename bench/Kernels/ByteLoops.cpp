/*
 * Plain nested loops that blend 8-bit planes and four-byte pixels, scale them by a mask, shrink a
 * mask to chroma size, and move alpha in and out of packed pixels. Each function walks rows, then
 * pixels, and finds its bytes through At, so nothing is carried from one pixel or call to the
 * next. Most of the rounding sits in Mix, Mul and Avg4, which drop the fraction, so a change to
 * one of them shifts the results of each function built on it.
 */
#include "ByteLoops.h"

#include <cstddef>

namespace ByteLoops {

namespace {
// The weights may add up to 256 at most, or the result no longer fits the byte: 255 * 256 >> 8 is
// still 255. The masked blends pass k and 255 - k, which add up to 255, so with k = 0 a
// destination of 200 becomes 200 * 255 >> 8 = 199.
inline uint8_t Mix(int s, int ws, int d, int wd) {
    return uint8_t((s * ws + d * wd) >> 8);
}
// The added one makes a mask of 255 leave d unchanged (256 * d >> 8), while 0 still gives 0, as d
// >> 8 is 0 for a byte.
inline uint8_t Mul(int a, int d) {
    return uint8_t(((a + 1) * d) >> 8);
}
// Widens y before multiplying; a 32-bit product could wrap on a very large plane.
inline size_t At(uint32_t y, uint32_t lineSize) {
    return size_t(y) * lineSize;
}
}  // namespace

void BlendPlane(uint8_t* d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w, uint32_t h,
                uint8_t o) {
    for (uint32_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            uint8_t& v = d[At(y, dl) + x];
            // Opacity 255 gives weights 256 and 0, an exact copy of the source; opacity 0 still
            // leaves the source a weight of 1 against 255.
            v = Mix(s[At(y, sl) + x], o + 1, v, 255 - o);
        }
}

void BlendPlaneAlpha(uint8_t* d, uint32_t dl, const uint8_t* s, uint32_t sl, const uint8_t* a,
                     uint32_t al, uint32_t w, uint32_t h, uint8_t o) {
    for (uint32_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            // Opacity scales the mask and never raises it: 255 at o = 127 gives 255 * 128 >> 8 =
            // 127. So k stays within 0..255 and 255 - k cannot go negative.
            const int k = (a[At(y, al) + x] * (o + 1)) >> 8;
            uint8_t& v = d[At(y, dl) + x];
            v = Mix(s[At(y, sl) + x], k, v, 255 - k);
        }
}

void exBlendPlaneAlpha(uint8_t* d, uint32_t dl, const uint8_t* s1, uint32_t s1l, const uint8_t* s2,
                       uint32_t s2l, const uint8_t* a, uint32_t al, uint32_t w, uint32_t h,
                       uint8_t o) {
    for (uint32_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            const int k = (a[At(y, al) + x] * (o + 1)) >> 8;
            d[At(y, dl) + x] = Mix(s2[At(y, s2l) + x], k, s1[At(y, s1l) + x], 255 - k);
        }
}

void BlendPlaneAlphaAccurate(uint8_t* d, uint32_t dl, const uint8_t* s1, uint32_t s1l,
                             const uint8_t* s2, uint32_t s2l, const uint16_t* wt, uint32_t wl,
                             uint32_t w, uint32_t h) {
    for (uint32_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            const int v1 = s1[At(y, s1l) + x];
            // Weight 0 gives s1 and 256 gives s2 exactly. The difference is signed and the
            // division truncates toward zero, where a shift would round down: from 100 to 99 at
            // weight 128, -128 / 256 is 0 and the result stays 100.
            d[At(y, dl) + x] =
                uint8_t(v1 + int(wt[At(y, wl) + x]) * (s2[At(y, s2l) + x] - v1) / 256);
        }
}

namespace {
// ALPHA is the index of the alpha byte within the pixel. The source's alpha sets the weight for
// the other three bytes; the destination's own alpha is neither read nor written.
template <int ALPHA>
void Blend32(uint8_t* d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w, uint32_t h,
             uint8_t o) {
    for (uint32_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            uint8_t* dp = d + At(y, dl) + 4 * x;
            const uint8_t* sp = s + At(y, sl) + 4 * x;
            const int k = (sp[ALPHA] * (o + 1)) >> 8;
            for (int c = 0; c < 4; ++c)
                if (c != ALPHA)
                    dp[c] = Mix(sp[c], k, dp[c], 255 - k);
        }
}

// One mask byte scales three bytes of a pixel; the byte at index SKIP keeps its value.
template <int SKIP>
void Multiply32(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w, uint32_t h) {
    for (uint32_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                if (c != SKIP) {
                    uint8_t& v = d[At(y, dl) + 4 * x + c];
                    v = Mul(a[At(y, al) + x], v);
                }
}

// Averages the 2x2 block whose top left sample is (2 * i, 2 * y), rounding down. p[al] is the
// sample one row below, so row 2 * y + 1 must exist; callers ensure this by stopping at h / 2.
inline uint8_t Avg4(const uint8_t* a, uint32_t al, uint32_t y, size_t i) {
    const uint8_t* p = a + At(2 * y, al) + 2 * i;
    return uint8_t((p[0] + p[1] + p[al] + p[al + 1]) >> 2);
}
}  // namespace

void BlendRGBA32(uint8_t* d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w, uint32_t h,
                 uint8_t o) {
    Blend32<3>(d, dl, s, sl, w, h, o);
}

void BlendARGB32(uint8_t* d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w, uint32_t h,
                 uint8_t o) {
    Blend32<0>(d, dl, s, sl, w, h, o);
}

void InlpaceMultiply(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w,
                     uint32_t h) {
    for (uint32_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            uint8_t& v = d[At(y, dl) + x];
            v = Mul(a[At(y, al) + x], v);
        }
}

void InlpaceMultiplyChroma(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w,
                           uint32_t h) {
    for (uint32_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            uint8_t& v = d[At(y, dl) + x];
            // Scales the distance from 128, the neutral chroma value: v = 28 under a mask of 127
            // gives 128 * -100 / 256 + 128 = 78. Division, not a shift, lets a mask of 0 reach 128
            // from below as well as from above.
            v = uint8_t((a[At(y, al) + x] + 1) * (v - 128) / 256 + 128);
        }
}

void InlpaceMultiplyRGBX(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w,
                         uint32_t h) {
    Multiply32<3>(d, dl, a, al, w, h);
}

void InlpaceMultiplyXRGB(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w,
                         uint32_t h) {
    Multiply32<0>(d, dl, a, al, w, h);
}

void RepackAlpha_420(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w,
                     uint32_t h) {
    // Halving rounds down, so an odd last row or column of the mask is left out.
    for (uint32_t y = 0; y < h / 2; ++y)
        for (size_t i = 0; i < w / 2; ++i)
            d[At(y, dl) + i] = Avg4(a, al, y, i);
}

void RepackAlpha_422(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w,
                     uint32_t h) {
    for (uint32_t y = 0; y < h; ++y)
        for (size_t i = 0; i < w / 2; ++i) {
            const uint8_t* p = a + At(y, al) + 2 * i;
            d[At(y, dl) + i] = uint8_t((p[0] + p[1]) >> 1);
        }
}

void RepackAlpha_NV12(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w,
                      uint32_t h) {
    for (uint32_t y = 0; y < h / 2; ++y)
        for (size_t i = 0; i < w / 2; ++i) {
            const uint8_t v = Avg4(a, al, y, i);
            // The same average goes to both bytes of the interleaved chroma pair, so one mask row
            // fills 2 * (w / 2) bytes.
            d[At(y, dl) + 2 * i] = v;
            d[At(y, dl) + 2 * i + 1] = v;
        }
}

void RepackAlpha_440(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w,
                     uint32_t h) {
    for (uint32_t y = 0; y < h / 2; ++y)
        for (size_t x = 0; x < w; ++x)
            d[At(y, dl) + x] = uint8_t((a[At(2 * y, al) + x] + a[At(2 * y + 1, al) + x]) >> 1);
}

void RepackAlpha_RGB(uint8_t* d, uint32_t dl, const uint8_t* a, uint32_t al, uint32_t w,
                     uint32_t h) {
    for (uint32_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                d[At(y, dl) + 3 * x + c] = a[At(y, al) + x];
}

void ExtractAlpha_ARGB(uint8_t* d, uint32_t dl, const uint8_t* p, uint32_t pl, uint32_t w,
                       uint32_t h) {
    for (uint32_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x)
            d[At(y, dl) + x] = p[At(y, pl) + 4 * x];
}

void ExtractAlpha_RGBA(uint8_t* d, uint32_t dl, const uint8_t* p, uint32_t pl, uint32_t w,
                       uint32_t h) {
    for (uint32_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x)
            d[At(y, dl) + x] = p[At(y, pl) + 4 * x + 3];
}

void InsertAlpha_ARGB(uint8_t* p, uint32_t pl, const uint8_t* a, uint32_t al, uint32_t w,
                      uint32_t h) {
    // Writes one byte in four; the colour bytes between them stay as they were.
    for (uint32_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x)
            p[At(y, pl) + 4 * x] = a[At(y, al) + x];
}

void InsertAlpha_RGBA(uint8_t* p, uint32_t pl, const uint8_t* a, uint32_t al, uint32_t w,
                      uint32_t h) {
    for (uint32_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x)
            p[At(y, pl) + 4 * x + 3] = a[At(y, al) + x];
}

}  // namespace ByteLoops
