// The template stack every filter-string effect is built from, exercised
// through the negate effect as a host sees it.
#include <gtest/gtest.h>
#include <glog/logging.h>

#include <mutex>
#include <typeinfo>

#include "Core/Interfaces/Statistics.h"
#include "Proc/Effects/EffectsFF/EffectFFMPEG.h"
#include "Proc/Interfaces/IEffectEmboss.h"
#include "Proc/Interfaces/IEffectNegateVideo.h"
#include "Proc/Interfaces/IEffectNoiseVideo.h"
#include "TestSupport.h"

namespace test {
namespace {

using EffectRef = boost::intrusive_ptr<IOneInputEffectVideo>;

// 7 is the value that gives the plain "negate" description. A smaller mask gives another text: 3
// is described with lutrgb and negates only r and g.
EffectRef NegateWith(int channels) {
    auto effect = CreateVideoEffect(IEffectNegateVideo::CLASS_ID);
    SettingsEffectNegateVideo s;
    s.channels = channels;
    effect->SetSettings(s);
    return effect;
}

// Counts graphs built while running `frames` through `effect`.
uint64_t BuildsFor(EffectRef const& effect, std::vector<VideoRef> const& frames) {
    // The counter is static and shared by all effects, so only its growth during this run says
    // something about `effect`.
    uint64_t const before = EffectFFMPEG::GraphsBuilt();
    // The reference is copied because Process takes it by reference and may put another frame in
    // its place. The caller's vector keeps its own frames.
    for (auto frame : frames) {
        effect->Process(frame);
        EXPECT_TRUE(frame);
    }
    return EffectFFMPEG::GraphsBuilt() - before;
}

TEST(EffectPipeline, GraphIsReusedUntilDescriptionFormatOrGeometryChange) {
    auto effect = NegateWith(7);
    // The pixel pattern stays the same, so the frames differ only in format, size and aspect,
    // which is 1:1 unless given.
    auto frame = [](PixFmt f, int w, int h, uint32_t num = 1, uint32_t den = 1) {
        return MakeFrame(
            f, w, h, [](int, int x, int) { return x & 0xFF; }, num, den);
    };
    // The first frame builds the graph and the second, with equal properties, reuses it. Each
    // check below changes one property against the frame before it, so a build can be put down to
    // that property. The checks therefore depend on their order.
    EXPECT_EQ(BuildsFor(effect, {frame(PixFmt::RGB24, 32, 16), frame(PixFmt::RGB24, 32, 16)}), 1u);
    EXPECT_EQ(BuildsFor(effect, {frame(PixFmt::RGB24, 34, 16)}), 1u) << "width";
    EXPECT_EQ(BuildsFor(effect, {frame(PixFmt::RGB24, 34, 18)}), 1u) << "height";
    EXPECT_EQ(BuildsFor(effect, {frame(PixFmt::RGBA, 34, 18)}), 1u) << "format";
    EXPECT_EQ(BuildsFor(effect, {frame(PixFmt::RGBA, 34, 18, 4, 3)}), 1u) << "aspect";
    EXPECT_EQ(BuildsFor(effect, {frame(PixFmt::RGBA, 34, 18, 4, 3)}), 0u) << "unchanged";

    // Settings that give the same text keep the graph; other text rebuilds.
    SettingsEffectNegateVideo same;
    // 7 | 0x40 is 71, another number with the same description. This shows that the graph is kept
    // by its text and not by the settings value.
    same.channels = 7 | 0x40;
    effect->SetSettings(same);
    EXPECT_EQ(BuildsFor(effect, {frame(PixFmt::RGBA, 34, 18, 4, 3)}), 0u);
    SettingsEffectNegateVideo other;
    other.channels = 1;
    effect->SetSettings(other);
    EXPECT_EQ(BuildsFor(effect, {frame(PixFmt::RGBA, 34, 18, 4, 3)}), 1u);
    // Two frames in the first run, five single ones up to "unchanged" and one after each change of
    // settings make nine. Count follows frames, not graphs.
    EXPECT_EQ(effect->GetStatistic()["Count"].GetInt64(), 9);
}

TEST(EffectPipeline, RejectedValueFailsEveryFrameUntilCorrected) {
    auto effect = CreateVideoEffect(IEffectNoiseVideo::CLASS_ID);
    SettingsEffectNoiseVideo good(20, SettingsEffectNoiseVideo::Method::UNIFORM);
    effect->SetSettings(good);
    VideoRef frame = MakeNoiseFrame(PixFmt::YUV420P, 16, 16);
    // A frame must succeed first, so that a working graph exists when the bad value arrives. If
    // that graph were still used, the loop below would not throw.
    ASSERT_TRUE(RunFrame(effect, frame));

    SettingsEffectNoiseVideo bad(200, SettingsEffectNoiseVideo::Method::UNIFORM);  // above 100
    effect->SetSettings(bad);
    // The second round shows that a failed build leaves nothing a later frame could run through.
    for (int i = 0; i < 2; ++i) {
        VideoRef f = frame;
        EXPECT_EQ(ThrownDescription([&] { effect->Process(f); }), "Cannot parse graph");
        // Process got a copy of the reference, so equal pointers prove that a throw leaves the
        // caller's frame in place.
        EXPECT_EQ(f.get(), frame.get());
    }
    // Only the good frame before the loop is counted; the two that threw are not.
    EXPECT_EQ(effect->GetStatistic()["Count"].GetInt64(), 1);

    effect->SetSettings(good);
    ASSERT_TRUE(RunFrame(effect, frame));
    EXPECT_EQ(effect->GetStatistic()["Count"].GetInt64(), 2);
}

TEST(EffectPipeline, ProcessDataChecksCountAndKind) {
    auto effect = NegateWith(7);
    EXPECT_THROW(effect->ProcessData(std::vector<boost::intrusive_ptr<IData>>{}), std::logic_error);
    VideoRef frame = MakeNoiseFrame(PixFmt::RGB24, 8, 8);
    // Both items are of the right kind, so only their number can be the reason for the refusal.
    std::vector<boost::intrusive_ptr<IData>> two{frame, frame};
    // EXPECT_THROW checks the type alone; the catch is needed to compare the message too.
    try {
        effect->ProcessData(two);
        FAIL() << "no exception";
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), "incorrect data count");
    }
    Conf::SampleInfo info;
    info.Init(SampleFmt::S16, 8000, 1);
    // A single item passes the count check, so this one is refused for its kind. std::bad_cast
    // does not derive from std::logic_error, which lets a caller tell the two apart.
    std::vector<boost::intrusive_ptr<IData>> audio{DataAudioFF::CreateBySampleCount(info, 16)};
    EXPECT_THROW(effect->ProcessData(audio), std::bad_cast);
    EXPECT_EQ(effect->GetStatistic()["Count"].GetInt64(), 0);

    auto out = effect->ProcessData(std::vector<boost::intrusive_ptr<IData>>{frame});
    ASSERT_TRUE(out);
    // The result is a new frame; the input is not handed back.
    EXPECT_NE(out.get(), frame.get());
    EXPECT_EQ(effect->GetStatistic()["Count"].GetInt64(), 1);
}

TEST(EffectPipeline, SettingsStatisticsAndNames) {
    auto effect = CreateVideoEffect(IEffectNegateVideo::CLASS_ID);
    Core::Property stats = effect->GetStatistic();
    EXPECT_EQ(stats["Count"].GetInt64(), 0);
    EXPECT_EQ(stats["Options"].GetString(), "");
    EXPECT_EQ(stats[Core::PerformanceTimer::IMPL_NAME].GetString(),
              IEffectNegateVideo::CLASS_ID + "_" + ImplNames::FFMPEG);

    Core::Property tree(IEffectNegateVideo::CLASS_ID);
    // Integers in a property tree are 64 bits wide, hence the LL suffix.
    tree.SetChildT("channels", 3LL);
    effect->SetSettings(tree);
    Core::Property settings = effect->GetSettings();
    EXPECT_EQ(settings.GetName(), IEffectNegateVideo::CLASS_ID);
    EXPECT_EQ(settings["channels"].GetInt64(), 3);
    // The effect adds its implementation name under this key; the tree passed in did not have it.
    EXPECT_EQ(settings[Conf::IPreset::KEY_TYPE_ID].GetString(), ImplNames::FFMPEG);
    EXPECT_EQ(effect->GetSettingsBase().GetClassId(), IEffectNegateVideo::CLASS_ID);

    // A settings object of another class is refused and changes nothing.
    EXPECT_THROW(effect->SetSettings(SettingsEffectEmboss()), std::bad_cast);
    // This text comes from the value 3 set through the tree, so it also proves that the refused
    // object left the earlier settings active.
    EXPECT_EQ(effect->GetStatistic()["Options"].GetString(), "lutrgb='r=negval:g=negval:'");
    // A value of the wrong type names its key and changes nothing.
    Core::Property wrong(IEffectNegateVideo::CLASS_ID);
    wrong.SetChildT("channels", std::string("all"));
    EXPECT_NE(ThrownDescription([&] { effect->SetSettings(wrong); }).find("channels"),
              std::string::npos);
    EXPECT_EQ(effect->GetSettings()["channels"].GetInt64(), 3);
}

TEST(EffectPipeline, NegotiationBuildsOneGraphAndReportsItsOutput) {
    auto effect = NegateWith(7);
    auto format = Conf::IFormatCodecVideo::Create(PixFmt::YUV420P, Conf::FrameInfo{64, 48, 1, 1});
    uint64_t const before = EffectFFMPEG::GraphsBuilt();
    effect->UpdateFormatCodec(format);
    // The second call receives the format the first one wrote back. Negating keeps pixel format,
    // size and aspect, so it still matches the graph just built.
    effect->UpdateFormatCodec(format);
    EXPECT_EQ(EffectFFMPEG::GraphsBuilt() - before, 1u);
    EXPECT_EQ(format->GetPixelFormat(), PixFmt::YUV420P);
    EXPECT_EQ(format->GetFrameInfo(), (Conf::FrameInfo{64, 48, 1, 1}));

    // Empty settings pass the format through without a graph, also before
    // any settings were given (when there is no description at all).
    auto fresh = CreateVideoEffect(IEffectNegateVideo::CLASS_ID);
    auto untouched = Conf::IFormatCodecVideo::Create(PixFmt::RGBA, Conf::FrameInfo{30, 20, 4, 3});
    // The snapshot is taken before the call, because UpdateFormatCodec changes the object it is
    // given.
    Core::Property const before2 = *untouched;
    uint64_t const builtBefore = EffectFFMPEG::GraphsBuilt();
    fresh->UpdateFormatCodec(untouched);
    EXPECT_EQ(EffectFFMPEG::GraphsBuilt(), builtBefore);
    EXPECT_EQ(static_cast<Core::Property const&>(*untouched), before2);

    // A description libavfilter rejects fails the negotiation.
    auto noise = CreateVideoEffect(IEffectNoiseVideo::CLASS_ID);
    noise->SetSettings(SettingsEffectNoiseVideo(500, SettingsEffectNoiseVideo::Method::UNIFORM));
    EXPECT_EQ(ThrownDescription([&] { noise->UpdateFormatCodec(format); }), "Cannot parse graph");
}

TEST(EffectPipeline, NullFramesStayNull) {
    auto effect = NegateWith(7);
    VideoRef none;
    // A null frame is neither an error nor replaced by a new one, although the settings are not
    // empty.
    effect->Process(none);
    EXPECT_FALSE(none);
}

TEST(EffectPipeline, TracesSettingsAndFrames) {
    TraceCapture trace;
    auto effect = CreateVideoEffect(IEffectNegateVideo::CLASS_ID);
    VideoRef frame = MakeNoiseFrame(PixFmt::RGB24, 8, 8);
    effect->Process(frame);  // empty settings
    SettingsEffectNegateVideo s;
    s.channels = 7;
    effect->SetSettings(s);
    effect->Process(frame);
    std::string const impl = IEffectNegateVideo::CLASS_ID + "_" + ImplNames::FFMPEG;
    // The whole list is compared, so order and number of lines count. The frame sent before any
    // settings stops at "is empty"; only the second one reaches "apply with" and "done". Settings
    // and apply lines carry the class id, the others the implementation name.
    std::vector<std::string> const expected = {impl + " starts",
                                               impl + " is empty",
                                               IEffectNegateVideo::CLASS_ID + " settings: negate",
                                               impl + " starts",
                                               IEffectNegateVideo::CLASS_ID + " apply with: negate",
                                               impl + " done"};
    EXPECT_EQ(trace.Lines(), expected);
}

}  // namespace
}  // namespace test
