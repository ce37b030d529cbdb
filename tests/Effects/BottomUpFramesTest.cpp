// Frames with bottom-up rows (negative line sizes, as a vertical flip hands
// them over) are read correctly by every effect: the same picture stored
// top-down gives the same output.
#include <gtest/gtest.h>

#include "Proc/Interfaces/IEffectBorder.h"
#include "Proc/Interfaces/IEffectColorBalance.h"
#include "Proc/Interfaces/IEffectColorChannelMixer.h"
#include "Proc/Interfaces/IEffectEdgeDetect.h"
#include "Proc/Interfaces/IEffectEmboss.h"
#include "Proc/Interfaces/IEffectNegateVideo.h"
#include "Proc/Interfaces/IEffectRotate.h"
#include "Proc/Interfaces/IEffectSmartBlur.h"
#include "Proc/Interfaces/IEffectVignette.h"
#include "Proc/Settings/SettingsColorspaceConverter.h"
#include "Proc/Settings/SettingsEffectTranspose.h"
#include "TestSupport.h"

namespace test {
namespace {

TEST(BottomUpFrames, EveryEffectReadsThemAsTopDown) {
    struct Case {
        char const* name;
        std::function<EffectRef()> make;
    };
    std::vector<Case> const cases = {
        {"negate", [] { return MakeEffect<IEffectNegateVideo>([](auto& s) { s.channels = 7; }); }},
        {"border",
         [] {
             return MakeEffect<IEffectBorder>([](auto& s) {
                 s.left = 6;
                 s.top = 4;
                 s.bottom = 2;
             });
         }},
        {"transpose",
         [] {
             return MakeEffect<SettingsEffectTranspose>(
                 SettingsEffectTranspose::CLASS_ID,
                 [](SettingsEffectTranspose& s) { s.quarterTurns = 1; });
         }},
        {"hflip", [] { return MakeFlip(true, false); }},
        {"vflip", [] { return MakeFlip(false, true); }},
        {"flip both", [] { return MakeFlip(true, true); }},
        {"rotate", [] { return MakeEffect<IEffectRotate>([](auto& s) { s.angle = 20; }); }},
        {"colorbalance",
         [] { return MakeEffect<IEffectColorBalance>([](auto& s) { s.hue = 40; }); }},
        {"channelmixer",
         [] {
             return MakeEffect<IEffectColorChannelMixer>([](auto& s) {
                 s.rr = 0;
                 s.rb = 1;
             });
         }},
        {"smartblur",
         [] { return MakeEffect<IEffectSmartBlur>([](auto& s) { s.lumaStrength = 100; }); }},
        {"vignette",
         [] { return MakeEffect<IEffectVignette>([](auto& s) { s.shape.strength = 5; }); }},
        {"emboss", [] { return MakeEffect<IEffectEmboss>([](auto& s) { s.offset = 2; }); }},
        {"edgedetect", [] { return MakeEffect<IEffectEdgeDetect>([](auto&) {}); }},
    };
    for (PixFmt format : {PixFmt::YUV420P, PixFmt::RGB24}) {
        VideoRef const picture = MakeNoiseFrame(format, 48, 32);
        for (auto const& c : cases) {
            // The picture upside down, handed over bottom-up by a vertical
            // flip (afresh: a case may leave its input stored top-down)...
            VideoRef const bottomUp = RunFrame(MakeFlip(false, true), picture);
            ASSERT_LT(static_cast<IDataVideo const&>(*bottomUp).GetAVFrame()->linesize[0], 0)
                << c.name;
            // ...and the same picture stored top-down.
            VideoRef const topDown = bottomUp->Clone(false);
            VideoRef const expected = RunFrame(c.make(), topDown);
            VideoRef const actual = RunFrame(c.make(), bottomUp);
            ASSERT_TRUE(expected && actual) << c.name;
            ASSERT_EQ(actual->GetFrameInfo(), expected->GetFrameInfo()) << c.name;
            EXPECT_EQ(DifferingBytes(actual, expected), 0)
                << c.name << " on " << static_cast<int>(format);
        }
    }
}

// The converter multiplies alpha in with kernels, which step rows by
// unsigned line sizes: an alpha plane read bottom-up must reach them top-down.
TEST(BottomUpFrames, TheConverterPremultipliesThemAsTopDown) {
    VideoRef const picture = MakeNoiseFrame(PixFmt::YUVA420P, 38, 22, 5);
    VideoRef const bottomUp = RunFrame(MakeFlip(false, true), picture);
    ASSERT_LT(static_cast<IDataVideo const&>(*bottomUp).GetAVFrame()->linesize[3], 0);
    VideoRef const topDown = bottomUp->Clone(false);
    auto convert = [](VideoRef const& frame) {
        EffectRef effect = CreateVideoEffect(SettingsColorspaceConverter::CLASS_ID);
        effect->SetSettings(SettingsColorspaceConverter({PixFmt::YUV420P}, true));
        return RunFrame(effect, frame);
    };
    VideoRef const expected = convert(topDown);
    VideoRef const actual = convert(bottomUp);
    ASSERT_TRUE(expected && actual);
    EXPECT_EQ(DifferingBytes(actual, expected), 0);
}

}  // namespace
}  // namespace test
