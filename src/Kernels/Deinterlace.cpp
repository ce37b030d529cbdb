/*
 * Deinterlaces 8-bit planar pictures: even rows are kept and each odd row is replaced by a
 * vertical five-tap filter over itself and the two rows on either side. The public functions
 * differ in the row function they hand to Deinterlace, which checks the format and sizes and then
 * walks the planes. A plane whose source and destination pointers match is filtered in place with
 * the help of saved odd rows, while a separate destination is written in pairs of rows. Success
 * returns 0; a refused call returns -1 before any byte is written.
 */
#include "Kernels/EffectsFFKernels.h"

#include "Kernels/Cpu.h"
#include "Kernels/DeinterlaceRow.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <emmintrin.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace EffectsFFKernels {
namespace {

// Carries no MADDUBS member, so DeinterlaceVector takes its form that widens the bytes against
// zero.
EFFECTSFF_VECTOR_OPS(Sse2, __m128i, _mm, si128);

// The weights add up to 8, so a flat area keeps its value, and the + 4 makes the shift round to
// nearest. Inputs 10, 20, 30, 40, 50 give 244 >> 3 = 30. The shifted sum can reach -64 or 319,
// hence the clamp.
EFFECTSFF_ALWAYS_INLINE uint8_t FilterByte(int m2, int m1, int c, int p1, int p2) {
    const int sum = (-m2 + 4 * m1 + 2 * c + 4 * p1 - p2 + 4) >> 3;
    return uint8_t(sum < 0 ? 0 : sum > 255 ? 255 : sum);
}

}  // namespace

void DeinterlaceRow_CPP(uint8_t* even, uint8_t* odd, const uint8_t* m2, const uint8_t* m1,
                        const uint8_t* c, const uint8_t* p1, const uint8_t* p2, size_t width) {
    if (even) {
        std::memcpy(even, m1, width);
    }
    for (size_t x = 0; x < width; ++x) {
        odd[x] = FilterByte(m2[x], m1[x], c[x], p1[x], p2[x]);
    }
}

// Rows shorter than a block go to the portable form.
void DeinterlaceRow_SSE2(uint8_t* even, uint8_t* odd, const uint8_t* m2, const uint8_t* m1,
                         const uint8_t* c, const uint8_t* p1, const uint8_t* p2, size_t width) {
    // Row computes width - BLOCK in size_t, which would wrap for a shorter row and put the block
    // far outside it.
    if (width < sizeof(Sse2::V)) {
        return DeinterlaceRow_CPP(even, odd, m2, m1, c, p1, p2, width);
    }
    DeinterlaceVector<Sse2>::Row(even, odd, m2, m1, c, p1, p2, width);
}

}  // namespace EffectsFFKernels

namespace {

using namespace EffectsFFKernels;

using RowFn = void (*)(uint8_t* even, uint8_t* odd, const uint8_t* m2, const uint8_t* m1,
                       const uint8_t* c, const uint8_t* p1, const uint8_t* p2, size_t width);

struct PlaneShape {
    int planes;
    int chromaShiftX;
    int chromaShiftY;
};

// On false the shape stays unset, so test the result before reading it. The J formats differ from
// their plain forms in value range, not in layout.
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
    // The filter is purely vertical, so strips are independent and each runs down the full height
    // before the next starts. A width of 2052 gives strips of 2048 and 4 bytes.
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
            // The centre row must come from the copy: a vector row's last block overlaps the one
            // before it and would otherwise read back bytes already filtered.
            filter(nullptr, row(y), m2, row(y - 1), current, p1, p2, w);
            // The row just saved is m2 for the odd row two below; the older buffer is free for
            // reuse.
            std::swap(above, current);
        }
    }
}

// The height must be even, as each step writes rows y and y + 1. With height 8 the last step, y =
// 6, takes m2 from row 5 and clamps rows 8 and 9 to row 7.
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
    // Multiples of 4 keep the subsampled planes whole and their heights even: a 4:2:0 picture of
    // height 6 would have 3 chroma rows, and the row pairs would write a fourth.
    if (!ShapeOf(pixelFormat, shape) || width <= 0 || height <= 0 || width % 4 != 0 ||
        height % 4 != 0) {
        return -1;
    }
    // Checked for all planes before the first is filtered, so a mismatch in a later plane cannot
    // leave the picture half done. In place, one line size has to serve both reading and writing.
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

// The row the plain name takes (see Cpu.h).
RowFn g_row = DeinterlaceRow_SSE2;

// Exists for its initialiser's side effect of replacing g_row at load time.
[[maybe_unused]] const bool g_rowChosen = [] {
    g_row = Fastest(DeinterlaceRow_SSE2, DeinterlaceRow_AVX2, DeinterlaceRow_AVX512);
    return true;
}();

}  // namespace

int DeinterlacePicture_CPP(uint8_t* const dst[4], const int dstLineSize[4],
                           const uint8_t* const src[4], const int srcLineSize[4], int pixelFormat,
                           int width, int height) {
    return Deinterlace(DeinterlaceRow_CPP, dst, dstLineSize, src, srcLineSize, pixelFormat, width,
                       height);
}

int DeinterlacePicture_SSE2(uint8_t* const dst[4], const int dstLineSize[4],
                            const uint8_t* const src[4], const int srcLineSize[4], int pixelFormat,
                            int width, int height) {
    return Deinterlace(DeinterlaceRow_SSE2, dst, dstLineSize, src, srcLineSize, pixelFormat, width,
                       height);
}

int DeinterlacePicture_AVX2(uint8_t* const dst[4], const int dstLineSize[4],
                            const uint8_t* const src[4], const int srcLineSize[4], int pixelFormat,
                            int width, int height) {
    // Tested before any row runs, since an unsupported instruction would end the process instead
    // of returning an error.
    if (!Has(Isa::AVX2)) {
        return -1;
    }
    return Deinterlace(DeinterlaceRow_AVX2, dst, dstLineSize, src, srcLineSize, pixelFormat, width,
                       height);
}

int DeinterlacePicture_AVX512(uint8_t* const dst[4], const int dstLineSize[4],
                              const uint8_t* const src[4], const int srcLineSize[4],
                              int pixelFormat, int width, int height) {
    if (!Has(Isa::AVX512)) {
        return -1;
    }
    return Deinterlace(DeinterlaceRow_AVX512, dst, dstLineSize, src, srcLineSize, pixelFormat,
                       width, height);
}

int DeinterlacePicture(uint8_t* const dst[4], const int dstLineSize[4], const uint8_t* const src[4],
                       const int srcLineSize[4], int pixelFormat, int width, int height) {
    return Deinterlace(g_row, dst, dstLineSize, src, srcLineSize, pixelFormat, width, height);
}
