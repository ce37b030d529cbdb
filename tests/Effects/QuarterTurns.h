/*
 * Builds test frames whose bytes follow from their position and checks that an output is the input
 * mirrored or turned. The position pattern makes a misplaced pixel show up as wrong bytes.
 */
#pragma once
// Where mirrors and quarter turns move the pixels of a packed RGB frame.

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace test {

enum class Motion { HFLIP, VFLIP, BOTH, CLOCKWISE, COUNTER_CLOCKWISE };

// A frame whose every pixel is different: r, g, b = pixel number * 3 + channel.
inline VideoRef NumberedFrame(int width, int height, uint32_t num = 1, uint32_t den = 1) {
    // xb counts bytes, so xb / 3 is the column, and pixels are numbered down the columns. With
    // height 4, xb 7 and y 1 give pixel 2 * 4 + 1 = 9 and byte 28. Values wrap at 256, so pixels
    // stay distinct in frames of up to 256 pixels.
    return MakeFrame(
        PixFmt::RGB24, width, height,
        [height](int, int xb, int y) {
            return static_cast<uint8_t>(((xb / 3) * height + y) * 3 + xb % 3);
        },
        num, den);
}

// Expects `out` to be `in` moved by `motion`, byte for byte.
inline void ExpectMoved(VideoRef const& in, VideoRef const& out, Motion motion) {
    int const w = static_cast<int>(in->GetWidth()), h = static_cast<int>(in->GetHeight());
    bool const turned = motion == Motion::CLOCKWISE || motion == Motion::COUNTER_CLOCKWISE;
    // A failed ASSERT leaves only this helper, before any pixel is read with a wrong size.
    ASSERT_TRUE(out);
    ASSERT_EQ(out->GetPixelFormat(), in->GetPixelFormat());
    ASSERT_EQ(static_cast<int>(out->GetWidth()), turned ? h : w);
    ASSERT_EQ(static_cast<int>(out->GetHeight()), turned ? w : h);
    int const ow = static_cast<int>(out->GetWidth()), oh = static_cast<int>(out->GetHeight());
    int wrong = 0;
    for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
            int sx = x, sy = y;
            switch (motion) {
                case Motion::HFLIP:
                    sx = w - 1 - x;
                    break;
                case Motion::VFLIP:
                    sy = h - 1 - y;
                    break;
                case Motion::BOTH:
                    sx = w - 1 - x;
                    sy = h - 1 - y;
                    break;
                case Motion::CLOCKWISE:
                    // The output's top left pixel comes from the input's bottom left: x = 0, y = 0
                    // gives sx = 0, sy = h - 1.
                    sx = y;
                    sy = h - 1 - x;
                    break;
                case Motion::COUNTER_CLOCKWISE:
                    sx = w - 1 - y;
                    sy = x;
                    break;
            }
            for (int c = 0; c < 3; ++c)
                if (At(out, 0, x * 3 + c, y) != At(in, 0, sx * 3 + c, sy))
                    ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0) << "bytes not where the motion puts them";
}

}  // namespace test
