// Rotation's pad and crop sizes at the angles where the crop turns to the
// rotated frame's own aspect (between 45 and 135 degrees either way), and
// sizes written whatever the process locale.
#include <gtest/gtest.h>

#include "Proc/Effects/EffectsFF/EffectFFMPEG.h"
#include "Proc/Interfaces/IEffectRotate.h"
#include "Proc/Settings/SettingsEffectDeshake.h"
#include "TestSupport.h"

namespace test {
namespace {

using Mode = SettingsEffectRotate::SizeMode;

TEST(RotateSizeRules, PadAndCropBeyondTheDiagonal) {
    struct Case {
        double degrees;
        Mode::Value mode;
        char const* size;
        uint32_t width, height;
    };
    Case const cases[] = {
        {60, Mode::CROP, "angle=1.047:fillcolor=0x000000ff:out_w=312:out_h=418", 312, 418},
        {-60, Mode::CROP, "angle=-1.047:fillcolor=0x000000ff:out_w=312:out_h=418", 312, 418},
        {100, Mode::CROP, "angle=1.745:fillcolor=0x000000ff:out_w=394:out_h=526", 394, 526},
        {200, Mode::CROP, "angle=3.491:fillcolor=0x000000ff:out_w=458:out_h=344", 458, 344},
        {60, Mode::PAD, "angle=1.047:fillcolor=0x000000ff:out_w=736:out_h=794", 736, 794},
        {100, Mode::PAD, "angle=1.745:fillcolor=0x000000ff:out_w=584:out_h=714", 584, 714},
        {200, Mode::PAD, "angle=3.491:fillcolor=0x000000ff:out_w=766:out_h=670", 766, 670},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.degrees);
        SCOPED_TRACE(c.mode);
        auto const effect = CreateVideoEffect(IEffectRotate::CLASS_ID);
        SettingsEffectRotate s;
        s.angle = c.degrees;
        s.sizeMode = c.mode;
        effect->SetSettings(s);
        VideoRef const out = RunFrame(effect, MakeNoiseFrame(PixFmt::YUV444P, 640, 480));
        ASSERT_TRUE(out);
        EXPECT_EQ(effect->GetStatistic()["Options"].GetString(), std::string("rotate=") + c.size);
        EXPECT_EQ(out->GetWidth(), c.width);
        EXPECT_EQ(out->GetHeight(), c.height);
    }
}

// Sizes of four digits and the angle stay plain under a locale that writes
// a decimal comma and groups thousands; so does the deshake block size.
TEST(RotateSizeRules, DescriptionsIgnoreTheLocale) {
    ScopedCommaLocale const commaLocale;
    SettingsEffectRotate sized;
    sized.angle = 10;
    sized.sizeMode = Mode::SIZE;
    sized.outWidth = 1920;
    sized.outHeight = 1080;
    SettingsEffectRotate padded = sized;
    padded.sizeMode = Mode::PAD;
    struct Case {
        SettingsEffectRotate settings;
        char const* expected;
    };
    Case const cases[] = {
        {sized, "rotate=angle=0.175:fillcolor=0x000000ff:out_w=1920:out_h=1080"},
        {padded, "rotate=angle=0.175:fillcolor=0x000000ff:out_w=2078:out_h=1398"},
    };
    for (auto const& c : cases) {
        auto const effect = CreateVideoEffect(IEffectRotate::CLASS_ID);
        effect->SetSettings(c.settings);
        ASSERT_TRUE(RunFrame(
            effect, MakeFrame(PixFmt::GRAY8, 1920, 1080, [](int, int, int) { return 9; })));
        EXPECT_EQ(effect->GetStatistic()["Options"].GetString(), c.expected);
    }

    auto const deshake = CreateVideoEffect(SettingsEffectDeshake::CLASS_ID);
    SettingsEffectDeshake block;
    block.blockSize = 1000;
    deshake->SetSettings(block);
    EXPECT_EQ(deshake->GetStatistic()["Options"].GetString(), "deshake=rx=64:ry=64:blocksize=1000");
}

// After a frame the settings hold the computed size, so the same settings
// set again count as a change; the next frame computes the same size again
// and keeps its graph.
TEST(RotateSizeRules, SameSettingsAgainAfterAFrame) {
    auto const effect = CreateVideoEffect(IEffectRotate::CLASS_ID);
    auto const& current = dynamic_cast<IEffectRotate const&>(*effect).GetSettings2();
    SettingsEffectRotate s;
    s.angle = 10;
    s.sizeMode = Mode::CROP;
    effect->SetSettings(s);
    ASSERT_TRUE(RunFrame(effect, MakeNoiseFrame(PixFmt::RGB24, 640, 480)));
    EXPECT_EQ(current.outWidth, 526);
    std::string const description = effect->GetStatistic()["Options"].GetString();

    effect->SetSettings(s);
    EXPECT_EQ(current.outWidth, 0) << "the size as given";
    EXPECT_EQ(effect->GetStatistic()["Options"].GetString(), description);
    uint64_t const before = EffectFFMPEG::GraphsBuilt();
    ASSERT_TRUE(RunFrame(effect, MakeNoiseFrame(PixFmt::RGB24, 640, 480)));
    EXPECT_EQ(EffectFFMPEG::GraphsBuilt() - before, 0u);
    EXPECT_EQ(current.outWidth, 526);
    EXPECT_EQ(current.outHeight, 394);
}

}  // namespace
}  // namespace test
