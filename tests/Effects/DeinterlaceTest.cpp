// Single- and double-rate deinterlacers, composed with a stand-in converter
// registered in a factory of their own, so that what they ask of it and what
// they do with its frames can be seen.
#include "TestSupport.h"

#include "Kernels/EffectsFFKernels.h"
#include "Proc/Interfaces/IDeinterlace.h"
#include "Proc/Settings/SettingsColorspaceConverter.h"

#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace {

using namespace test;
using Conf::IFormatCodecVideo;

// Emits the first listed format for any unlisted one, carrying only time and
// duration, as a converter of the host's own may.
class StubConverter : public IOneInputEffectVideo {
public:
    Core::Property GetSettings() const override { return Core::Property("Stub"); }
    void SetSettings(Core::Property const&) override {}
    // Keeps a copy, so a test can read later what the deinterlacer asked for. Settings of another
    // type throw std::bad_cast before the counter moves.
    void SetSettings(Settings const& s) override {
        settings = dynamic_cast<SettingsColorspaceConverter const&>(s);
        ++settingsCalls;
    }
    void Reset() override { ++resets; }
    void Process(VideoRef& frame) override {
        // Counted before the early return, so null and already listed frames count too. A total of
        // 0 therefore proves that the converter was not called at all.
        ++processed;
        if (!frame || Listed(frame->GetPixelFormat())) {
            return;
        }
        // Needs a non-empty format list, so settings must have arrived before a frame in an
        // unlisted format.
        VideoRef out = Swscaled(frame, settings.formats.front(), int(frame->GetWidth()),
                                int(frame->GetHeight()), SWS_POINT);
        out->SetDuration(frame->GetDuration());
        out->SetTime(frame->GetTime());
        // Replaces the caller's reference only; the input frame itself is not modified, and other
        // holders still see it.
        frame = out;
    }
    // Announces the same choice that Process makes, so negotiated and delivered formats agree.
    void UpdateFormatCodec(boost::intrusive_ptr<IFormatCodecVideo>& format) override {
        if (!Listed(format->GetPixelFormat())) {
            format->SetPixelFormat(settings.formats.front());
        }
    }
    bool Listed(PixFmt f) const {
        return std::find(settings.formats.begin(), settings.formats.end(), f) !=
               settings.formats.end();
    }

    // Public so that tests can inspect the last settings received and the number of calls.
    SettingsColorspaceConverter settings;
    int settingsCalls = 0, resets = 0, processed = 0;
};

// The plug-in in a factory whose DEFAULT converter is a fresh stub, kept
// here as the last one made.
struct Fixture {
    // The registered lambda captures `this`, so the fixture must stay in place and outlive each
    // use of the factory to create a converter.
    Fixture() : factory(EffectFactory::Create()) {
        LoadPlugin(EFFECTSFF_PLUGIN_PATH, *factory);
        factory->RegisterBuiltin(SettingsColorspaceConverter::CLASS_ID, "Stub",
                                 [this](IEffectFactory::FactoryRef const&) {
                                     // Each request makes a new stub and overwrites `last`, so
                                     // `last` belongs to the effect created most recently. A test
                                     // that makes several effects reads it before making the next.
                                     last = new RefCounted<StubConverter>();
                                     return EffectRef(last.get());
                                 });
    }
    // Creating a deinterlacer also makes it request its converter, so `last` is set when this
    // returns.
    EffectRef Make(std::string const& impl) {
        return factory->CreateEffect(IDeinterlace::CLASS_ID, impl);
    }
    boost::intrusive_ptr<EffectFactory> factory;
    boost::intrusive_ptr<StubConverter> last;
};

// References, not copies: binding them reads no string, so the order in which static objects are
// initialised does not matter. Tests also tell the two apart by address, as in `impl == &SINGLE`.
std::string const& SINGLE = IDeinterlace::DEINTERLACE_IMPL_STANDART_FFMPEG;
std::string const& DOUBLE = IDeinterlace::DEINTERLACE_IMPL_DOUBLE_FPS_FFMPEG;

// Marks the given frame in place and returns the same object, so anyone else holding it sees the
// flags and times as well.
VideoRef Interlaced(VideoRef frame, int64_t time, int64_t duration, bool tff = true) {
    frame->SetInterlaced(true);
    frame->SetTopFieldFirst(tff);
    frame->SetTime(time);
    frame->SetDuration(duration);
    return frame;
}

// Tests give each frame its own seed, so a picture built from the wrong frame cannot match.
VideoRef Noise420(uint32_t seed, int width = 32, int height = 16) {
    return MakeNoiseFrame(PixFmt::YUV420P, width, height, seed);
}

// The picture deinterlacer's own result on `frame`.
VideoRef Deinterlaced(VideoRef const& frame) {
    // Calls the plain C++ kernel directly, which gives a reference independent of the effect's
    // frame handling. Only pixels are produced; times and flags are not set on the result.
    VideoRef out = DataVideoFF::Create(frame->GetPixelFormat(), frame->GetFrameInfo());
    AVFrame const* in = frame->GetAVFrame();
    // The kernel returns 0 on success. EXPECT is used because ASSERT cannot appear in a function
    // that returns a value.
    EXPECT_EQ(0,
              DeinterlacePicture_CPP(out->GetWritableAVFrame()->data, out->GetAVFrame()->linesize,
                                     in->data, in->linesize, in->format, in->width, in->height));
    return out;
}

// Rows a woven picture takes: even rows from `pending` row (y | tff), odd
// rows y + 1 from `current` row (y | bff).
VideoRef Woven(VideoRef const& pending, VideoRef const& current, bool tff) {
    // Joins the later field of `pending` with the earlier field of `current`, the two that lie
    // next to each other in time, then deinterlaces the result as one frame. Both frames need the
    // same format and size.
    VideoRef out = DataVideoFF::Create(current->GetPixelFormat(), current->GetFrameInfo());
    for (int p = 0; p < PlaneCount(current); ++p) {
        for (int y = 0; y < PlaneRows(current, p); y += 2) {
            for (int x = 0; x < PlaneRowBytes(current, p); ++x) {
                // With the top field first, output row 2 comes from pending row 3 and output row 3
                // from current row 2. With the bottom field first, they come from pending row 2
                // and current row 3. Rows are written in pairs, so each plane needs an even number
                // of them.
                At(out, p, x, y) = At(pending, p, x, y | (tff ? 1 : 0));
                At(out, p, x, y + 1) = At(current, p, x, y | (tff ? 0 : 1));
            }
        }
    }
    return Deinterlaced(out);
}

// Format and size are asserted before any pixel, because the loops use the bounds of `want` to
// read `got`. A failure ends only this helper, so `what` must tell which picture was meant.
void ExpectSamePicture(VideoRef const& want, VideoRef const& got, std::string const& what) {
    ASSERT_TRUE(got) << what;
    ASSERT_EQ(want->GetPixelFormat(), got->GetPixelFormat()) << what;
    ASSERT_EQ(want->GetWidth(), got->GetWidth()) << what;
    ASSERT_EQ(want->GetHeight(), got->GetHeight()) << what;
    for (int p = 0; p < PlaneCount(want); ++p) {
        for (int y = 0; y < PlaneRows(want, p); ++y) {
            for (int x = 0; x < PlaneRowBytes(want, p); ++x) {
                ASSERT_EQ(At(want, p, x, y), At(got, p, x, y))
                    << what << ": plane " << p << " row " << y << " byte " << x;
            }
        }
    }
}

// Time and duration of each picture a call returned; null calls give none.
struct Out {
    int64_t time, duration;
    bool operator==(Out const& o) const { return time == o.time && duration == o.duration; }
};
// Lets GoogleTest print the times of a failed comparison instead of raw bytes.
std::ostream& operator<<(std::ostream& s, Out const& o) {
    return s << "{" << o.time << ", " << o.duration << "}";
}

TEST(Deinterlace, BothAskTheFactoryForAConverterOfTheirFormats) {
    Fixture fx;
    struct Case {
        std::string const& impl;
        std::vector<PixFmt> formats;
    };
    for (Case const& c :
         {Case{SINGLE,
               {PixFmt::YUV420P, PixFmt::YUV422P, PixFmt::YUV444P, PixFmt::YUV411P, PixFmt::GRAY8}},
          Case{DOUBLE, {PixFmt::YUV420P}}}) {
        EffectRef effect = fx.Make(c.impl);
        ASSERT_TRUE(effect);
        // One reference, the caller's own: creation must not leave another behind, which would
        // keep the effect alive.
        EXPECT_EQ(1, effect->GetRefCount()) << c.impl;
        ASSERT_TRUE(fx.last) << c.impl;
        // The formats are handed over once, during creation, before any frame arrives.
        EXPECT_EQ(1, fx.last->settingsCalls) << c.impl;
        // The comparison includes the order, since a converter may take the first entry as its
        // target, as the stub does.
        EXPECT_EQ(c.formats, fx.last->settings.formats) << c.impl;
        EXPECT_TRUE(fx.last->settings.hasAlpha) << c.impl;
        EXPECT_EQ(0, fx.last->settings.padColor.red) << c.impl;
        EXPECT_EQ(0, fx.last->settings.padColor.green) << c.impl;
        EXPECT_EQ(0, fx.last->settings.padColor.blue) << c.impl;
        // Cleared so that the next round cannot pass on the stub left over from this one.
        fx.last.reset();
    }
}

TEST(Deinterlace, SettingsAreCheckedOnlyAndNameTheImplementation) {
    Fixture fx;
    // A null `type` leaves the key out altogether, which is a different case from a wrong value.
    auto tree = [](std::string const& cls, std::string const* type) {
        Core::Property t(cls);
        if (type) {
            t.SetChildT(Conf::IPreset::KEY_TYPE_ID, *type);
        }
        return t;
    };
    std::string const other = "EffectRotate";
    char const* const CLASS = "Deinterlacer was initialized with incorrect class!";
    char const* const TYPE = "Deinterlacer was initialized with incorrect type!";
    for (std::string const* impl : {&SINGLE, &DOUBLE}) {
        std::string const* otherImpl = impl == &SINGLE ? &DOUBLE : &SINGLE;
        EffectRef effect = fx.Make(*impl);
        struct Case {
            char const* name;
            Core::Property tree;
            std::string message;
        };
        // A type of the wrong kind must be refused like a wrong name, with the same message.
        Core::Property intType(IDeinterlace::CLASS_ID);
        intType.SetChildT(Conf::IPreset::KEY_TYPE_ID, 1LL);
        // Only the implementation's own name and the default name are accepted. The general FFmpeg
        // name is refused because it does not say which of the two rates is meant. The last case
        // has a valid type, so its message can only come from the class check.
        for (Case const& c : std::vector<Case>{
                 {"own", tree(IDeinterlace::CLASS_ID, impl), ""},
                 {"default", tree(IDeinterlace::CLASS_ID, &ImplNames::DEFAULT), ""},
                 {"the other rate", tree(IDeinterlace::CLASS_ID, otherImpl), TYPE},
                 {"ffmpeg", tree(IDeinterlace::CLASS_ID, &ImplNames::FFMPEG), TYPE},
                 {"no type", tree(IDeinterlace::CLASS_ID, nullptr), TYPE},
                 {"a number for the type", intType, TYPE},
                 {"another class", tree(other, impl), CLASS},
             }) {
            EXPECT_EQ(c.message, ThrownDescription([&] { effect->SetSettings(c.tree); }))
                << *impl << ": " << c.name;
        }
        // Read after accepted and refused trees alike. The effect still reports its own name, even
        // though a tree with the default name was accepted.
        Core::Property const got = effect->GetSettings();
        EXPECT_EQ(IDeinterlace::CLASS_ID, got.GetName());
        ASSERT_TRUE(got.ChildExists(Conf::IPreset::KEY_TYPE_ID));
        EXPECT_EQ(*impl, got[Conf::IPreset::KEY_TYPE_ID].GetString());
    }
}

TEST(Deinterlace, FormatNegotiation) {
    Fixture fx;
    struct Case {
        std::string const& impl;
        Core::Ratio in, out;
    };
    // Double rate multiplies the frame rate by two as an exact ratio: 30000/1001 becomes
    // 60000/1001, and 25/2 becomes 50/2, which equals 25.
    for (Case const& c :
         {Case{SINGLE, {25}, {25}}, Case{DOUBLE, {25}, {50}},
          Case{DOUBLE, {30000, 1001}, {60000, 1001}}, Case{DOUBLE, {25, 2}, {25}}}) {
        EffectRef effect = fx.Make(c.impl);
        auto format = IFormatCodecVideo::Create(PixFmt::RGB24, {64, 48, 1, 1}, c.in);
        effect->UpdateFormatCodec(format);
        EXPECT_EQ(PixFmt::YUV420P, format->GetPixelFormat()) << c.impl;
        EXPECT_EQ(c.out, format->GetFps()) << c.impl << " " << c.in;
        EXPECT_EQ(64u, format->GetFrameInfo().width);

        auto image = IFormatCodecVideo::Create(PixFmt::RGB24, {64, 48, 1, 1}, c.in);
        // A still image has no second moment to show, so neither its rate nor its format may
        // change.
        image->SetChildT(IFormatCodecVideo::TAG_IMAGE_FLAG, true);
        // A copy of the whole tree, which catches a change to any key and not just to the two read
        // separately.
        Core::Property const before = *image;
        effect->UpdateFormatCodec(image);
        EXPECT_EQ(PixFmt::RGB24, image->GetPixelFormat()) << c.impl << ": a still image";
        EXPECT_EQ(c.in, image->GetFps()) << c.impl << ": a still image";
        EXPECT_EQ(before, *image) << c.impl << ": a still image";
    }
}

TEST(Deinterlace, ProgressiveAndNullFramesPassUntouchedAndUnconverted) {
    Fixture fx;
    for (std::string const* impl : {&SINGLE, &DOUBLE}) {
        EffectRef effect = fx.Make(*impl);
        VideoRef frame = MakeNoiseFrame(PixFmt::RGB24, 32, 16);
        frame->SetTime(5);
        VideoRef const in = frame;
        effect->Process(frame);
        EXPECT_EQ(in, frame) << *impl;
        // The frame is RGB24, which neither deinterlacer takes directly, so a count of 0 shows
        // that the progressive check comes before conversion.
        EXPECT_EQ(0, fx.last->processed) << *impl;
        VideoRef none;
        // With nothing pending, a null frame asks for a picture that does not exist and must stay
        // null.
        effect->Process(none);
        EXPECT_FALSE(none) << *impl;
        EXPECT_EQ(0, fx.last->processed) << *impl;
    }
}

TEST(Deinterlace, SingleRateDeinterlacesTheConvertedFrame) {
    Fixture fx;
    EffectRef effect = fx.Make(SINGLE);
    // Planar 4:2:0 goes as it is; RGB through the converter.
    for (PixFmt format : {PixFmt::YUV420P, PixFmt::YUV422P, PixFmt::GRAY8, PixFmt::RGB24}) {
        VideoRef const in = Interlaced(
            MakeFrame(
                format, 40, 24,
                [](int p, int x, int y) { return uint8_t(x * 37 ^ y * 91 ^ p * 53); }, 4, 3),
            1000, 40000);
        VideoRef converted = in;
        // The expected input of the kernel, made by the same stub that the effect uses. A listed
        // format comes back as the same object.
        fx.last->Process(converted);
        VideoRef frame = in;
        effect->Process(frame);
        std::string const what = "format " + std::to_string(int(format));
        // The result must be a new frame; the input may still be in use by others.
        ASSERT_NE(in, frame) << what;
        EXPECT_NE(PixFmt::RGB24, frame->GetPixelFormat()) << what;
        ExpectSamePicture(Deinterlaced(converted), frame, what);
        EXPECT_EQ(1000, frame->GetTime()) << what;
        EXPECT_EQ(40000, frame->GetDuration()) << what;
        EXPECT_EQ(4u, frame->GetFrameInfo().aspectNumerator) << what;
        EXPECT_EQ(3u, frame->GetFrameInfo().aspectDenominator) << what;
        // The result must count as progressive, or another deinterlacer after this one would
        // process it again.
        EXPECT_FALSE(frame->IsInterlaced()) << what;
    }
    effect->Reset();
    // Reset must be passed on to the converter, since the effect is its only user.
    EXPECT_EQ(1, fx.last->resets);
}

TEST(Deinterlace, RefusedSizesAreLoggedAndTheConvertedFrameGoesOn) {
    Fixture fx;
    // Width 30 is refused. The message names format 0, YUV420P, for RGB24 input too, because the
    // size is checked on the converted frame.
    char const* const message = "Unsupported pixel format[0] or size[30x16] of input image";
    for (std::string const* impl : {&SINGLE, &DOUBLE}) {
        EffectRef effect = fx.Make(*impl);
        for (PixFmt format : {PixFmt::YUV420P, PixFmt::RGB24}) {
            TraceCapture log;
            VideoRef const in = Interlaced(MakeNoiseFrame(format, 30, 16), 1000, 40000);
            VideoRef frame = in;
            effect->Process(frame);
            std::string const what = *impl + " format " + std::to_string(int(format));
            auto const lines = log.Lines();
            // Counts only this message, so other log lines do not matter, but logging it twice for
            // one frame fails.
            EXPECT_EQ(1, std::count(lines.begin(), lines.end(), message)) << what;
            // Converted, not deinterlaced: in the format negotiation
            // announced, as every effect after it expects.
            ASSERT_TRUE(frame);
            EXPECT_EQ(PixFmt::YUV420P, frame->GetPixelFormat()) << what;
            // YUV420P input comes back as the same object, since neither conversion nor
            // deinterlacing took place; RGB24 input comes back as the converted one.
            EXPECT_EQ(format == PixFmt::YUV420P, in == frame) << what;
            EXPECT_EQ(1000, frame->GetTime()) << what;
            EXPECT_EQ(40000, frame->GetDuration()) << what;
            if (impl == &DOUBLE) {
                // Nothing is pending.
                VideoRef none;
                // A refused frame must not be kept as a half for later: the next null call has to
                // give nothing.
                effect->Process(none);
                EXPECT_FALSE(none) << what;
            }
        }
    }
}

// Frames of 40000 us from 1000000: pictures 20000 apart, the woven one
// stamped with the pending half.
TEST(DeinterlaceDoubleRate, NullCallsGiveTwoPicturesPerFrameHalfAFrameApart) {
    Fixture fx;
    EffectRef effect = fx.Make(DOUBLE);
    std::vector<VideoRef> frames;
    for (int i = 0; i < 3; ++i) {
        frames.push_back(Interlaced(Noise420(uint32_t(i + 1)), 1000000 + 40000 * i, 40000));
    }
    std::vector<Out> outs;
    std::vector<VideoRef> pictures;
    for (VideoRef const& f : frames) {
        VideoRef frame = f;
        effect->Process(frame);
        // The calling pattern for double rate: pass the frame, then null frames until null comes
        // back. After the first frame the null call gives nothing; after each later one it gives
        // the frame's own picture, following the woven one.
        for (;;) {
            ASSERT_TRUE(frame);
            ASSERT_NE(f, frame);
            outs.push_back({frame->GetTime(), frame->GetDuration()});
            pictures.push_back(frame);
            frame.reset();
            effect->Process(frame);
            if (!frame) {
                break;
            }
        }
    }
    // Three frames give five pictures, not six: the second half of the last frame needs a
    // following frame to weave with and is still pending at the end.
    std::vector<Out> const want = {
        {1000000, 20000}, {1020000, 20000}, {1040000, 20000}, {1060000, 20000}, {1080000, 20000}};
    EXPECT_EQ(want, outs);
    ASSERT_EQ(5u, pictures.size());
    ExpectSamePicture(Deinterlaced(frames[0]), pictures[0], "F1");
    ExpectSamePicture(Woven(frames[0], frames[1], true), pictures[1], "F1/F2");
    ExpectSamePicture(Deinterlaced(frames[1]), pictures[2], "F2");
    ExpectSamePicture(Woven(frames[1], frames[2], true), pictures[3], "F2/F3");
    ExpectSamePicture(Deinterlaced(frames[2]), pictures[4], "F3");
}

TEST(DeinterlaceDoubleRate, OddDurationsSplitTowardZero) {
    Fixture fx;
    EffectRef effect = fx.Make(DOUBLE);
    VideoRef frame = Interlaced(Noise420(1), 0, 33367);
    effect->Process(frame);
    // 33367 / 2 is rounded down to 16683 for the first half. The second starts at 16683 and lasts
    // 16684, so it ends exactly where the next frame begins and no gap builds up.
    EXPECT_EQ((Out{0, 16683}), (Out{frame->GetTime(), frame->GetDuration()}));
    frame = Interlaced(Noise420(2), 33367, 33367);
    effect->Process(frame);
    EXPECT_EQ((Out{16683, 16684}), (Out{frame->GetTime(), frame->GetDuration()}));
}

TEST(DeinterlaceDoubleRate, WithoutNullCallsPicturesAlternate) {
    Fixture fx;
    EffectRef effect = fx.Make(DOUBLE);
    std::vector<VideoRef> frames;
    std::vector<VideoRef> pictures;
    for (int i = 0; i < 4; ++i) {
        frames.push_back(Interlaced(Noise420(uint32_t(i + 1)), 40000 * i, 40000));
        VideoRef frame = frames.back();
        effect->Process(frame);
        pictures.push_back(frame);
    }
    // F2 arrives with a woven picture and is never shown on its own.
    ExpectSamePicture(Deinterlaced(frames[0]), pictures[0], "F1");
    ExpectSamePicture(Woven(frames[0], frames[1], true), pictures[1], "F1/F2");
    // The third frame shows its own picture and is not woven with the second, so without null
    // calls each frame still gives exactly one picture.
    ExpectSamePicture(Deinterlaced(frames[2]), pictures[2], "F3");
    ExpectSamePicture(Woven(frames[2], frames[3], true), pictures[3], "F3/F4");
    // Woven pictures carry the start of the pending half: 0 + 20000 for the first pair and 80000 +
    // 20000 for the second.
    EXPECT_EQ(20000, pictures[1]->GetTime());
    EXPECT_EQ(80000, pictures[2]->GetTime());
    EXPECT_EQ(100000, pictures[3]->GetTime());
}

// The field order comes from each frame, also through the converter, whose
// frames carry only time and duration.
TEST(DeinterlaceDoubleRate, WeavesByFieldOrder) {
    Fixture fx;
    for (PixFmt format : {PixFmt::YUV420P, PixFmt::RGB24}) {
        for (bool tff : {true, false}) {
            // A new effect for each combination, so no half from the round before is pending.
            EffectRef effect = fx.Make(DOUBLE);
            VideoRef f1 = Interlaced(MakeNoiseFrame(format, 32, 16, 1), 0, 40000, tff);
            VideoRef f2 = Interlaced(MakeNoiseFrame(format, 32, 16, 2), 40000, 40000, tff);
            VideoRef c1 = f1, c2 = f2;
            // The expected picture is woven from converted frames. The stub does not copy the
            // field order, so the RGB24 cases pass only if the effect reads it from the frame it
            // was given.
            fx.last->Process(c1);
            fx.last->Process(c2);
            VideoRef frame = f1;
            effect->Process(frame);
            frame = f2;
            effect->Process(frame);
            ExpectSamePicture(Woven(c1, c2, tff), frame,
                              std::string(tff ? "top" : "bottom") + " field first, format " +
                                  std::to_string(int(format)));
        }
    }
}

TEST(DeinterlaceDoubleRate, ProgressiveFrameLeavesThePendingHalf) {
    Fixture fx;
    EffectRef effect = fx.Make(DOUBLE);
    VideoRef f1 = Interlaced(Noise420(1), 0, 40000);
    VideoRef frame = f1;
    effect->Process(frame);
    VideoRef const progressive = Noise420(9);
    frame = progressive;
    effect->Process(frame);
    // The progressive frame passes as the same object and neither uses up nor replaces the pending
    // half.
    EXPECT_EQ(progressive, frame);
    VideoRef f2 = Interlaced(Noise420(2), 80000, 40000);
    frame = f2;
    effect->Process(frame);
    ExpectSamePicture(Woven(f1, f2, true), frame, "after a progressive frame");
    // The woven picture starts at the pending half, 20000, and lasts until the new frame at 80000,
    // hence 60000. The gap is filled by duration, not by an extra picture.
    EXPECT_EQ((Out{20000, 60000}), (Out{frame->GetTime(), frame->GetDuration()}));
}

TEST(DeinterlaceDoubleRate, ResetDropsThePendingHalf) {
    Fixture fx;
    EffectRef effect = fx.Make(DOUBLE);
    VideoRef frame = Interlaced(Noise420(1), 0, 40000);
    effect->Process(frame);
    effect->Reset();
    VideoRef none;
    // Before Reset a half was waiting; now a null call must give nothing.
    effect->Process(none);
    EXPECT_FALSE(none);
    VideoRef const f2 = Interlaced(Noise420(2), 40000, 40000);
    frame = f2;
    effect->Process(frame);
    // The next frame is treated as the first of a stream: its own picture comes at once, with its
    // own start and half its duration.
    ExpectSamePicture(Deinterlaced(f2), frame, "after Reset");
    EXPECT_EQ((Out{40000, 20000}), (Out{frame->GetTime(), frame->GetDuration()}));
}

// A pending half is never woven with a frame of another size: its slot gets
// the previous frame's own picture, then the new frame's own picture comes,
// so no half-frame slot of the output is empty.
TEST(DeinterlaceDoubleRate, ASizeChangeKeepsEverySlot) {
    Fixture fx;
    struct Change {
        char const* name;
        VideoRef first, second;
    };
    // Both directions matter: weaving rows of a larger frame with a smaller one would read or
    // write beyond the smaller planes.
    std::vector<Change> const changes = {
        {"bigger", Noise420(1, 32, 16), Noise420(2, 64, 36)},
        {"smaller", Noise420(3, 32, 16), Noise420(4, 16, 8)},
    };
    for (Change const& c : changes) {
        EffectRef effect = fx.Make(DOUBLE);
        VideoRef const f1 = Interlaced(c.first, 0, 40000);
        VideoRef const f2 = Interlaced(c.second, 40000, 40000);
        std::vector<VideoRef> pictures;
        for (VideoRef const& f : {f1, f2}) {
            VideoRef frame = f;
            effect->Process(frame);
            // The second frame first gives the substitute picture for the pending half, then its
            // own on the null call, so the two frames together give three.
            while (frame) {
                pictures.push_back(frame);
                frame.reset();
                effect->Process(frame);
            }
        }
        ASSERT_EQ(3u, pictures.size()) << c.name;
        std::vector<Out> outs;
        for (VideoRef const& p : pictures) {
            outs.push_back({p->GetTime(), p->GetDuration()});
        }
        // The middle picture fills the slot from 20000 to 40000, the second half of the first
        // frame, so the times run on without a hole.
        EXPECT_EQ((std::vector<Out>{{0, 20000}, {20000, 20000}, {40000, 20000}}), outs) << c.name;
        ExpectSamePicture(Deinterlaced(f1), pictures[0], std::string(c.name) + ": F1");
        ExpectSamePicture(Deinterlaced(f1), pictures[1],
                          std::string(c.name) + ": F1's second half");
        ExpectSamePicture(Deinterlaced(f2), pictures[2], std::string(c.name) + ": F2");
    }
}

TEST(DataVideo, UnsharedCloneCarriesFieldsAndTimesAndOwnsItsPicture) {
    // The bottom field comes first here, so a copy that always reports the top field first would
    // fail.
    VideoRef frame = Interlaced(Noise420(4), 123, 456, false);
    VideoRef copy = frame->Clone(false);
    EXPECT_TRUE(copy->IsInterlaced());
    EXPECT_FALSE(copy->IsTopFieldFirst());
    EXPECT_EQ(123, copy->GetTime());
    EXPECT_EQ(456, copy->GetDuration());
    ExpectSamePicture(frame, copy, "clone");
    uint8_t const before = At(frame, 0, 0, 0);
    // Adding 1 wraps from 255 to 0, so the written value differs from the old one whatever the
    // noise gave.
    At(copy, 0, 0, 0) = uint8_t(before + 1);
    EXPECT_EQ(before, At(frame, 0, 0, 0));
    copy->SetTime(7);
    EXPECT_EQ(123, frame->GetTime());
}

}  // namespace

namespace {

// A view of `frame` upside down: rows bottom-up, negative line sizes, the
// planes shared.
VideoRef BottomUp(VideoRef const& frame) {
    AVFrame const* f = frame->GetAVFrame();
    AVFramePtr view(av_frame_alloc());
    // Takes references to the buffers, so the planes stay valid for the view even when the
    // original frame is released first.
    EXPECT_EQ(0, av_frame_ref(view.get(), f));
    for (int p = 0; p < PlaneCount(frame); ++p) {
        // Moves to the last row before the sign is flipped; the other order would step backwards
        // out of the plane. With 16 rows and a line size of 32, the pointer advances by 480 and
        // each row then steps by -32.
        view->data[p] += ptrdiff_t(PlaneRows(frame, p) - 1) * view->linesize[p];
        view->linesize[p] = -view->linesize[p];
    }
    VideoRef out = DataVideoFF::CreateShared(view.get());
    // Only the times are copied here. The callers set the field flags afterwards through
    // `Interlaced`.
    out->SetTime(frame->GetTime());
    out->SetDuration(frame->GetDuration());
    return out;
}

// Its picture copied top-down.
VideoRef TopDown(VideoRef const& frame) {
    return frame->Clone(false);
}

TEST(Deinterlace, BottomUpFramesAreReadAsTheyShow) {
    Fixture fx;
    VideoRef const a = Interlaced(BottomUp(Noise420(1)), 0, 40000);
    VideoRef const b = Interlaced(BottomUp(Noise420(2)), 40000, 40000);
    EffectRef single = fx.Make(SINGLE);
    VideoRef frame = a;
    single->Process(frame);
    // The reference is computed from a top-down copy, so the kernel call in the helper never meets
    // a negative line size and cannot share a mistake with the effect.
    ExpectSamePicture(Deinterlaced(TopDown(a)), frame, "single rate");

    EffectRef twice = fx.Make(DOUBLE);
    frame = a;
    twice->Process(frame);
    ExpectSamePicture(Deinterlaced(TopDown(a)), frame, "first half");
    frame = b;
    twice->Process(frame);
    // The two halves must be joined by the rows as shown, not as stored. With an even number of
    // rows, counting from the wrong end would swap the fields.
    ExpectSamePicture(Woven(TopDown(a), TopDown(b), true), frame, "woven");
}

}  // namespace
