#include "Kernels/EffectsFFKernels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <emmintrin.h>
#include <immintrin.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

// The odd-row filter of the picture deinterlacer, per byte:
//   clip((-m2 + 4 m1 + 2 c + 4 p1 - p2 + 4) >> 3)
// In 16-bit lanes the sum spans -506..2554, so it never overflows and the
// unsigned-saturating pack does the clip.

namespace {

#define ALWAYS_INLINE inline __attribute__((always_inline))
#define AVX2 __attribute__((target("avx2")))

// Writes the filtered odd row into `odd` and, unless `even` is null, copies
// m1 (the even row above it, which the filter loads anyway) into `even`.
using RowFn = void (*)(uint8_t* even, uint8_t* odd, const uint8_t* m2, const uint8_t* m1,
                       const uint8_t* c, const uint8_t* p1, const uint8_t* p2, size_t width);

ALWAYS_INLINE uint8_t FilterByte(int m2, int m1, int c, int p1, int p2) {
    const int sum = (-m2 + 4 * m1 + 2 * c + 4 * p1 - p2 + 4) >> 3;
    return uint8_t(sum < 0 ? 0 : sum > 255 ? 255 : sum);
}

void FilterRowCpp(uint8_t* even, uint8_t* odd, const uint8_t* m2, const uint8_t* m1,
                  const uint8_t* c, const uint8_t* p1, const uint8_t* p2, size_t width) {
    if (even) {
        std::memcpy(even, m1, width);
    }
    for (size_t x = 0; x < width; ++x) {
        odd[x] = FilterByte(m2[x], m1[x], c[x], p1[x], p2[x]);
    }
}

ALWAYS_INLINE __m128i Filter8x16(__m128i m2, __m128i m1, __m128i c, __m128i p1, __m128i p2) {
    const __m128i outer = _mm_add_epi16(m2, p2);
    const __m128i inner = _mm_slli_epi16(_mm_add_epi16(m1, p1), 2);
    __m128i sum = _mm_add_epi16(inner, _mm_add_epi16(c, c));
    sum = _mm_sub_epi16(_mm_add_epi16(sum, _mm_set1_epi16(4)), outer);
    return _mm_srai_epi16(sum, 3);
}

ALWAYS_INLINE void Block16(uint8_t* even, uint8_t* odd, const uint8_t* m2, const uint8_t* m1,
                           const uint8_t* c, const uint8_t* p1, const uint8_t* p2) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m2));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m1));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1));
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2));
    if (even) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(even), b);
    }
    const __m128i lo = Filter8x16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                  _mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(e, zero),
                                  _mm_unpacklo_epi8(f, zero));
    const __m128i hi = Filter8x16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                  _mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(e, zero),
                                  _mm_unpackhi_epi8(f, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(odd), _mm_packus_epi16(lo, hi));
}

AVX2 ALWAYS_INLINE __m256i Filter16x16(__m256i m2, __m256i m1, __m256i c, __m256i p1, __m256i p2) {
    const __m256i outer = _mm256_add_epi16(m2, p2);
    const __m256i inner = _mm256_slli_epi16(_mm256_add_epi16(m1, p1), 2);
    __m256i sum = _mm256_add_epi16(inner, _mm256_add_epi16(c, c));
    sum = _mm256_sub_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(4)), outer);
    return _mm256_srai_epi16(sum, 3);
}

// Unpacking and packing both work within 128-bit lanes, so the bytes come
// back in order without a permute.
AVX2 ALWAYS_INLINE void Block32(uint8_t* even, uint8_t* odd, const uint8_t* m2, const uint8_t* m1,
                                const uint8_t* c, const uint8_t* p1, const uint8_t* p2) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m2));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m1));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c));
    const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p1));
    const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p2));
    if (even) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(even), b);
    }
    const __m256i lo = Filter16x16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                                   _mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(e, zero),
                                   _mm256_unpacklo_epi8(f, zero));
    const __m256i hi = Filter16x16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                                   _mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(e, zero),
                                   _mm256_unpackhi_epi8(f, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(odd), _mm256_packus_epi16(lo, hi));
}

// Rows shorter than a block go to the narrower form; longer ones end with one
// block that overlaps the previous one and writes the same bytes again. That
// is safe because no row the filter reads is a row it writes.
void FilterRowSse2(uint8_t* even, uint8_t* odd, const uint8_t* m2, const uint8_t* m1,
                   const uint8_t* c, const uint8_t* p1, const uint8_t* p2, size_t width) {
    if (width < 16) {
        FilterRowCpp(even, odd, m2, m1, c, p1, p2, width);
        return;
    }
    for (size_t x = 0;; x += 16) {
        x = std::min(x, width - 16);
        Block16(even ? even + x : nullptr, odd + x, m2 + x, m1 + x, c + x, p1 + x, p2 + x);
        if (x + 16 == width) {
            return;
        }
    }
}

AVX2 void FilterRowAvx2(uint8_t* even, uint8_t* odd, const uint8_t* m2, const uint8_t* m1,
                        const uint8_t* c, const uint8_t* p1, const uint8_t* p2, size_t width) {
    if (width < 32) {
        FilterRowSse2(even, odd, m2, m1, c, p1, p2, width);
        return;
    }
    for (size_t x = 0;; x += 32) {
        x = std::min(x, width - 32);
        Block32(even ? even + x : nullptr, odd + x, m2 + x, m1 + x, c + x, p1 + x, p2 + x);
        if (x + 32 == width) {
            return;
        }
    }
}

struct PlaneShape {
    int planes;
    int chromaShiftX;
    int chromaShiftY;
};

bool ShapeOf(int pixelFormat, PlaneShape& shape) {
    switch (pixelFormat) {
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_YUVJ420P:
            shape = {3, 1, 1};
            return true;
        case AV_PIX_FMT_YUV422P:
        case AV_PIX_FMT_YUVJ422P:
            shape = {3, 1, 0};
            return true;
        case AV_PIX_FMT_YUV444P:
            shape = {3, 0, 0};
            return true;
        case AV_PIX_FMT_YUV411P:
            shape = {3, 2, 0};
            return true;
        case AV_PIX_FMT_GRAY8:
            shape = {1, 0, 0};
            return true;
        default:
            return false;
    }
}

// In place, the odd row being written and the odd row above it are needed
// unfiltered after they are overwritten, so a strip of each is saved first.
// Strips keep that copy on the stack whatever the width.
constexpr size_t STRIP = 2048;

void DeinterlacePlaneInPlace(RowFn filter, uint8_t* plane, ptrdiff_t lineSize, size_t width,
                             int height) {
    alignas(64) uint8_t saved[2][STRIP];
    for (size_t x0 = 0; x0 < width; x0 += STRIP) {
        const size_t w = std::min(STRIP, width - x0);
        auto row = [&](int y) {
            return plane + ptrdiff_t(std::clamp(y, 0, height - 1)) * lineSize + x0;
        };
        uint8_t* above = saved[0];
        uint8_t* current = saved[1];
        for (int y = 1; y < height; y += 2) {
            std::memcpy(current, row(y), w);
            // Row -1 is row 0 (even, never written); row y + 1 or y + 2 past the
            // end clamps to row y itself, which only the saved copy still holds.
            const uint8_t* m2 = y >= 3 ? above : row(0);
            const uint8_t* p1 = y + 1 < height ? row(y + 1) : current;
            const uint8_t* p2 = y + 2 < height ? row(y + 2) : current;
            filter(nullptr, row(y), m2, row(y - 1), current, p1, p2, w);
            std::swap(above, current);
        }
    }
}

void DeinterlacePlane(RowFn filter, uint8_t* dst, ptrdiff_t dstLineSize, const uint8_t* src,
                      ptrdiff_t srcLineSize, size_t width, int height) {
    auto in = [&](int y) { return src + ptrdiff_t(std::clamp(y, 0, height - 1)) * srcLineSize; };
    for (int y = 0; y < height; y += 2) {
        filter(dst + ptrdiff_t(y) * dstLineSize, dst + ptrdiff_t(y + 1) * dstLineSize, in(y - 1),
               in(y), in(y + 1), in(y + 2), in(y + 3), width);
    }
}

int Deinterlace(RowFn filter, uint8_t* const dst[4], const int dstLineSize[4],
                const uint8_t* const src[4], const int srcLineSize[4], int pixelFormat, int width,
                int height) {
    PlaneShape shape;
    if (!ShapeOf(pixelFormat, shape) || width <= 0 || height <= 0 || width % 4 != 0 ||
        height % 4 != 0) {
        return -1;
    }
    for (int p = 0; p < shape.planes; ++p) {
        if (dst[p] == src[p] && dstLineSize[p] != srcLineSize[p]) {
            return -1;
        }
    }
    for (int p = 0; p < shape.planes; ++p) {
        const size_t w = size_t(p == 0 ? width : width >> shape.chromaShiftX);
        const int h = p == 0 ? height : height >> shape.chromaShiftY;
        if (dst[p] == src[p]) {
            DeinterlacePlaneInPlace(filter, dst[p], dstLineSize[p], w, h);
        } else {
            DeinterlacePlane(filter, dst[p], dstLineSize[p], src[p], srcLineSize[p], w, h);
        }
    }
    return 0;
}

RowFn BestRow() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? FilterRowAvx2 : FilterRowSse2;
}

}  // namespace

int DeinterlacePicture_CPP(uint8_t* const dst[4], const int dstLineSize[4],
                           const uint8_t* const src[4], const int srcLineSize[4], int pixelFormat,
                           int width, int height) {
    return Deinterlace(FilterRowCpp, dst, dstLineSize, src, srcLineSize, pixelFormat, width,
                       height);
}

int DeinterlacePicture_SSE2(uint8_t* const dst[4], const int dstLineSize[4],
                            const uint8_t* const src[4], const int srcLineSize[4], int pixelFormat,
                            int width, int height) {
    return Deinterlace(FilterRowSse2, dst, dstLineSize, src, srcLineSize, pixelFormat, width,
                       height);
}

int DeinterlacePicture_AVX2(uint8_t* const dst[4], const int dstLineSize[4],
                            const uint8_t* const src[4], const int srcLineSize[4], int pixelFormat,
                            int width, int height) {
    if (!__builtin_cpu_supports("avx2")) {
        return -1;
    }
    return Deinterlace(FilterRowAvx2, dst, dstLineSize, src, srcLineSize, pixelFormat, width,
                       height);
}

int DeinterlacePicture(uint8_t* const dst[4], const int dstLineSize[4], const uint8_t* const src[4],
                       const int srcLineSize[4], int pixelFormat, int width, int height) {
    static const RowFn best = BestRow();
    return Deinterlace(best, dst, dstLineSize, src, srcLineSize, pixelFormat, width, height);
}
