#include <gtest/gtest.h>

#include "Proc/Interfaces/IEffectNegateVideo.h"
#include "TestSupport.h"

namespace test {
namespace {

TEST(NegateVideo, InvertsAllColourChannelsOnRgb24) {
    auto effect = CreateVideoEffect(IEffectNegateVideo::CLASS_ID);
    SettingsEffectNegateVideo settings;
    settings.channels = 7;
    effect->SetSettings(settings);
    VideoRef in = MakeNoiseFrame(PixFmt::RGB24, 33, 17);
    VideoRef out = RunFrame(effect, in);
    ASSERT_TRUE(out);
    ASSERT_NE(out.get(), in.get());
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 33 * 3; ++x) ASSERT_EQ(At(out, 0, x, y), 255 - At(in, 0, x, y));
}

}  // namespace
}  // namespace test
