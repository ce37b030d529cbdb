// The rotate kernel against FFmpeg's rotate filter: every 8-bit format the
// filter takes, angles of every quadrant, each size mode, opaque and
// translucent fills, odd sizes and bottom-up input. The effect must give the
// filter's bytes without building a graph.
#include <gtest/gtest.h>

#include <random>

extern "C" {
#include <libavutil/log.h>
}

#include "Proc/Effects/EffectsFF/EffectFFMPEG.h"
#include "Proc/Effects/EffectsFF/EffectFFMPEGVideo.h"
#include "Proc/Interfaces/IEffectRotate.h"
#include "Proc/Settings/SettingsEffectFlip.h"
#include "TestSupport.h"

namespace test {
namespace {

using Mode = SettingsEffectRotate::SizeMode;

char const* const g_kernelFormats[] = {"gbrp",     "gbrap",   "argb",     "rgba",     "abgr",
                                       "bgra",     "0rgb",    "rgb0",     "0bgr",     "bgr0",
                                       "rgb24",    "bgr24",   "gray",     "yuv410p",  "yuv444p",
                                       "yuvj444p", "yuv420p", "yuvj420p", "yuva444p", "yuva420p"};

VideoRef Filtered(std::string const& description, VideoRef frame) {
    auto const graph = EffectFFMPEGVideo::Create(description, VideoInputKey::Of(*frame));
    graph->Process(frame);
    return frame;
}

VideoRef UpsideDown(VideoRef frame) {
    SettingsEffectFlip flip;
    flip.vertical = true;
    auto const effect = CreateVideoEffect(SettingsEffectFlip::CLASS_ID);
    effect->SetSettings(flip);
    return RunFrame(effect, frame);
}

TEST(RotateKernel, GivesTheFiltersBytesWithoutAGraph) {
    struct Case {
        double degrees;
        Mode::Value mode;
        int width, height;
        Color fill;
        bool bottomUp;
    };
    Color const black{0, 0, 0, 255}, orange{0xf3, 0x80, 0x12, 255}, glass{0x20, 0xc0, 0x60, 0x40};
    std::vector<Case> cases = {
        {20, Mode::KEEP, 64, 48, black, false},  {-33.3, Mode::KEEP, 33, 17, orange, false},
        {135, Mode::PAD, 41, 29, orange, false}, {200, Mode::CROP, 64, 36, glass, false},
        {271, Mode::KEEP, 7, 5, orange, true},   {-100, Mode::SIZE, 30, 50, black, false},
        {0.5, Mode::KEEP, 2, 1, orange, false},  {45, Mode::KEEP, 1, 1, black, true},
        {359, Mode::CROP, 99, 3, black, false},  {89.9, Mode::PAD, 16, 96, glass, false},
    };
    // The translucent fills' conversions of full-range formats would warn.
    int const level = av_log_get_level();
    av_log_set_level(AV_LOG_ERROR);
    std::mt19937 random(7);
    for (int i = 0; i < 20; ++i) {
        Color const fill{uint8_t(random()), uint8_t(random()), uint8_t(random()),
                         uint8_t(random() % 2 ? 255 : random())};
        cases.push_back({int(random() % 72000) / 100.0 - 360, Mode::Value(random() % 4),
                         1 + int(random() % 90), 1 + int(random() % 90), fill, random() % 4 == 0});
    }
    for (char const* name : g_kernelFormats) {
        PixFmtDescription const* const format = PixFmtDescription::Find(name);
        if (!format)
            continue;  // no host counterpart
        for (Case const& c : cases) {
            SettingsEffectRotate s;
            s.angle = c.degrees;
            s.sizeMode = c.mode;
            s.fillColor = c.fill;
            s.outWidth = c.width + 7;
            s.outHeight = c.height / 2 + 1;
            auto const effect = CreateVideoEffect(IEffectRotate::CLASS_ID);
            effect->SetSettings(s);
            VideoRef in = MakeNoiseFrame(format->format, c.width, c.height, 11);
            if (c.bottomUp)
                in = UpsideDown(in);
            uint64_t const before = EffectFFMPEG::GraphsBuilt();
            VideoRef const ours = RunFrame(effect, in);
            bool const graphless = EffectFFMPEG::GraphsBuilt() == before;
            std::string const description = Options(effect);
            SCOPED_TRACE(std::string(name) + " " + std::to_string(c.width) + "x" +
                         std::to_string(c.height) + (c.bottomUp ? " bottom-up " : " ") +
                         description);
            // A translucent fill outside the crop mode converts to an alpha
            // format first: that stays a graph.
            EXPECT_EQ(graphless, description.rfind("rotate=", 0) == 0);
            ASSERT_TRUE(ours);
            EXPECT_EQ(ours->GetFrameInfo(), Filtered(description, in)->GetFrameInfo());
            EXPECT_EQ(DifferingBytes(ours, Filtered(description, in)), 0);
        }
    }
    av_log_set_level(level);
}

TEST(RotateKernel, AnglesBeyondItsRangeAreLeftToTheGraph) {
    // Too large for whole turns to be taken off: the filter's own int
    // conversion is all that can be said of them.
    for (double const degrees : {1e20, -3e18}) {
        SettingsEffectRotate s;
        s.angle = degrees;
        auto const effect = CreateVideoEffect(IEffectRotate::CLASS_ID);
        effect->SetSettings(s);
        uint64_t const before = EffectFFMPEG::GraphsBuilt();
        EXPECT_TRUE(RunFrame(effect, MakeNoiseFrame(PixFmt::YUV420P, 16, 8)));
        EXPECT_EQ(EffectFFMPEG::GraphsBuilt() - before, 1u) << degrees;
    }
}

}  // namespace
}  // namespace test
