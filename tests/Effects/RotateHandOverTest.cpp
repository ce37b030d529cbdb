// Rotation's hand-over to the transpose effect when things around it go
// wrong: a Reset between frames, a factory whose transpose effect is missing
// or refuses its settings; and the trace lines rotation writes.
#include <gtest/gtest.h>

#include <glog/logging.h>

#include <mutex>
#include <typeinfo>

#include "Proc/Factory/EffectFactory.h"
#include "Proc/Interfaces/IEffectRotate.h"
#include "Proc/Settings/SettingsEffectFlip.h"
#include "Proc/Settings/SettingsEffectTranspose.h"
#include "HostFactory.h"
#include "QuarterTurns.h"

namespace test {
namespace {

using EffectRef = boost::intrusive_ptr<IOneInputEffectVideo>;
using FormatRef = boost::intrusive_ptr<Conf::IFormatCodecVideo>;

SettingsEffectRotate Rotation(double angle) {
    SettingsEffectRotate s;
    s.angle = angle;
    return s;
}

TEST(RotateHandOver, QuarterTurnAfterResetNegotiatesTheTurnedFrame) {
    struct Case {
        double angle;
        Motion motion;
    };
    for (Case const c : {Case{90, Motion::CLOCKWISE}, Case{-90, Motion::COUNTER_CLOCKWISE}}) {
        SCOPED_TRACE(c.angle);
        auto const effect = CreateVideoEffect(IEffectRotate::CLASS_ID);
        effect->SetSettings(Rotation(c.angle));
        effect->Reset();
        FormatRef format = Conf::IFormatCodecVideo::Create(PixFmt::RGB24, {640, 480, 4, 3});
        effect->UpdateFormatCodec(format);
        EXPECT_EQ(format->GetFrameInfo(), (Conf::FrameInfo{480, 640, 3, 4}));

        effect->Reset();
        VideoRef const in = NumberedFrame(10, 6);
        ExpectMoved(in, RunFrame(effect, in), c.motion);
    }
}

// A host factory whose transpose effect (a host built-in) is broken in one
// of two ways.
TEST(RotateHandOver, BrokenTransposeEffectFailsEveryTime) {
    HostFactory none;
    none.Builtin(SettingsEffectTranspose::CLASS_ID, [](IEffectFactory::FactoryRef const&) {
        return boost::intrusive_ptr<IOneInputEffectVideo>();
    });
    auto const missing = none.Create(IEffectRotate::CLASS_ID, ImplNames::FFMPEG);
    EXPECT_EQ(ThrownDescription([&] { missing->SetSettings(Rotation(90)); }),
              "The effect factory gave no transpose effect");
    VideoRef frame = NumberedFrame(10, 6);
    EXPECT_EQ(ThrownDescription([&] { missing->Process(frame); }),
              "The effect factory gave no transpose effect");

    // A flip effect in the transpose's place refuses transpose settings.
    HostFactory alien;
    alien.Builtin(SettingsEffectTranspose::CLASS_ID, [](IEffectFactory::FactoryRef const&) {
        return CreateVideoEffect(SettingsEffectFlip::CLASS_ID);
    });
    auto const refused = alien.Create(IEffectRotate::CLASS_ID, ImplNames::FFMPEG);
    EXPECT_THROW(refused->SetSettings(Rotation(90)), std::bad_cast);
    for (int i = 0; i < 2; ++i) {
        VideoRef again = NumberedFrame(10, 6);
        EXPECT_THROW(refused->Process(again), std::bad_cast) << "no unturned frame " << i;
        FormatRef format = Conf::IFormatCodecVideo::Create(PixFmt::RGB24, {640, 480, 1, 1});
        EXPECT_THROW(refused->UpdateFormatCodec(format), std::bad_cast) << i;
    }
}

// Rotation asks its own factory for the host's transpose (DEFAULT) once per
// quarter-turn setting.
TEST(RotateHandOver, AsksItsFactoryForTheDefaultTranspose) {
    HostFactory host;
    auto const rotate = host.Create(IEffectRotate::CLASS_ID, ImplNames::FFMPEG);
    rotate->SetSettings(Rotation(90));
    VideoRef const in = NumberedFrame(10, 6);
    ExpectMoved(in, RunFrame(rotate, in), Motion::CLOCKWISE);
    std::vector<HostFactory::Call> const expected = {
        {IEffectRotate::CLASS_ID, ImplNames::FFMPEG},
        {SettingsEffectTranspose::CLASS_ID, ImplNames::DEFAULT}};
    EXPECT_EQ(host.Calls(), expected);
}

// Rotation writes no settings line of its own; its only trace is the graph
// step's. The wrapped effects write none.
TEST(RotateHandOver, TraceLines) {
    auto const rotate = CreateVideoEffect(IEffectRotate::CLASS_ID);
    auto const flip = CreateVideoEffect(SettingsEffectFlip::CLASS_ID);
    SettingsEffectFlip mirror;
    mirror.horizontal = true;
    TraceCapture trace;
    rotate->SetSettings(Rotation(10));
    RunFrame(rotate, NumberedFrame(10, 6));
    flip->SetSettings(mirror);
    RunFrame(flip, NumberedFrame(10, 6));
    std::vector<std::string> const expected = {
        IEffectRotate::CLASS_ID + " apply with: rotate=angle=0.175:fillcolor=0x000000ff"};
    EXPECT_EQ(trace.Lines(), expected);
}

}  // namespace
}  // namespace test
