// Rotation's pad and crop sizes at the angles where the crop turns to the
// rotated frame's own aspect (between 45 and 135 degrees either way): the
// written size and the frame the filter gives.
#include <gtest/gtest.h>

#include "Proc/Interfaces/IEffectRotate.h"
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

}  // namespace
}  // namespace test
