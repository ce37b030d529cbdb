// Negate, posterize, edge detection, emboss and noise: their descriptions and
// what they do to real pixels.
#include <gtest/gtest.h>

#include <locale>
#include <set>

#include "Proc/Effects/EffectsFF/EffectFFMPEG.h"
#include "Proc/Interfaces/IEffectEdgeDetect.h"
#include "Proc/Interfaces/IEffectEmboss.h"
#include "Proc/Interfaces/IEffectNegateVideo.h"
#include "Proc/Interfaces/IEffectNoiseVideo.h"
#include "Proc/Interfaces/IEffectPosterize.h"
#include "TestSupport.h"

namespace test {
namespace {

using EffectRef = boost::intrusive_ptr<IOneInputEffectVideo>;

// The mask bits 1, 2, 4 and 8 stand for red, green, blue and alpha: 11 is 1 + 2 + 8, so red, green
// and alpha are inverted and blue is kept.
EffectRef Negate(int channels) {
    return MakeEffect<IEffectNegateVideo>(
        [&](SettingsEffectNegateVideo& s) { s.channels = channels; });
}

// Thresholds are fractions of full scale and appear in the filter text with two significant
// digits: 20 / 255 = 0.0784 becomes 0.078, and 50 / 255 = 0.196 becomes 0.2.
EffectRef EdgeDetect(double low, double high) {
    return MakeEffect<IEffectEdgeDetect>([&](SettingsEffectEdgeDetect& s) {
        s.low = low;
        s.high = high;
    });
}

// The filter text uses `offset` for both axes and writes its sign, so -3 gives `X-3,Y-3` and 0
// gives `X+0,Y+0`. `offset2` does not show in the text, and `keepColor` off appends the grey
// conversion.
EffectRef Emboss(int offset, int offset2, bool keepColor) {
    return MakeEffect<IEffectEmboss>([&](SettingsEffectEmboss& s) {
        s.offset = offset;
        s.offset2 = offset2;
        s.keepColor = keepColor;
    });
}

EffectRef Noise(int strength, int seed, SettingsEffectNoiseVideo::Method::Value method) {
    return MakeEffect<IEffectNoiseVideo>([&](SettingsEffectNoiseVideo& s) {
        // This assignment replaces the whole object, so the seed has to be set after it. Seeds of
        // 0 and -4 are expected to leave no seed option in the text.
        s = SettingsEffectNoiseVideo(strength, method);
        s.seed = seed;
    });
}

EffectRef Posterize(int colors) {
    return MakeEffect<IEffectPosterize>([&](SettingsEffectPosterize& s) { s.colors = colors; });
}

std::vector<DescriptionCase> const& DescriptionCases() {
    using M = SettingsEffectNoiseVideo::Method;
    // The makers are lambdas, so an effect is built when its case runs and not when the table is.
    // Bits above the four channels change nothing: `11 | 0x30` is 59 and must give the same text
    // as 11.
    static std::vector<DescriptionCase> const cases = {
        {"negate rgb", [] { return Negate(7); }, "negate"},
        {"negate rgba", [] { return Negate(15); }, "negate,lut=c0=val:c1=val:c2=val:c3=negval"},
        {"negate alpha", [] { return Negate(8); }, "lutrgb='a=negval:'"},
        {"negate r g a", [] { return Negate(11); }, "lutrgb='r=negval:g=negval:a=negval:'"},
        {"negate high bits", [] { return Negate(11 | 0x30); },
         "lutrgb='r=negval:g=negval:a=negval:'"},
        {"negate none", [] { return Negate(0); }, "lutrgb=''"},
        {"posterize", [] { return Posterize(16); }, "elbg=l=16"},
        {"edges", [] { return EdgeDetect(0.1, 0.4); }, "edgedetect=low=0.1:high=0.4"},
        {"edges rounded", [] { return EdgeDetect(20.0 / 255, 50.0 / 255); },
         "edgedetect=low=0.078:high=0.2"},
        {"emboss", [] { return Emboss(2, 0, true); },
         "geq=lum_expr='(p(X,Y)+(256-p(X+2,Y+2)))/2':i=n"},
        {"emboss grey", [] { return Emboss(-3, 0, false); },
         "geq=lum_expr='(p(X,Y)+(256-p(X-3,Y-3)))/2':i=n,format=gray"},
        {"emboss zero", [] { return Emboss(0, 5, true); },
         "geq=lum_expr='(p(X,Y)+(256-p(X+0,Y+0)))/2':i=n"},
        {"noise", [] { return Noise(20, 0, M::GAUSSIAN); }, "noise=alls=20"},
        {"noise uniform", [] { return Noise(20, 5, M::UNIFORM); },
         "noise=alls=20:all_seed=5:allf=u"},
        {"noise negative seed", [] { return Noise(20, -4, M::DEFAULT); }, "noise=alls=20"},
    };
    return cases;
}

TEST(ToneDescriptions, MatchTheFilterTextsInAnyLocale) {
    ExpectDescriptionsInAnyLocale(DescriptionCases());
    // Digit grouping must not reach integers either.
    ScopedCommaLocale const commaLocale;
    // The integers in the table stay below 1000, where grouping has nothing to split. Here a
    // separator would show, and a comma would even end the filter in the graph text.
    EXPECT_EQ(Options(Posterize(1000)), "elbg=l=1000");
}

TEST(ToneEffects, EmptySettingsPassTheSameFrameWithoutAGraph) {
    using M = SettingsEffectNoiseVideo::Method;
    // 0x70 sets only bits above the four channel bits, so it names no channel, just like 0. A seed
    // and a method without strength do not make the noise active either.
    std::vector<EffectRef> const empty = {Negate(0), Negate(0x70), Posterize(0),
                                          Emboss(0, 0, false), Noise(0, 3, M::UNIFORM)};
    ExpectEmptySettingsPassThrough(empty, PixFmt::RGB24);
}

// Channel masks against the bytes they must invert, per packed layout.
TEST(NegateVideo, InvertsExactlyTheNamedChannels) {
    struct Case {
        PixFmt format;
        int channels;
        std::vector<int> inverted;  // byte offsets within a pixel
        int pixelBytes;
    };
    // BGRA appears only with the full mask, where the order of the bytes within a pixel does not
    // matter.
    std::vector<Case> const cases = {
        {PixFmt::RGB24, 7, {0, 1, 2}, 3}, {PixFmt::RGB24, 1, {0}, 3},
        {PixFmt::RGB24, 6, {1, 2}, 3},    {PixFmt::RGBA, 15, {0, 1, 2, 3}, 4},
        {PixFmt::RGBA, 7, {0, 1, 2}, 4},  {PixFmt::RGBA, 8, {3}, 4},
        {PixFmt::RGBA, 11, {0, 1, 3}, 4}, {PixFmt::BGRA, 15, {0, 1, 2, 3}, 4},
    };
    for (auto const& c : cases) {
        VideoRef in = MakeNoiseFrame(c.format, 21, 9, c.channels);
        VideoRef out = RunFrame(Negate(c.channels), in);
        ASSERT_TRUE(out);
        // The byte offsets below hold only if the layout came through unchanged.
        ASSERT_EQ(out->GetPixelFormat(), c.format);
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 21 * c.pixelBytes; ++x) {
                // `x` counts bytes, so the remainder is the channel within the pixel: in RGBA, x =
                // 7 gives 7 % 4 = 3, the alpha of the second pixel, which mask 8 inverts.
                bool const inv = std::count(c.inverted.begin(), c.inverted.end(), x % c.pixelBytes);
                int const expected = inv ? 255 - At(in, 0, x, y) : At(in, 0, x, y);
                ASSERT_EQ(At(out, 0, x, y), expected)
                    << "format " << static_cast<int>(c.format) << " mask " << c.channels << " at "
                    << x << "," << y;
            }
        }
    }
}

TEST(NegateVideo, InvertsEveryPlaneOfYuv) {
    // The last number is how many leading planes must be inverted. YUVA420P with mask 7 expects 3,
    // so plane 3, the alpha, has to come through untouched.
    for (auto const& [format, channels, planes] :
         {std::tuple{PixFmt::YUV420P, 7, 3}, std::tuple{PixFmt::YUVA420P, 15, 4},
          std::tuple{PixFmt::YUVA420P, 7, 3}}) {
        VideoRef in = MakeNoiseFrame(format, 20, 10);
        VideoRef out = RunFrame(Negate(channels), in);
        ASSERT_TRUE(out);
        for (int p = 0; p < PlaneCount(in); ++p)
            for (int y = 0; y < PlaneRows(in, p); ++y)
                for (int x = 0; x < PlaneRowBytes(in, p); ++x)
                    ASSERT_EQ(At(out, p, x, y),
                              p < planes ? 255 - At(in, p, x, y) : At(in, p, x, y))
                        << "plane " << p << " mask " << channels;
    }
}

TEST(PosterizeEffect, LeavesAtMostTheAskedNumberOfColours) {
    VideoRef in = MakeNoiseFrame(PixFmt::RGB24, 64, 48);
    for (int colors : {2, 8}) {
        VideoRef out = RunFrame(Posterize(colors), in);
        ASSERT_TRUE(out);
        // Each pixel is packed into one number, red in the highest byte, so the size of the set is
        // the number of distinct colours.
        std::set<uint32_t> seen;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                seen.insert(At(out, 0, 3 * x, y) << 16 | At(out, 0, 3 * x + 1, y) << 8 |
                            At(out, 0, 3 * x + 2, y));
        EXPECT_LE(seen.size(), static_cast<size_t>(colors));
        // A picture of one flat colour would meet the upper limit as well; this rules it out.
        EXPECT_GE(seen.size(), 2u);
    }
}

TEST(EdgeDetectEffect, MarksTheBorderOfASquare) {
    // A bright square on a dark ground with a one-pixel soft rim (a hard
    // step leaves the detector's gradient direction ambiguous).
    auto square = [](int, int x, int y) -> uint8_t {
        // The square covers 16 to 47 on both axes and the rim adds the lines at 15 and 48.
        bool const inside = x >= 16 && x < 48 && y >= 16 && y < 48;
        bool const rim = x >= 15 && x <= 48 && y >= 15 && y <= 48 && !inside;
        return inside ? 220 : rim ? 125 : 30;
    };
    VideoRef in = MakeFrame(PixFmt::GRAY8, 64, 64, square);
    VideoRef out = RunFrame(EdgeDetect(0.1, 0.4), in);
    ASSERT_TRUE(out);
    auto near = [](int v, int edge) { return std::abs(v - edge) <= 2; };
    int onEdge = 0, offEdge = 0;
    // The outermost four pixels are left out, so that the filter's handling of the picture border
    // does not count.
    for (int y = 4; y < 60; ++y) {
        for (int x = 4; x < 60; ++x) {
            bool const inBand = (x >= 14 && x <= 49 && y >= 14 && y <= 49);
            // The band limits the four lines to the sides of the square. Without it x = 16, y = 5
            // would pass as edge, although it lies well above the square.
            bool const edge = inBand && (near(x, 16) || near(x, 47) || near(y, 16) || near(y, 47));
            if (At(out, 0, x, y) > 128)
                (edge ? onEdge : offEdge)++;
        }
    }
    // A one-pixel outline of a 32 by 32 square has 4 * 32 - 4 = 124 pixels, so more than 112 must
    // be marked.
    EXPECT_GT(onEdge, 4 * 28);  // most of the outline
    EXPECT_EQ(offEdge, 0);
}

TEST(EmbossEffect, AveragesPixelWithInvertedDiagonalNeighbour) {
    VideoRef in = MakeNoiseFrame(PixFmt::GRAY8, 40, 30, 7);
    for (int d : {2, -3}) {
        VideoRef out = RunFrame(Emboss(d, 0, false), in);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->GetPixelFormat(), PixFmt::GRAY8);
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                // Neighbours outside the picture clip to the nearest edge.
                int const nx = std::clamp(x + d, 0, 39), ny = std::clamp(y + d, 0, 29);
                // Equal pixels give 256 / 2 = 128, the neutral grey. The extremes stay within a
                // byte: 255 against 0 gives 511 / 2 = 255 and 0 against 255 gives 1 / 2 = 0, both
                // cut down to whole numbers.
                int const expected = (At(in, 0, x, y) + 256 - At(in, 0, nx, ny)) / 2;
                ASSERT_NEAR(At(out, 0, x, y), std::min(expected, 255), 0)
                    << "offset " << d << " at " << x << "," << y;
            }
        }
    }
}

TEST(EmbossEffect, KeepColorKeepsThePixelFormatAndGreyDoesNot) {
    VideoRef in = MakeNoiseFrame(PixFmt::YUV420P, 32, 16);
    EXPECT_EQ(RunFrame(Emboss(1, 0, true), in)->GetPixelFormat(), PixFmt::YUV420P);
    // The sink accepts only the input format, so grey comes back as YUV
    // with neutral chroma.
    VideoRef grey = RunFrame(Emboss(1, 0, false), in);
    ASSERT_EQ(grey->GetPixelFormat(), PixFmt::YUV420P);
    // A 32 by 16 picture in 4:2:0 has chroma planes of 16 by 8.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(At(grey, 1, x, y), 128);
}

TEST(NoiseEffect, ChangesPixelsBoundedlyOnlyWithStrength) {
    using M = SettingsEffectNoiseVideo::Method;
    // Starting from 128, noise of up to 20 stays between 108 and 148, so nothing clips and each
    // difference is exactly the noise that was added.
    VideoRef flat = MakeFrame(PixFmt::YUV420P, 64, 32, [](int, int, int) { return 128; });
    VideoRef out = RunFrame(Noise(20, 7, M::UNIFORM), flat);
    ASSERT_TRUE(out);
    int changed = 0, maxDelta = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            int const delta = std::abs(At(out, 0, x, y) - 128);
            changed += delta != 0;
            maxDelta = std::max(maxDelta, delta);
        }
    }
    // More than half of the 2048 luma samples must differ.
    EXPECT_GT(changed, 64 * 32 / 2);
    EXPECT_LE(maxDelta, 20);
    // Same seed, same noise.
    VideoRef again = RunFrame(Noise(20, 7, M::UNIFORM), flat);
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(At(again, 0, x, 5), At(out, 0, x, 5));
}

}  // namespace
}  // namespace test
