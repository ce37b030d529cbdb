// The whole-plane alpha work behind the host's alpha extractors, against
// one-at-a-time definitions, with planes ending at guard pages.
#include "Kernels/AlphaPlanes.h"

#include "GuardedBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using EffectsFFKernels::AverageBlocks;
using EffectsFFKernels::GatherAlpha;

// cw and ch are shifts: a block is 1 << cw pixels wide and 1 << ch high. Each average is written
// repeat times in a row, so {1, 1, 2} averages 2 x 2 blocks and stores each result twice.
struct Shape {
    int cw, ch, repeat;
};
// Planar 4:2:0, NV12's interleaved chroma, 4:2:2, 4:4:0, 4:1:1, 4:1:0, packed 24-bit.
constexpr Shape SHAPES[] = {{1, 1, 1}, {1, 1, 2}, {1, 0, 1}, {0, 1, 1},
                            {2, 0, 1}, {2, 2, 1}, {0, 0, 3}};

// Widths past the 64-byte blocks of the widest rows and their tails (two
// source bytes per average), odd and even; heights odd and even.
std::vector<uint32_t> Widths() {
    // The run from 1 to 40 covers short rows without gaps; the picked widths sit on and next to
    // 64, 128 and 256.
    std::vector<uint32_t> widths;
    for (uint32_t w = 1; w <= 40; ++w)
        widths.push_back(w);
    for (uint32_t w : {63u, 64u, 65u, 127u, 128u, 129u, 130u, 131u, 257u, 1001u})
        widths.push_back(w);
    return widths;
}

// Builds the expected plane pixel by pixel and compares whole buffers, so a wrong average and a
// write into the padding both show.
TEST(AverageBlocks, EveryShapeMatchesTheBlockAverageWithEdgePixelsRepeated) {
    std::mt19937 rng(3);
    for (const Shape& s : SHAPES) {
        for (uint32_t w : Widths()) {
            for (uint32_t h = 1; h <= 6; ++h) {
                // Rounds up, so a partial block at the edge still gives an output: width 5 with cw
                // 1 gives (5 + 1) >> 1 = 3 columns.
                const uint32_t cols = (w + (1u << s.cw) - 1) >> s.cw;
                const uint32_t rows = (h + (1u << s.ch) - 1) >> s.ch;
                const uint32_t dstRow = cols * uint32_t(s.repeat);
                // The two planes get different padding, 3 and 5 bytes, so mixing up their line
                // sizes moves the rows and shows.
                GuardedPlane src(w, h, w + 3);
                src.fill(rng);
                GuardedPlane dst(dstRow, rows, dstRow + 5);
                dst.fill(rng);
                // Starts as a copy of the random destination. Only the averages are overwritten
                // below, so the padding is expected to keep its bytes.
                std::vector<uint8_t> expected = dst.buffer.bytes();
                for (uint32_t r = 0; r < rows; ++r) {
                    for (uint32_t i = 0; i < cols; ++i) {
                        uint32_t sum = 0;
                        // The clamps repeat the last row and column for blocks that reach past the
                        // picture: at width 5 with cw 1, block 2 covers columns 4 and 5, and
                        // column 5 reads column 4 again.
                        for (uint32_t y = 0; y < (1u << s.ch); ++y)
                            for (uint32_t x = 0; x < (1u << s.cw); ++x)
                                sum += src.row(std::min((r << s.ch) + y,
                                                        h - 1))[std::min((i << s.cw) + x, w - 1)];
                        // A block always adds up 1 << (cw + ch) samples, repeated ones included,
                        // so the shift is the exact divisor and the fraction is dropped.
                        for (int k = 0; k < s.repeat; ++k)
                            expected[size_t(r) * dst.lineSize + i * uint32_t(s.repeat) +
                                     uint32_t(k)] = uint8_t(sum >> (s.cw + s.ch));
                    }
                }
                ASSERT_TRUE(AverageBlocks(dst.data(), dst.lineSize, src.data(), src.lineSize, w, h,
                                          s.cw, s.ch, s.repeat));
                const std::vector<uint8_t> actual = dst.buffer.bytes();
                const auto diff = std::mismatch(expected.begin(), expected.end(), actual.begin());
                ASSERT_TRUE(diff.first == expected.end())
                    << "shape " << s.cw << "/" << s.ch << "/" << s.repeat << ", " << w << "x" << h
                    << ", first difference at byte " << (diff.first - expected.begin());
            }
        }
    }
}

// Blocks 8 pixels wide, and a 1 x 1 block written once, must be refused. The buffer is empty and
// ends at a guard page, so touching a pixel before refusing would fault.
TEST(AverageBlocks, OtherShapesWriteNothing) {
    GuardedBuffer empty(0);
    EXPECT_FALSE(AverageBlocks(empty.data(), 4, empty.data(), 4, 4, 4, 3, 0, 1));
    EXPECT_FALSE(AverageBlocks(empty.data(), 4, empty.data(), 4, 4, 4, 0, 0, 1));
}

// Bottom-up planes (negative line sizes) as well as top-down; every step and
// offset of the packed formats with 8-bit alpha.
TEST(GatherAlpha, AlphaBytesOfPackedPixelsBothRowOrders) {
    std::mt19937 rng(4);
    // Step is the distance between pixels in bytes, and offset is the place of the alpha byte
    // inside a pixel.
    const struct { int step, offset; } layouts[] = {{4, 3}, {4, 0}, {2, 1}, {4, 1}};
    for (const auto& l : layouts) {
        for (uint32_t w : Widths()) {
            for (uint32_t h : {1u, 3u}) {
                for (bool bottomUp : {false, true}) {
                    const uint32_t rowBytes = w * uint32_t(l.step);
                    GuardedPlane src(rowBytes, h, rowBytes + 2);
                    src.fill(rng);
                    GuardedPlane dst(w, h, w + 1);
                    dst.fill(rng);
                    // Copied before the call, so the one padding byte between destination rows is
                    // checked along with the alpha bytes.
                    std::vector<uint8_t> expected = dst.buffer.bytes();
                    for (uint32_t y = 0; y < h; ++y)
                        for (uint32_t x = 0; x < w; ++x)
                            expected[size_t(y) * dst.lineSize + x] =
                                src.row(bottomUp ? h - 1 - y
                                                 : y)[x * uint32_t(l.step) + uint32_t(l.offset)];
                    // For a bottom-up picture the pointer starts at the last stored row and the
                    // line size is negative, so output row 0 comes from stored row h - 1.
                    const uint8_t* first = bottomUp ? src.row(h - 1) : src.data();
                    // The cast has to come before the minus sign: negating an unsigned line size
                    // would wrap to a large positive number.
                    const ptrdiff_t line = bottomUp ? -ptrdiff_t(src.lineSize) : src.lineSize;
                    GatherAlpha(dst.data(), dst.lineSize, first, line, l.step, l.offset, w, h);
                    ASSERT_EQ(expected, dst.buffer.bytes())
                        << "step " << l.step << ", offset " << l.offset << ", " << w << "x" << h
                        << (bottomUp ? ", bottom-up" : "");
                }
            }
        }
    }
}

}  // namespace
