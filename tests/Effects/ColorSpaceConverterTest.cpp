// The colour-space converter through the factory: pass-through, scaler reuse,
// alpha premultiplication on pixels, palette output, carried properties and
// its failures.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include "Conf/Interfaces/IFormatCodec.h"
#include "Core/Interfaces/Statistics.h"
#include "Proc/Settings/SettingsColorspaceConverter.h"
#include "Proc/Settings/SettingsEffectFlip.h"
#include "TestSupport.h"

namespace test {
namespace {

// Builds the converter through the factory, so the tests run whatever is registered under the
// class id. The list is taken by value and moved into the settings, and the tests below leave
// `hasAlpha` at its default of true.
EffectRef Converter(std::vector<PixFmt> formats, bool hasAlpha = true) {
    EffectRef effect = CreateVideoEffect(SettingsColorspaceConverter::CLASS_ID);
    effect->SetSettings(SettingsColorspaceConverter(std::move(formats), hasAlpha));
    return effect;
}

// `in` converted by a bare libswscale context at equal size (point sampling).
VideoRef BareConvert(VideoRef const& in, PixFmt format) {
    return Swscaled(in, format, int(in->GetWidth()), int(in->GetHeight()), SWS_POINT);
}

// Loop bounds come from `a` alone, so `b` must have the same size; only the plane count is checked
// first. A failed ASSERT leaves this helper, not the test that called it.
void ExpectSamePlanes(VideoRef const& a, VideoRef const& b) {
    ASSERT_EQ(PlaneCount(a), PlaneCount(b));
    for (int p = 0; p < PlaneCount(a); ++p)
        for (int y = 0; y < PlaneRows(a, p); ++y)
            for (int x = 0; x < PlaneRowBytes(a, p); ++x)
                ASSERT_EQ(At(a, p, x, y), At(b, p, x, y)) << p << " " << x << "," << y;
}

// Counts over everything captured so far, so the results are running totals, not counts since the
// last call. The search text must match the logged spelling letter for letter.
int LossLines(TraceCapture& trace) {
    int n = 0;
    for (auto const& line : trace.Lines())
        n += line.find("Color space convertion from ") != std::string::npos;
    return n;
}

TEST(ColorSpaceConverter, AcceptableFramePassesAsTheSameObject) {
    // The frame's format stands second in the list, so it must be accepted by membership, not only
    // when it is the first choice.
    EffectRef effect = Converter({PixFmt::RGB24, PixFmt::YUV420P});
    TraceCapture trace;
    VideoRef frame = MakeNoiseFrame(PixFmt::YUV420P, 32, 16);
    // Comparing the pointers rules out a copy with equal pixels.
    EXPECT_EQ(RunFrame(effect, frame).get(), frame.get());
    EXPECT_TRUE(trace.Lines().empty());
    // A frame that passes through must not be counted, so this stays 0 after one call.
    EXPECT_EQ(effect->GetStatistic()["Count"].GetInt64(), 0);
    EXPECT_EQ(effect->GetStatistic()[Core::PerformanceTimer::IMPL_NAME].GetString(),
              SettingsColorspaceConverter::CLASS_ID + "_" + ImplNames::FFMPEG);
}

TEST(ColorSpaceConverter, ScalerReusedUntilFormatOrSizeChanges) {
    // rgba to yuv420p loses alpha and chroma: the format choice, made only
    // when the scaler is built, writes its loss line each time.
    EffectRef effect = Converter({PixFmt::YUV420P});
    // One capture spans all the steps and both settings changes, which is why the expected numbers
    // only grow.
    TraceCapture trace;
    struct Step {
        PixFmt format;
        int w, h;
        uint32_t num, den;
        int builds;
    };
    // The last column is the total number of scaler builds after that step. The first frame gives
    // 1, width 34 gives 2, height 18 gives 3 and BGRA gives 4; repeating a step or changing only
    // the aspect adds nothing.
    std::vector<Step> const steps = {
        {PixFmt::RGBA, 32, 16, 1, 1, 1}, {PixFmt::RGBA, 32, 16, 1, 1, 1},
        {PixFmt::RGBA, 32, 16, 4, 3, 1},  // aspect only: reused
        {PixFmt::RGBA, 34, 16, 4, 3, 2}, {PixFmt::RGBA, 34, 18, 4, 3, 3},
        {PixFmt::BGRA, 34, 18, 4, 3, 4}, {PixFmt::BGRA, 34, 18, 4, 3, 4},
    };
    for (auto const& s : steps) {
        VideoRef in = MakeNoiseFrame(s.format, s.w, s.h);
        // The casts are needed because braces refuse the narrowing from uint32_t to the int
        // members of AVRational.
        in->GetAVFrame()->sample_aspect_ratio = AVRational{int(s.num), int(s.den)};
        VideoRef out = RunFrame(effect, in);
        EXPECT_EQ(out->GetPixelFormat(), PixFmt::YUV420P);
        EXPECT_EQ(LossLines(trace), s.builds) << s.w << "x" << s.h;
    }
    // A real settings change drops the scaler; the same settings keep it.
    effect->SetSettings(SettingsColorspaceConverter({PixFmt::YUV420P}, true));
    // Format and size equal those of the last step, so only the settings could cause a rebuild
    // here. The total stays 4 for an equal list and becomes 5 once GRAY8 is added.
    RunFrame(effect, MakeNoiseFrame(PixFmt::BGRA, 34, 18));
    EXPECT_EQ(LossLines(trace), 4);
    effect->SetSettings(SettingsColorspaceConverter({PixFmt::YUV420P, PixFmt::GRAY8}, true));
    RunFrame(effect, MakeNoiseFrame(PixFmt::BGRA, 34, 18));
    EXPECT_EQ(LossLines(trace), 5);
}

TEST(ColorSpaceConverter, AlphaIsMultipliedIntoATargetWithoutAlpha) {
    // Both sizes are even, so each chroma sample covers a full block of 2 by 2 pixels, while 38 is
    // no multiple of 4 and leaves a remainder for code that works in larger steps.
    int const w = 38, h = 22;
    VideoRef in = MakeNoiseFrame(PixFmt::RGBA, w, h, 5);
    VideoRef out = RunFrame(Converter({PixFmt::YUV420P}), in);
    ASSERT_EQ(out->GetPixelFormat(), PixFmt::YUV420P);
    // The reference without multiplication: the expected values below are computed from it, so the
    // test checks the alpha step and not the colour matrix.
    VideoRef plain = BareConvert(in, PixFmt::YUV420P);
    auto alpha = [&](int x, int y) { return int(At(in, 0, 4 * x + 3, y)); };
    // The factor is alpha + 1 over 256, so alpha 255 keeps a value exactly and alpha 0 gives 0.
    // Alpha 127 on luma 200 gives 128 * 200 >> 8 = 100.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(At(out, 0, x, y), ((alpha(x, y) + 1) * At(plain, 0, x, y)) >> 8)
                << x << "," << y;
    for (int p = 1; p <= 2; ++p)
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x) {
                // A chroma sample takes the mean alpha of its four pixels, rounded down: 10, 11,
                // 11 and 11 sum to 43 and give 10.
                int const a = (alpha(2 * x, 2 * y) + alpha(2 * x + 1, 2 * y) +
                               alpha(2 * x, 2 * y + 1) + alpha(2 * x + 1, 2 * y + 1)) >>
                              2;
                // Chroma is scaled around its neutral value 128, so a transparent pixel turns
                // grey, not green. The division rounds toward zero, unlike a shift: with a = 127
                // and chroma 127, t is -128 and the result is 128, where a shift would give 127.
                int const t = (a + 1) * (At(plain, p, x, y) - 128);
                ASSERT_EQ(At(out, p, x, y), t / 256 + 128) << p << " " << x << "," << y;
            }

    // Packed 24-bit and grey targets: every byte by its own pixel's alpha.
    for (PixFmt target : {PixFmt::RGB24, PixFmt::GRAY8}) {
        VideoRef o = RunFrame(Converter({target}), in);
        VideoRef p = BareConvert(in, target);
        // Dividing the byte position by this finds the pixel whose alpha applies: byte 7 of an
        // RGB24 row belongs to pixel 2.
        int const bytes = target == PixFmt::RGB24 ? 3 : 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * bytes; ++x)
                ASSERT_EQ(At(o, 0, x, y), ((alpha(x / bytes, y) + 1) * At(p, 0, x, y)) >> 8);
    }

    // A target that keeps alpha is not multiplied.
    VideoRef kept = RunFrame(Converter({PixFmt::YUVA420P}), in);
    ASSERT_EQ(kept->GetPixelFormat(), PixFmt::YUVA420P);
    // All planes must equal the bare conversion, the alpha plane included, so neither colour nor
    // alpha may be touched.
    ExpectSamePlanes(kept, BareConvert(in, PixFmt::YUVA420P));
}

TEST(ColorSpaceConverter, PaletteTargetGivesIndicesFromOneAndOpaqueEntries) {
    // Even grey levels: one octree leaf per colour.
    VideoRef in = MakeFrame(PixFmt::RGB24, 40, 30,
                            [](int, int x, int y) { return uint8_t((x / 3) * 40 + y * 4); });
    // The cast in the generator wraps: pixel 10 of row 0 gives 400 - 256 = 144. Each level is a
    // multiple of 4, so there are at most 64 colours and the palette has room for all of them.
    VideoRef out = RunFrame(Converter({PixFmt::PAL8}), in);
    ASSERT_EQ(out->GetPixelFormat(), PixFmt::PAL8);
    // PAL8 keeps its palette in the second plane, four bytes per entry, with the indices in the
    // first.
    uint8_t const* palette = out->GetAVFrame()->data[1];
    // Entry 0 is opaque black and is kept apart from the picture's colours; the loop below checks
    // that no pixel uses it.
    EXPECT_EQ(palette[0], 0);
    EXPECT_EQ(palette[1], 0);
    EXPECT_EQ(palette[2], 0);
    EXPECT_EQ(palette[3], 255);
    int highest = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            int const i = At(out, 0, x, y);
            ASSERT_GE(i, 1);
            highest = std::max(highest, i);
        }
    // Only entries up to the highest index in use are checked; nothing is required of those after
    // it.
    for (int i = 1; i <= highest; ++i)
        EXPECT_EQ(palette[4 * i + 3], 255) << i;
    // Few colours: each pixel's entry is its own colour (blue, green, red).
    for (int y = 0; y < 30; y += 7)
        for (int x = 0; x < 40; x += 5) {
            // Palette entries are stored in the opposite byte order to RGB24, so entry byte 2 is
            // compared with pixel byte 0.
            uint8_t const* e = palette + 4 * At(out, 0, x, y);
            EXPECT_EQ(e[2], At(in, 0, 3 * x, y));
            EXPECT_EQ(e[1], At(in, 0, 3 * x + 1, y));
            EXPECT_EQ(e[0], At(in, 0, 3 * x + 2, y));
        }
}

TEST(ColorSpaceConverter, OutputCarriesTimesSizeAndAspect) {
    VideoRef in = MakeNoiseFrame(PixFmt::RGB24, 30, 20);
    in->GetAVFrame()->sample_aspect_ratio = AVRational{16, 15};
    in->SetTime(123456);
    in->SetDuration(33367);
    VideoRef out = RunFrame(Converter({PixFmt::YUV444P}), in);
    // Without this check a frame passed through unchanged would satisfy the time, size and aspect
    // checks below.
    ASSERT_NE(out.get(), in.get());
    EXPECT_EQ(out->GetPixelFormat(), PixFmt::YUV444P);
    EXPECT_EQ(out->GetTime(), 123456);
    EXPECT_EQ(out->GetDuration(), 33367);
    Conf::FrameInfo const info = out->GetFrameInfo();
    EXPECT_EQ(info.width, 30u);
    EXPECT_EQ(info.height, 20u);
    EXPECT_EQ(info.aspectNumerator, 16u);
    EXPECT_EQ(info.aspectDenominator, 15u);
    // RGB24 has no alpha, so nothing is multiplied and the output must equal the bare conversion.
    ExpectSamePlanes(out, BareConvert(in, PixFmt::YUV444P));
}

TEST(ColorSpaceConverter, FormatNegotiationAndFailures) {
    auto format = Conf::IFormatCodecVideo::Create(PixFmt::RGBA, Conf::FrameInfo{64, 48, 1, 1});
    Converter({PixFmt::YUV420P, PixFmt::GRAY8})->UpdateFormatCodec(format);
    EXPECT_EQ(format->GetPixelFormat(), PixFmt::YUV420P);
    EXPECT_EQ(format->GetFrameInfo().width, 64u);

    // No settings are given to this effect, so both processing and negotiation must refuse to
    // work.
    EffectRef empty = CreateVideoEffect(SettingsColorspaceConverter::CLASS_ID);
    VideoRef frame = MakeNoiseFrame(PixFmt::RGB24, 8, 8);
    // A second reference to the frame, to prove after the exception that the caller's own was not
    // replaced.
    VideoRef kept = frame;
    EXPECT_EQ(ThrownDescription([&] { empty->Process(frame); }), "Object not initialised");
    EXPECT_EQ(frame.get(), kept.get());
    EXPECT_EQ(ThrownDescription([&] { empty->UpdateFormatCodec(format); }),
              "Object not initialised");

    auto unknown = Conf::IFormatCodecVideo::Create(PixFmt::NONE, Conf::FrameInfo{8, 8, 1, 1});
    EXPECT_EQ(ThrownDescription([&] { Converter({PixFmt::RGB24})->UpdateFormatCodec(unknown); }),
              "Transform isn't possible");
    // A value the host's table lacks is refused, never taken for another.
    EXPECT_EQ(ThrownDescription([&] { RunFrame(Converter({static_cast<PixFmt>(1000)}), frame); }),
              "Unsupported pixel format 1000");

    // Settings reach this effect only as the typed object; both calls that use a property tree are
    // refused.
    EffectRef effect = Converter({PixFmt::RGB24});
    EXPECT_EQ(ThrownDescription([&] { effect->GetSettings(); }), "Deprecated API");
    EXPECT_EQ(ThrownDescription([&] {
                  effect->SetSettings(Core::Property(SettingsColorspaceConverter::CLASS_ID));
              }),
              "Deprecated API");
    EXPECT_THROW(effect->SetSettings(SettingsEffectFlip()), std::bad_cast);
    // Read after two refused changes: the earlier format list must still be held.
    auto const& held = dynamic_cast<SettingsColorspaceConverter const&>(effect->GetSettingsBase());
    EXPECT_EQ(held.formats, std::vector<PixFmt>{PixFmt::RGB24});
}

}  // namespace
}  // namespace test
