// Rotation by any angle: the descriptions it writes around the rotate
// filter, the quarter turns it hands to the transpose effect, and pixels.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <typeinfo>

#include "Core/Interfaces/Statistics.h"
#include "Proc/Effects/EffectsFF/EffectFFMPEG.h"
#include "Proc/Interfaces/IEffectRotate.h"
#include "Proc/Settings/SettingsEffectFlip.h"
#include "QuarterTurns.h"

namespace test {
namespace {

using EffectRef = boost::intrusive_ptr<IOneInputEffectVideo>;
using FormatRef = boost::intrusive_ptr<Conf::IFormatCodecVideo>;
using Mode = SettingsEffectRotate::SizeMode;

// The defaults give an opaque fill, the input's own size and no bilinear sampling, so a test names
// just what it departs from. Alpha is the one fill channel set here; red, green and blue keep the
// struct's defaults, seen as 000000 in the expected descriptions.
SettingsEffectRotate Rotation(double angle, Mode::Value mode = Mode::KEEP, uint8_t alpha = 255,
                              bool bilinear = false) {
    SettingsEffectRotate s;
    s.angle = angle;
    s.sizeMode = mode;
    s.bilinear = bilinear;
    s.fillColor.alpha = alpha;
    return s;
}

// Settings go in before any frame has been seen, so whatever depends on a frame's size or format
// is still undecided when this returns.
EffectRef Rotate(SettingsEffectRotate const& s) {
    auto effect = CreateVideoEffect(IEffectRotate::CLASS_ID);
    effect->SetSettings(s);
    return effect;
}

// The reference points into the effect, so it must not outlive it, and it shows later changes such
// as a size computed by a frame. The cast is to a reference: an effect that is no rotation throws
// std::bad_cast instead of giving null.
SettingsEffectRotate const& Settings2(EffectRef const& effect) {
    return dynamic_cast<IEffectRotate const&>(*effect).GetSettings2();
}

// The graph counter is shared by all effects and keeps growing, hence the difference: graphs from
// earlier tests don't matter, but a graph built elsewhere during the call would be counted too.
uint64_t Builds(std::function<void()> const& call) {
    uint64_t const before = EffectFFMPEG::GraphsBuilt();
    call();
    return EffectFFMPEG::GraphsBuilt() - before;
}

// Each case sets the settings, runs one frame if it names a format, then compares the text. The
// frame matters because pad and crop sizes derive from its dimensions and the format conversion
// for a translucent fill from its pixel format.
TEST(Rotate, Descriptions) {
    struct Case {
        char const* name;
        SettingsEffectRotate settings;
        PixFmt frameFormat;  // NONE: no frame before reading the description
        int width, height;
        char const* expected;
    };
    SettingsEffectRotate sized = Rotation(10, Mode::SIZE);
    sized.outWidth = 300;
    sized.outHeight = 200;
    // Three different channel values make a swapped order visible: the text must read 12, ab, ef,
    // then alpha 80.
    SettingsEffectRotate coloured = Rotation(10, Mode::KEEP, 0x80);
    coloured.fillColor.red = 0x12;
    coloured.fillColor.green = 0xab;
    coloured.fillColor.blue = 0xef;
    // Angles are written in radians after whole turns are taken off: 400 becomes 40 degrees
    // (0.698), 315 becomes -45 (-0.785), -730 becomes -10 (-0.175). The pad size for 640x480 at 10
    // degrees is the bounding box: 640 cos + 480 sin = 713.6, giving 714, and 640 sin + 480 cos =
    // 583.8, giving 584. The crop keeps 4:3 inside the turned picture: 640 / 1.2163 = 526.2 and
    // 480 / 1.2163 = 394.6, written as the even sizes 526 and 394.
    Case const cases[] = {
        {"10 degrees", Rotation(10, Mode::KEEP, 255, true), PixFmt::NONE, 0, 0,
         "rotate=angle=0.175:fillcolor=0x000000ff:bilinear=1"},
        {"translucent on rgb24", Rotation(10, Mode::KEEP, 128, true), PixFmt::RGB24, 64, 48,
         "format=rgba,rotate=angle=0.175:fillcolor=0x00000080:bilinear=1"},
        {"400 degrees", Rotation(400), PixFmt::NONE, 0, 0,
         "rotate=angle=0.698:fillcolor=0x000000ff"},
        {"315 degrees", Rotation(315), PixFmt::NONE, 0, 0,
         "rotate=angle=-0.785:fillcolor=0x000000ff"},
        {"-10 degrees", Rotation(-10), PixFmt::NONE, 0, 0,
         "rotate=angle=-0.175:fillcolor=0x000000ff"},
        {"-730 degrees", Rotation(-730), PixFmt::NONE, 0, 0,
         "rotate=angle=-0.175:fillcolor=0x000000ff"},
        {"just off a right angle", Rotation(90.00001), PixFmt::NONE, 0, 0,
         "rotate=angle=1.571:fillcolor=0x000000ff"},
        {"pad", Rotation(10, Mode::PAD), PixFmt::RGB24, 640, 480,
         "rotate=angle=0.175:fillcolor=0x000000ff:out_w=714:out_h=584"},
        {"crop", Rotation(10, Mode::CROP), PixFmt::RGB24, 640, 480,
         "rotate=angle=0.175:fillcolor=0x000000ff:out_w=526:out_h=394"},
        {"crop ignores a translucent fill", Rotation(10, Mode::CROP, 128), PixFmt::RGB24, 640, 480,
         "rotate=angle=0.175:fillcolor=0x00000080:out_w=526:out_h=394"},
        {"pad translucent", Rotation(10, Mode::PAD, 128), PixFmt::RGB24, 640, 480,
         "format=rgba,rotate=angle=0.175:fillcolor=0x00000080:out_w=714:out_h=584"},
        {"given size", sized, PixFmt::NONE, 0, 0,
         "rotate=angle=0.175:fillcolor=0x000000ff:out_w=300:out_h=200"},
        {"given size translucent",
         [&] {
             // Works on a copy, so the opaque case above keeps its fill. Alpha 1 is far from
             // opaque but not zero, and must still bring in the alpha format.
             auto s = sized;
             s.fillColor.alpha = 1;
             return s;
         }(),
         PixFmt::BGR24, 64, 48,
         "format=bgra,rotate=angle=0.175:fillcolor=0x00000001:out_w=300:out_h=200"},
        {"yuv translucent", Rotation(10, Mode::KEEP, 0x40), PixFmt::YUV420P, 64, 48,
         "format=bgra,rotate=angle=0.175:fillcolor=0x00000040"},
        {"colour bytes on bgr0", coloured, PixFmt::BGR0, 64, 48,
         "format=bgra,rotate=angle=0.175:fillcolor=0x12abef80"},
        {"argb", Rotation(10, Mode::KEEP, 0), PixFmt::ARGB, 64, 48,
         "format=argb,rotate=angle=0.175:fillcolor=0x00000000"},
        {"rgb0", Rotation(10, Mode::KEEP, 0), PixFmt::RGB0, 64, 48,
         "format=rgba,rotate=angle=0.175:fillcolor=0x00000000"},
        {"translucent before any frame", Rotation(10, Mode::KEEP, 0), PixFmt::NONE, 0, 0,
         "format=bgra,rotate=angle=0.175:fillcolor=0x00000000"},
        {"pad before any frame", Rotation(10, Mode::PAD), PixFmt::NONE, 0, 0, "rotate="},
        {"crop before any frame", Rotation(10, Mode::CROP), PixFmt::NONE, 0, 0, "rotate="},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const effect = Rotate(c.settings);
        if (c.frameFormat != PixFmt::NONE) {
            VideoRef const out = RunFrame(effect, MakeNoiseFrame(c.frameFormat, c.width, c.height));
            ASSERT_TRUE(out);
            // Holds for the translucent cases too, where the description converts to an alpha
            // format before rotating.
            EXPECT_EQ(out->GetPixelFormat(), c.frameFormat)
                << "the graph returns the input's format";
        }
        EXPECT_EQ(Options(effect), c.expected);
    }
}

// The computed size has to agree in four places: the output frame, the settings object, the
// settings tree and the negotiated format.
TEST(Rotate, ComputedSizesShapeTheOutput) {
    struct Case {
        Mode::Value mode;
        uint32_t width, height;
    };
    for (Case const c : {Case{Mode::PAD, 714, 584}, Case{Mode::CROP, 526, 394}}) {
        SCOPED_TRACE(c.mode);
        auto const effect = Rotate(Rotation(10, c.mode, 255, true));
        VideoRef const out = RunFrame(effect, MakeNoiseFrame(PixFmt::RGB24, 640, 480));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetWidth(), c.width);
        EXPECT_EQ(out->GetHeight(), c.height);
        // The settings hold signed sizes and the frame unsigned ones, hence the casts.
        EXPECT_EQ(Settings2(effect).outWidth, static_cast<int32_t>(c.width));
        EXPECT_EQ(Settings2(effect).outHeight, static_cast<int32_t>(c.height));
        EXPECT_EQ(effect->GetSettings()["outWidth"].GetInt64(), c.width);

        FormatRef format = Conf::IFormatCodecVideo::Create(PixFmt::RGB24, {640, 480, 1, 1});
        effect->UpdateFormatCodec(format);
        EXPECT_EQ(format->GetFrameInfo(), (Conf::FrameInfo{c.width, c.height, 1, 1}));
        // Still the one frame run above: negotiating a format does not count as processing.
        EXPECT_EQ(effect->GetStatistic()["Count"].GetInt64(), 1);
    }
}

// Angles are reduced before the choice is made: 450 - 360 and -630 + 720 both give 90, and 270
// equals -90. There is a tolerance as well: 90.0000001 counts as a right angle here, while
// 90.00001 goes to the rotate filter in the Descriptions test.
TEST(Rotate, RightAnglesGoToTheTransposeEffectPixelExact) {
    struct Case {
        double angle;
        Motion motion;
    };
    Case const cases[] = {
        {90, Motion::CLOCKWISE},          {180, Motion::BOTH},
        {270, Motion::COUNTER_CLOCKWISE}, {-90, Motion::COUNTER_CLOCKWISE},
        {450, Motion::CLOCKWISE},         {-180, Motion::BOTH},
        {90.0000001, Motion::CLOCKWISE},  {-630, Motion::CLOCKWISE},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.angle);
        // Padding, a translucent fill and bilinear sampling are all asked for on purpose: none of
        // them may leave a mark on an exact turn.
        auto const effect = Rotate(Rotation(c.angle, Mode::PAD, 128, true));
        VideoRef const in = NumberedFrame(10, 6, 4, 3);
        ExpectMoved(in, RunFrame(effect, in), c.motion);
        EXPECT_EQ(Options(effect), "rotate=") << "the description is left alone";
        EXPECT_EQ(effect->GetStatistic()["Count"].GetInt64(), 0) << "counted by the transpose";

        // A quarter turn swaps width with height and the aspect's two terms, 640x480 at 4:3
        // becoming 480x640 at 3:4; a half turn leaves both as they were.
        bool const turned = c.motion != Motion::BOTH;
        FormatRef format = Conf::IFormatCodecVideo::Create(PixFmt::RGB24, {640, 480, 4, 3});
        effect->UpdateFormatCodec(format);
        EXPECT_EQ(format->GetFrameInfo(),
                  turned ? (Conf::FrameInfo{480, 640, 3, 4}) : (Conf::FrameInfo{640, 480, 4, 3}));
    }

    // No angle at all is a transpose with nothing to do: frames untouched.
    for (bool configured : {true, false}) {
        // An effect that was never given settings must behave like one set to zero degrees, even
        // when padding is asked for.
        SCOPED_TRACE(configured);
        auto const effect = configured ? Rotate(Rotation(0, Mode::PAD))
                                       : CreateVideoEffect(IEffectRotate::CLASS_ID);
        VideoRef const in = NumberedFrame(10, 6);
        // The references are compared, so the same frame must come back and not an equal copy.
        EXPECT_EQ(Builds([&] {
                      for (int i = 0; i < 2; ++i)
                          EXPECT_EQ(RunFrame(effect, in), in);
                  }),
                  0u);
        EXPECT_EQ(Rotate(Rotation(360))->GetStatistic()["Options"].GetString(), "rotate=");
    }
}

// At 30 degrees all four corners of a 64x48 frame fall outside the turned picture. From the centre
// a corner lies 32 across and 24 down; turned back, that is 32 cos + 24 sin = 39.7 across on one
// diagonal, past 32, and 32 sin + 24 cos = 36.8 down on the other, past 24.
TEST(Rotate, TranslucentFillShowsInTheCornersOfAnRgbaFrame) {
    SettingsEffectRotate s = Rotation(30, Mode::KEEP, 0x40, true);
    s.fillColor.red = 0x10;
    s.fillColor.green = 0x20;
    s.fillColor.blue = 0x30;
    VideoRef const out =
        RunFrame(Rotate(s), MakeFrame(PixFmt::RGBA, 64, 48, [](int, int, int) { return 255; }));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->GetPixelFormat(), PixFmt::RGBA);
    uint8_t const fill[] = {0x10, 0x20, 0x30, 0x40};
    for (auto const& corner : {std::make_pair(0, 0), std::make_pair(63, 0), std::make_pair(0, 47),
                               std::make_pair(63, 47)}) {
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(At(out, 0, corner.first * 4 + c, corner.second), fill[c])
                << corner.first << "," << corner.second << " channel " << c;
    }
    // The centre still lies inside the picture, so it stays white and opaque, with no fill blended
    // in.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(At(out, 0, 32 * 4 + c, 24), 255) << "centre";
}

// One effect runs through all the steps, and each expected build count depends on the frame before
// it, so the order of the runs matters.
TEST(Rotate, DescriptionFollowsTheFrame) {
    auto const effect = Rotate(Rotation(10, Mode::PAD, 128));
    // The assertions sit in the inner lambda because ASSERT_TRUE needs a function returning void;
    // the outer one hands back the build count.
    auto run = [&](PixFmt f, int w, int h, uint32_t num = 1, uint32_t den = 1) {
        return Builds([&] {
            VideoRef const out =
                RunFrame(effect, MakeFrame(
                                     f, w, h, [](int, int x, int) { return x & 0xFF; }, num, den));
            ASSERT_TRUE(out);
            EXPECT_EQ(out->GetPixelFormat(), f);
        });
    };
    EXPECT_EQ(run(PixFmt::RGB24, 640, 480), 1u);
    EXPECT_EQ(Options(effect),
              "format=rgba,rotate=angle=0.175:fillcolor=0x00000080:out_w=714:out_h=584");
    EXPECT_EQ(run(PixFmt::RGB24, 640, 480), 0u) << "same frame, same graph";
    // 320 cos + 240 sin = 356.8 rounds to 357 and goes up to the even 358; the height, 291.9,
    // becomes 292.
    EXPECT_EQ(run(PixFmt::RGB24, 320, 240), 1u);
    EXPECT_EQ(Options(effect),
              "format=rgba,rotate=angle=0.175:fillcolor=0x00000080:out_w=358:out_h=292");
    EXPECT_EQ(run(PixFmt::YUV420P, 320, 240), 1u);
    EXPECT_EQ(Options(effect),
              "format=bgra,rotate=angle=0.175:fillcolor=0x00000080:out_w=358:out_h=292");
    EXPECT_EQ(run(PixFmt::YUV420P, 320, 240, 4, 3), 1u) << "aspect: same text, new graph";
    EXPECT_EQ(Options(effect),
              "format=bgra,rotate=angle=0.175:fillcolor=0x00000080:out_w=358:out_h=292");
    // All five runs count, including the one that reused its graph.
    EXPECT_EQ(effect->GetStatistic()["Count"].GetInt64(), 5);
}

// Walks one effect from the kernel to a quarter turn and back, so state left over from one mode
// would show in the next.
TEST(Rotate, SettingsChangesAndModeSwitches) {
    auto const effect = Rotate(Rotation(10));
    VideoRef const in = NumberedFrame(10, 6);
    EXPECT_EQ(Builds([&] { RunFrame(effect, in); }), 0u) << "the rotate kernel takes rgb24";
    EXPECT_EQ(Builds([&] {
                  effect->SetSettings(Rotation(10));
                  RunFrame(effect, in);
              }),
              0u)
        << "equal settings keep the kernel";

    // Into quarter-turn mode and back out of it.
    effect->SetSettings(Rotation(-90));
    ExpectMoved(in, RunFrame(effect, in), Motion::COUNTER_CLOCKWISE);
    effect->SetSettings(Rotation(20));
    EXPECT_EQ(Options(effect), "rotate=angle=0.349:fillcolor=0x000000ff");
    VideoRef const out = RunFrame(effect, in);
    ASSERT_TRUE(out);
    // The input's width again: a leftover quarter turn would give 6.
    EXPECT_EQ(out->GetWidth(), 10u);

    // Trees: the settings round-trip; another class is refused untouched.
    auto const copy = CreateVideoEffect(IEffectRotate::CLASS_ID);
    copy->SetSettings(effect->GetSettings());
    EXPECT_EQ(Options(copy), Options(effect));
    EXPECT_TRUE(Settings2(copy) == Settings2(effect));
    SettingsEffectFlip alien;
    // The refusal must come before anything is changed, which the unchanged 20 degree description
    // then confirms.
    EXPECT_THROW(effect->SetSettings(alien), std::bad_cast);
    EXPECT_EQ(Options(effect), "rotate=angle=0.349:fillcolor=0x000000ff");
}

// One thread changes and reads settings while this one processes frames. The frames in the loop
// are checked just for coming back, since their size depends on which settings they met.
TEST(Rotate, SettingsChangeWhileFramesRun) {
    auto const effect = Rotate(Rotation(10));
    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int i = 0; i < 200; ++i) {
            // Odd steps ask for a quarter turn and even ones for 10 to 16 degrees with a
            // translucent pad, so the effect keeps switching between the transpose and a graph.
            effect->SetSettings(Rotation(i % 2 ? 90 : 10 + i % 7, Mode::PAD, 200));
            effect->GetStatistic();
            effect->GetSettings();
        }
        // The last settings are in place before the flag is raised, so the check after the join
        // has one possible answer.
        effect->SetSettings(Rotation(90));
        done = true;
    });
    int frames = 0;
    // At least ten frames run even if the other thread finishes first.
    while (!done || frames < 10) {
        ASSERT_TRUE(RunFrame(effect, NumberedFrame(8, 6)));
        ++frames;
    }
    // After the join nothing else can change the settings, so the final frame must be turned
    // clockwise exactly.
    changer.join();
    VideoRef const in = NumberedFrame(8, 6);
    ExpectMoved(in, RunFrame(effect, in), Motion::CLOCKWISE);
}

}  // namespace
}  // namespace test
