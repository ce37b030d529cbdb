// Inputs and settings that FFmpeg or its filters cannot take: refused with
// the effect's error before a graph is built, and nothing is changed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Proc/Effects/EffectsFF/EffectFFMPEGVideo.h"
#include "Proc/Interfaces/IEffectBorder.h"
#include "Proc/Interfaces/IEffectEdgeDetect.h"
#include "Proc/Interfaces/IEffectPosterize.h"
#include "Proc/Interfaces/IEffectRotate.h"
#include "Proc/Settings/SettingsEffectStabilizer.h"
#include "TestSupport.h"

namespace test {
namespace {

using FormatRef = boost::intrusive_ptr<Conf::IFormatCodecVideo>;

// Takes no arguments, so the case table can name the function itself as a factory. Both thresholds
// are set, with low below high, which leaves the frame size as the thing the cases vary.
EffectRef EdgeDetect() {
    return MakeEffect<IEffectEdgeDetect>([](SettingsEffectEdgeDetect& s) {
        s.low = 0.1;
        s.high = 0.4;
    });
}

EffectRef Posterize(int32_t colors) {
    return MakeEffect<IEffectPosterize>([&](SettingsEffectPosterize& s) { s.colors = colors; });
}

// The sides are handed over as separate 32-bit values and not added here, so a case can pass sides
// that fit one by one while their sum does not. The mode stays at its default.
EffectRef PixelBorder(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom) {
    return MakeEffect<IEffectBorder>([&](SettingsEffectBorder& s) {
        s.left = left, s.right = right, s.top = top, s.bottom = bottom;
    });
}

// Gives all four sides the same fraction and lets the mode decide what it is a fraction of. With
// OWN_SIDE and 0.1, a 320x240 frame gets 32 pixels left and right and 24 above and below, which
// makes 384x288.
EffectRef PartBorder(SettingsEffectBorder::Mode::Value mode, double part) {
    return MakeEffect<IEffectBorder>([&](SettingsEffectBorder& s) {
        s.mode = mode;
        s.leftPart = s.rightPart = s.topPart = s.bottomPart = part;
    });
}

EffectRef Rotate(std::function<void(SettingsEffectRotate&)> const& set) {
    return MakeEffect<IEffectRotate>(set);
}

// The transforms file does not exist, so a size refusal has to come before anything tries to open
// it; otherwise the caller would see a different message.
EffectRef Stabilizer() {
    SettingsEffectStabilizer s;
    s.enabled = true;
    s.analysisPass = false;
    s.transformsPath = "/nonexistent/transforms.trf";
    auto effect = CreateVideoEffect(SettingsEffectStabilizer::CLASS_ID);
    effect->SetSettings(s);
    return effect;
}

// Reads the effect's own frame counter. A refused frame must leave it at 0, so the size check has
// to come before the counting.
int64_t Count(EffectRef const& effect) {
    return effect->GetStatistic()["Count"].GetInt64();
}

// make is a factory rather than a finished effect because each case needs two: one for the frame
// and a fresh one for the negotiation, which then does not depend on what the failed Process left
// behind.
struct RefusedCase {
    char const* name;
    std::function<EffectRef()> make;
    PixFmt format;
    uint32_t width, height;
    char const* message;
};

// Every case fails with its message on a frame (which stays as it came,
// uncounted) and on a negotiation (which leaves the format as it was).
TEST(InputLimits, RefusedBeforeAnyGraphIsBuilt) {
    // Twice this value is 3200000000, which still fits in 32 unsigned bits but not in a signed
    // int. The case with it on top and bottom therefore passes the rule on the border sum and has
    // to be caught by the output size, 3200000000 + 48.
    uint32_t const huge = 1600000000;
    // The border cases separate three rules. A side can be too long by itself; 30064x30048 has
    // moderate sides but about 903 million pixels; and 4294967295 + 1 or 2147483648 + 2147483648
    // would wrap to 0 in 32-bit arithmetic and look like no border at all, so the sum needs a
    // wider type. The posterize value 257 is the first one past its limit.
    std::vector<RefusedCase> const cases = {
        {"edge detection 1 high", EdgeDetect, PixFmt::YUV420P, 16, 1,
         "Edge detection needs frames at least 4 pixels high"},
        {"edge detection 2 high", EdgeDetect, PixFmt::GRAY8, 16, 2,
         "Edge detection needs frames at least 4 pixels high"},
        {"edge detection 3 high", EdgeDetect, PixFmt::RGB24, 3, 3,
         "Edge detection needs frames at least 4 pixels high"},
        {"edge detection 1 wide, grey", EdgeDetect, PixFmt::GRAY8, 1, 8,
         "Edge detection needs frames at least 2 pixels wide"},
        {"edge detection 1 wide, planar", EdgeDetect, PixFmt::YUV420P, 1, 16,
         "Edge detection needs frames at least 2 pixels wide"},
        {"edge detection 1 wide, packed", EdgeDetect, PixFmt::RGB24, 1, 5,
         "Edge detection needs frames at least 2 pixels wide"},
        {"stabilizer odd width", Stabilizer, PixFmt::YUV420P, 33, 24,
         "Stabilization needs an even frame width and height"},
        {"stabilizer odd height", Stabilizer, PixFmt::RGB24, 32, 25,
         "Stabilization needs an even frame width and height"},
        {"border too wide", [&] { return PixelBorder(huge, 0, 0, 0); }, PixFmt::RGBA, 64, 48,
         "The output frame size 1600000064x48 is too large"},
        {"border too high", [&] { return PixelBorder(0, 0, huge, huge); }, PixFmt::YUV420P, 64, 48,
         "The output frame size 64x3200000048 is too large"},
        {"border area too large", [] { return PixelBorder(30000, 0, 30000, 0); }, PixFmt::RGBA, 64,
         48, "The output frame size 30064x30048 is too large"},
        {"border parts too large",
         [] { return PartBorder(SettingsEffectBorder::Mode::OWN_SIDE, 1e9); }, PixFmt::RGBA, 64, 48,
         "The output frame size 128000000000x96000000000 is too large"},
        {"border sum past 32 bits", [] { return PixelBorder(4294967295u, 1, 0, 0); }, PixFmt::RGBA,
         64, 48, "The border sizes add up to more than 4294967295 pixels"},
        {"border height sum past 32 bits",
         [] { return PixelBorder(0, 0, 2147483648u, 2147483648u); }, PixFmt::RGBA, 64, 48,
         "The border sizes add up to more than 4294967295 pixels"},
        {"rotation sized too large",
         [] {
             return Rotate([](SettingsEffectRotate& s) {
                 s.angle = 10;
                 // In this mode the output size comes straight from the settings: the message
                 // names 200000000x2 although the input is 64x48.
                 s.sizeMode = SettingsEffectRotate::SizeMode::SIZE;
                 s.outWidth = 200000000;
                 s.outHeight = 2;
             });
         },
         PixFmt::RGBA, 64, 48, "The output frame size 200000000x2 is too large"},
        {"posterize beyond 256 colours", [] { return Posterize(120000000); }, PixFmt::RGB24, 16, 16,
         "Posterization takes at most 256 colours"},
        {"posterize 257 colours", [] { return Posterize(257); }, PixFmt::RGB24, 16, 16,
         "Posterization takes at most 256 colours"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EffectRef const effect = c.make();
        VideoRef const in = MakeNoiseFrame(c.format, c.width, c.height);
        // Process may put another frame into the handle it is given, so a second handle to the
        // input is kept to compare with afterwards.
        VideoRef frame = in;
        EXPECT_EQ(ThrownDescription([&] { effect->Process(frame); }), c.message);
        EXPECT_EQ(frame, in);
        EXPECT_EQ(Count(effect), 0);

        Conf::FrameInfo const info{c.width, c.height, 1, 1};
        FormatRef format = Conf::IFormatCodecVideo::Create(c.format, info);
        // The format is created outside the lambda so that it outlives the exception and can be
        // checked for a half-done update of size or pixel format.
        EXPECT_EQ(ThrownDescription([&] { c.make()->UpdateFormatCodec(format); }), c.message);
        EXPECT_EQ(format->GetFrameInfo(), info);
        EXPECT_EQ(format->GetPixelFormat(), c.format);
    }
}

// The analysis step is run by the caller through the exported runner.
TEST(InputLimits, StabilizerAnalysisRefusesOddSizes) {
    // analysisPass is left as the settings' constructor sets it, unlike in Stabilizer() above.
    SettingsEffectStabilizer s;
    s.enabled = true;
    s.transformsPath = "/nonexistent/transforms.trf";
    auto effect = CreateVideoEffect(SettingsEffectStabilizer::CLASS_ID);
    effect->SetSettings(s);
    // One size is odd only in width, the other only in height, so each half of the rule is tested
    // by itself. The first element names its type because the list's element type is deduced from
    // it; the second can then be bare braces.
    for (Conf::FrameInfo const info : {Conf::FrameInfo{33, 24, 1, 1}, {32, 25, 1, 1}}) {
        EXPECT_EQ(ThrownDescription([&] {
                      // Calls the runner directly with the effect's option string, without going
                      // through Process, so the refusal has to happen on this path too.
                      EffectFFMPEGVideo::Create(Options(effect), AV_PIX_FMT_YUV420P, info,
                                                AV_PIX_FMT_NONE);
                  }),
                  "Stabilization needs an even frame width and height");
    }
}

// Uses the smallest or largest accepted value of three limits, so that a check written with the
// wrong comparison, such as <= for <, fails here: 4 pixels high, 2 pixels wide and 256 colours.
TEST(InputLimits, JustWithinTheLimitsStillWorks) {
    VideoRef frame = MakeNoiseFrame(PixFmt::YUV420P, 16, 4);
    frame = RunFrame(EdgeDetect(), frame);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetHeight(), 4u);
    VideoRef narrow = RunFrame(EdgeDetect(), MakeNoiseFrame(PixFmt::GRAY8, 2, 9));
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->GetWidth(), 2u);

    VideoRef small = MakeNoiseFrame(PixFmt::RGB24, 16, 16);
    small = RunFrame(Posterize(256), small);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->GetWidth(), 16u);
}

// A non-finite angle would reach the size rules' integer conversions; it is
// refused and the previous settings stay in force.
TEST(InputLimits, NonFiniteRotationAnglesAreRefused) {
    // One effect serves the whole test. The valid 10 degree settings run a frame first, which
    // gives the width, options and settings that must survive every refusal below.
    EffectRef const effect = Rotate([](SettingsEffectRotate& s) {
        s.angle = 10;
        s.sizeMode = SettingsEffectRotate::SizeMode::PAD;
    });
    VideoRef frame = RunFrame(effect, MakeNoiseFrame(PixFmt::RGBA, 64, 48));
    ASSERT_TRUE(frame);
    std::string const description = Options(effect);
    Core::Property const settings = effect->GetSettings();

    double const inf = std::numeric_limits<double>::infinity();
    // The largest double is itself finite, yet it must be refused with the same message as NaN and
    // the infinities.
    for (double angle : {std::nan(""), inf, -inf, std::numeric_limits<double>::max()}) {
        SCOPED_TRACE(angle);
        SettingsEffectRotate bad;
        bad.angle = angle;
        bad.sizeMode = SettingsEffectRotate::SizeMode::PAD;
        EXPECT_EQ(ThrownDescription([&] { effect->SetSettings(bad); }),
                  "The rotation angle must be a finite number");
        EXPECT_EQ(Options(effect), description);
        EXPECT_EQ(effect->GetSettings(), settings);
        VideoRef again = RunFrame(effect, MakeNoiseFrame(PixFmt::RGBA, 64, 48));
        ASSERT_TRUE(again);
        // In PAD mode the output size follows from the angle, so an unchanged width shows that
        // frames are still turned by 10 degrees.
        EXPECT_EQ(again->GetWidth(), frame->GetWidth());
    }
}

// pad rounds its size down to the chroma grid, which on an odd input of a
// subsampled format cut into the picture and failed; the size is rounded up
// there, the picture is kept whole and the new column and row are border.
TEST(InputLimits, BordersOnOddSubsampledInputRoundUp) {
    using Mode = SettingsEffectBorder::Mode;
    struct Case {
        char const* name;
        std::function<EffectRef()> make;
        PixFmt format;
        uint32_t width, height, outWidth, outHeight;
        uint32_t x, y;  // where the picture lands
    };
    // A part of 0.001 of 321 or 241 is less than a pixel, so the growth comes from rounding alone:
    // 4:2:0 needs multiples of 2 (321x241 becomes 322x242), 4:1:0 multiples of 4 (324x244). With 2
    // pixels on top, 25 + 2 = 27 becomes 28 and the picture starts in row 2.
    std::vector<Case> const cases = {
        {"own side", [] { return PartBorder(Mode::OWN_SIDE, 0.001); }, PixFmt::YUV420P, 321, 241,
         322, 242, 0, 0},
        {"width", [] { return PartBorder(Mode::WIDTH, 0.001); }, PixFmt::YUV420P, 321, 241, 322,
         242, 0, 0},
        {"height", [] { return PartBorder(Mode::HEIGHT, 0.001); }, PixFmt::YUV420P, 321, 241, 322,
         242, 0, 0},
        {"shorter", [] { return PartBorder(Mode::SHORTER, 0.001); }, PixFmt::YUV420P, 321, 241, 322,
         242, 0, 0},
        {"longer", [] { return PartBorder(Mode::LONGER, 0.001); }, PixFmt::YUV420P, 321, 241, 322,
         242, 0, 0},
        {"pixels, top only", [] { return PixelBorder(0, 0, 2, 0); }, PixFmt::YUV420P, 33, 25, 34,
         28, 0, 2},
        {"4:1:0", [] { return PartBorder(Mode::OWN_SIDE, 0.001); }, PixFmt::YUV410P, 321, 241, 324,
         244, 0, 0},
        {"even input keeps pad's size", [] { return PartBorder(Mode::OWN_SIDE, 0.1); },
         PixFmt::YUV420P, 320, 240, 384, 288, 32, 24},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EffectRef const effect = c.make();
        VideoRef const in = MakeNoiseFrame(c.format, c.width, c.height);
        VideoRef const out = RunFrame(effect, in);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetWidth(), c.outWidth);
        EXPECT_EQ(out->GetHeight(), c.outHeight);

        FormatRef format =
            Conf::IFormatCodecVideo::Create(c.format, Conf::FrameInfo{c.width, c.height, 1, 1});
        // The negotiated size must equal that of the real frames, or whatever is set up from the
        // format would not match them.
        c.make()->UpdateFormatCodec(format);
        EXPECT_EQ(format->GetFrameInfo().width, c.outWidth);
        EXPECT_EQ(format->GetFrameInfo().height, c.outHeight);

        // The picture, and black border (luma 16) in the last column. pad
        // itself paints the border over an odd last column and row.
        int mismatches = 0;
        // Clearing the lowest bit drops an odd last column and row: 321x241 is compared over
        // 320x240, while an even input is compared whole.
        for (uint32_t y = 0; y < (c.height & ~1u); ++y)
            for (uint32_t x = 0; x < (c.width & ~1u); ++x)
                mismatches += At(out, 0, x + c.x, y + c.y) != At(in, 0, x, y);
        // Mismatches are summed first, so a shifted picture gives one failure instead of one per
        // pixel.
        EXPECT_EQ(mismatches, 0);
        for (uint32_t y = 0; y < c.outHeight; ++y)
            EXPECT_EQ(At(out, 0, c.outWidth - 1, y), 16) << "last column, row " << y;
    }
}

}  // namespace
}  // namespace test
