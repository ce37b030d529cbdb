// Interlaced frames stay marked so through every effect that makes a new
// frame, with their field order, so that a deinterlacer later in a chain
// still finds them; only the deinterlacers' pictures are progressive.
#include <gtest/gtest.h>

#include "EffectDriver.h"
#include "Proc/Interfaces/IDeinterlace.h"
#include "TestSupport.h"

namespace test {
namespace {

// One interlaced frame with alpha (so that the converter has to convert)
// through the effect with ordinary settings; what comes out, drained if held.
VideoRef RunInterlaced(RegisteredEffect const& entry, VideoRef const& in) {
    AnyEffect const effect = Create(entry);
    if (!entry.parameters.empty())
        ApplySettings(effect, entry, WorkingSettings(entry), true);
    VideoRef frame = in;
    effect.video->Process(frame);
    if (!frame)
        effect.video->Process(frame);
    return frame;
}

TEST(InterlacedFrames, EveryEffectKeepsTheMarkAndFieldOrder) {
    int madeNew = 0;
    for (RegisteredEffect const& entry : RegisteredEffects()) {
        if (entry.audio)
            continue;
        for (bool tff : {true, false}) {
            std::string const what = entry.classId + "/" + entry.implName + (tff ? " tff" : " bff");
            VideoRef const in = MakeNoiseFrame(PixFmt::RGBA, 64, 48, 3);
            in->SetInterlaced(true);
            in->SetTopFieldFirst(tff);
            in->SetTime(40000);
            in->SetDuration(40000);
            VideoRef frame;
            EXPECT_EQ("", ThrownDescription([&] { frame = RunInterlaced(entry, in); })) << what;
            ASSERT_TRUE(frame) << what;
            madeNew += frame != in;
            if (entry.classId == IDeinterlace::CLASS_ID) {
                EXPECT_FALSE(frame->IsInterlaced()) << what;
            } else {
                EXPECT_TRUE(frame->IsInterlaced()) << what;
                EXPECT_EQ(tff, frame->IsTopFieldFirst()) << what;
            }
        }
    }
    EXPECT_GT(madeNew, 20);
}

}  // namespace
}  // namespace test
