// Flip, transpose, deshake and stabilizer: the effects that wrap one filter
// each, their graph and format cache, and their pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <typeinfo>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "Core/Interfaces/Statistics.h"
#include "Proc/Effects/EffectsFF/EffectFFMPEG.h"
#include "Proc/Effects/EffectsFF/EffectFFMPEGVideo.h"
#include "Proc/Settings/SettingsEffectDeshake.h"
#include "Proc/Settings/SettingsEffectFlip.h"
#include "Proc/Settings/SettingsEffectNegateVideo.h"
#include "Proc/Settings/SettingsEffectStabilizer.h"
#include "Proc/Settings/SettingsEffectTranspose.h"
#include "QuarterTurns.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using EffectRef = boost::intrusive_ptr<IOneInputEffectVideo>;
using FormatRef = boost::intrusive_ptr<Conf::IFormatCodecVideo>;

EffectRef Flip(bool horizontal, bool vertical) {
    return MakeEffect<SettingsEffectFlip>(SettingsEffectFlip::CLASS_ID, [&](SettingsEffectFlip& s) {
        s.horizontal = horizontal;
        s.vertical = vertical;
    });
}

EffectRef Transpose(int quarterTurns) {
    return MakeEffect<SettingsEffectTranspose>(
        SettingsEffectTranspose::CLASS_ID,
        [&](SettingsEffectTranspose& s) { s.quarterTurns = quarterTurns; });
}

EffectRef Deshake(bool enabled, int blockSize) {
    return MakeEffect<SettingsEffectDeshake>(SettingsEffectDeshake::CLASS_ID,
                                             [&](SettingsEffectDeshake& s) {
                                                 s.enabled = enabled;
                                                 s.blockSize = blockSize;
                                             });
}

// Kept apart from the effect so that tests can apply the same settings again or compare them. With
// `analysis` on, the path names the file to write; otherwise it is the file to read.
SettingsEffectStabilizer StabilizerSettings(bool enabled, bool analysis, std::string path) {
    SettingsEffectStabilizer s;
    s.enabled = enabled;
    s.analysisPass = analysis;
    s.transformsPath = std::move(path);
    return s;
}

EffectRef Stabilizer(bool enabled, bool analysis, std::string path) {
    auto effect = CreateVideoEffect(SettingsEffectStabilizer::CLASS_ID);
    effect->SetSettings(StabilizerSettings(enabled, analysis, std::move(path)));
    return effect;
}

// Packed RGB would abort the process inside vid.stab.
#define PLANAR "format=gray|yuv420p|yuv422p|yuv444p|yuv410p|yuv411p|yuv440p|yuva420p"

// Counts the graphs built while `call` runs, as the difference of one counter shared by all
// effects, so no other thread may build graphs meanwhile. A failed ASSERT inside `call` leaves
// only that lambda and the count is still returned.
uint64_t Builds(std::function<void()> const& call) {
    uint64_t const before = EffectFFMPEG::GraphsBuilt();
    call();
    return EffectFFMPEG::GraphsBuilt() - before;
}

TEST(WrappedEffects, DescriptionsInStatistics) {
    struct Case {
        char const* name;
        std::function<EffectRef()> make;
        char const* expected;
    };
    // In the escaped case a colon gets a backslash for the options, and that backslash is doubled
    // for the graph, so two stand before it. A comma matters only to the graph and gets one. The
    // C++ literals double each of them again.
    Case const cases[] = {
        {"flip off", [] { return Flip(false, false); }, ""},
        {"flip h", [] { return Flip(true, false); }, "hflip"},
        {"flip v", [] { return Flip(false, true); }, "vflip"},
        {"flip both", [] { return Flip(true, true); }, "vflip[s];[s]hflip"},
        {"transpose 0", [] { return Transpose(0); }, "no rotation"},
        {"transpose 1", [] { return Transpose(1); }, "transpose=dir=1"},
        {"transpose 2", [] { return Transpose(2); }, "vflip[s];[s]hflip"},
        {"transpose 3", [] { return Transpose(3); }, "transpose=dir=2"},
        {"deshake default", [] { return CreateVideoEffect(SettingsEffectDeshake::CLASS_ID); },
         "deshake=rx=64:ry=64:blocksize=8"},
        {"deshake 16", [] { return Deshake(true, 16); }, "deshake=rx=64:ry=64:blocksize=16"},
        {"stabilizer default", [] { return CreateVideoEffect(SettingsEffectStabilizer::CLASS_ID); },
         PLANAR ",vidstabdetect=show=0:result=," PLANAR},
        {"stabilizer analysis", [] { return Stabilizer(true, true, "/tmp/a.trf"); },
         PLANAR ",vidstabdetect=show=0:result=/tmp/a.trf," PLANAR},
        {"stabilizer correction", [] { return Stabilizer(true, false, "/tmp/a.trf"); },
         PLANAR ",vidstabtransform=smoothing=10:input=/tmp/a.trf," PLANAR},
        // Escaped for the option parser (\ ' : blanks), then again for the
        // graph parser (\ ' [ ] , ;).
        {"stabilizer escaped", [] { return Stabilizer(true, false, "a b:c'd,e"); },
         PLANAR ",vidstabtransform=smoothing=10:input=a\\\\\\ b\\\\:c\\\\\\'d\\,e," PLANAR},
    };
    for (auto const& c : cases) {
        auto const effect = c.make();
        EXPECT_EQ(Options(effect), c.expected) << c.name;
        // The timer's name joins the class id and the implementation, for example the flip's class
        // id followed by an underscore and the FFMPEG name.
        EXPECT_EQ(effect->GetStatistic()[Core::PerformanceTimer::IMPL_NAME].GetString(),
                  effect->GetSettingsBase().GetClassId() + "_" + ImplNames::FFMPEG)
            << c.name;
    }
}

TEST(WrappedEffects, MirrorsAndQuarterTurnsArePixelExact) {
    struct Case {
        char const* name;
        std::function<EffectRef()> make;
        Motion motion;
        bool reciprocalAspect;
    };
    Case const cases[] = {
        {"hflip", [] { return Flip(true, false); }, Motion::HFLIP, false},
        {"vflip", [] { return Flip(false, true); }, Motion::VFLIP, false},
        {"both", [] { return Flip(true, true); }, Motion::BOTH, false},
        {"90", [] { return Transpose(1); }, Motion::CLOCKWISE, true},
        {"180", [] { return Transpose(2); }, Motion::BOTH, false},
        {"270", [] { return Transpose(3); }, Motion::COUNTER_CLOCKWISE, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Width and height differ, and so do the two aspect numbers, so a turn that forgets to
        // swap either pair shows up.
        VideoRef const in = NumberedFrame(10, 6, 4, 3);
        in->SetTime(120000);
        in->SetDuration(40000);
        VideoRef const out = RunFrame(c.make(), in);
        ExpectMoved(in, out, c.motion);
        Conf::FrameInfo const info = out->GetFrameInfo();
        // A quarter turn swaps the sides of a pixel as well, so 4:3 becomes 3:4; mirrors and the
        // half turn keep 4:3.
        EXPECT_EQ(info.aspectNumerator, c.reciprocalAspect ? 3u : 4u);
        EXPECT_EQ(info.aspectDenominator, c.reciprocalAspect ? 4u : 3u);
        EXPECT_EQ(out->GetTime(), 120000);
        EXPECT_EQ(out->GetDuration(), 40000);
    }
}

TEST(WrappedEffects, QuarterTurnGivesReciprocalAspectOnFramesAndNegotiation) {
    auto const effect = Transpose(1);
    VideoRef const out = RunFrame(effect, MakeNoiseFrame(PixFmt::YUV420P, 1920, 1080));
    ASSERT_TRUE(out);

    // The same effect has just run frames of this size without the 4:3 aspect given here, so the
    // result must follow the new aspect and not the earlier graph.
    VideoRef frame = MakeFrame(
        PixFmt::YUV420P, 1920, 1080, [](int, int, int) { return 100; }, 4, 3);
    frame = RunFrame(effect, frame);
    EXPECT_EQ(frame->GetFrameInfo(), (Conf::FrameInfo{1080, 1920, 3, 4}));

    // The first negotiation may already hit the process-wide cache; the
    // second certainly does and must give the same answer without a graph.
    for (int round = 0; round < 2; ++round) {
        // A new effect has no graph of its own, so its answer comes either from a graph built now
        // or from the shared cache.
        auto const fresh = Transpose(1);
        FormatRef format = Conf::IFormatCodecVideo::Create(PixFmt::YUV420P, {1920, 1080, 4, 3});
        uint64_t const built = Builds([&] { fresh->UpdateFormatCodec(format); });
        if (round == 1) {
            EXPECT_EQ(built, 0u);
        }
        EXPECT_EQ(format->GetFrameInfo(), (Conf::FrameInfo{1080, 1920, 3, 4})) << round;
        EXPECT_EQ(format->GetPixelFormat(), PixFmt::YUV420P);
    }

    // Half a turn keeps geometry and aspect, from a graph and from the cache.
    for (int round = 0; round < 2; ++round) {
        FormatRef format = Conf::IFormatCodecVideo::Create(PixFmt::RGB24, {640, 360, 4, 3});
        Transpose(2)->UpdateFormatCodec(format);
        EXPECT_EQ(format->GetFrameInfo(), (Conf::FrameInfo{640, 360, 4, 3})) << round;
    }
}

TEST(WrappedEffects, NegotiationIsCachedPerClassFormatAndDescription) {
    // BGR0 is negotiated by no other test of this binary.
    auto const flip = Flip(true, false);
    FormatRef format = Conf::IFormatCodecVideo::Create(PixFmt::BGR0, {64, 32, 1, 1});
    flip->UpdateFormatCodec(format);
    EXPECT_EQ(format->GetPixelFormat(), PixFmt::BGR0);
    EXPECT_EQ(format->GetFrameInfo(), (Conf::FrameInfo{64, 32, 1, 1}));
    // Flips and half turns leave this format as it was, so `format` can serve as the input of the
    // following calls too. The effects are new objects, so a count of 0 can only come from the
    // shared cache.
    EXPECT_EQ(Builds([&] { Flip(true, false)->UpdateFormatCodec(format); }), 0u)
        << "same class, format and description";
    EXPECT_EQ(Builds([&] { Flip(false, true)->UpdateFormatCodec(format); }), 1u)
        << "another description";
    EXPECT_EQ(Builds([&] { Transpose(2)->UpdateFormatCodec(format); }), 1u)
        << "another class with the flip's description";

    // A format the host does not describe still has a key; no graph takes it.
    for (int round = 0; round < 2; ++round) {
        // Asked twice, so that the second round shows the failure is raised again and not replaced
        // by a cached answer.
        FormatRef unknown = Conf::IFormatCodecVideo::Create(PixFmt::NONE, {64, 32, 1, 1});
        EXPECT_THROW(Flip(true, false)->UpdateFormatCodec(unknown), EffectException);
    }

    // A graph built for other frames does not answer for this format.
    auto const flipped = Flip(false, true);
    // Leaves `flipped` holding a graph for RGB24 at 16 by 8 before it is asked about YUV444P at 64
    // by 32.
    RunFrame(flipped, MakeNoiseFrame(PixFmt::RGB24, 16, 8));
    FormatRef yuv = Conf::IFormatCodecVideo::Create(PixFmt::YUV444P, {64, 32, 1, 1});
    flipped->UpdateFormatCodec(yuv);
    EXPECT_EQ(yuv->GetPixelFormat(), PixFmt::YUV444P);
    EXPECT_EQ(yuv->GetFrameInfo(), (Conf::FrameInfo{64, 32, 1, 1}));
}

TEST(WrappedEffects, GraphFollowsInputAndSettings) {
    auto const effect = Flip(true, false);
    auto frame = [](PixFmt f, int w, int h, uint32_t num = 1, uint32_t den = 1) {
        return MakeFrame(
            f, w, h, [](int, int x, int y) { return (x + y) & 0xFF; }, num, den);
    };
    // Runs one frame through the shared effect and returns how many graphs that took.
    auto run = [&](VideoRef f) { return Builds([&] { ASSERT_TRUE(RunFrame(effect, f)); }); };
    // The order matters from here on: each call differs from the one before it in a single
    // property, so a count of 1 is due to that property alone.
    EXPECT_EQ(run(frame(PixFmt::RGB24, 32, 16)), 1u);
    EXPECT_EQ(run(frame(PixFmt::RGB24, 32, 16)), 0u) << "same input";
    EXPECT_EQ(run(frame(PixFmt::RGB24, 34, 16)), 1u) << "width";
    EXPECT_EQ(run(frame(PixFmt::RGB24, 34, 18)), 1u) << "height";
    EXPECT_EQ(run(frame(PixFmt::RGB24, 34, 18, 4, 3)), 1u) << "aspect";
    EXPECT_EQ(run(frame(PixFmt::RGBA, 34, 18, 4, 3)), 1u) << "format";

    // Equal in value to what `Flip(true, false)` set, but another object: settings must be
    // compared by content before the graph is dropped.
    SettingsEffectFlip same;
    same.horizontal = true;
    effect->SetSettings(same);
    EXPECT_EQ(run(frame(PixFmt::RGBA, 34, 18, 4, 3)), 0u) << "equal settings";
    effect->SetSettings(effect->GetSettings());
    EXPECT_EQ(run(frame(PixFmt::RGBA, 34, 18, 4, 3)), 0u) << "its own settings tree";
    SettingsEffectFlip other = same;
    other.vertical = true;
    effect->SetSettings(other);
    EXPECT_EQ(run(frame(PixFmt::RGBA, 34, 18, 4, 3)), 1u) << "changed settings";
    // Neither input nor settings change here, so the new graph comes from Reset alone.
    effect->Reset();
    EXPECT_EQ(run(frame(PixFmt::RGBA, 34, 18, 4, 3)), 1u) << "after Reset";
}

TEST(WrappedEffects, InactiveSettingsPassEverythingThrough) {
    // The last one is enabled, yet its analysis pass does nothing to frames in the effect itself.
    // The analysis runs in a graph made from the effect's text, as `Analyse` does, so a path that
    // cannot be written does no harm here.
    EffectRef const effects[] = {Flip(false, false), Transpose(0),
                                 CreateVideoEffect(SettingsEffectDeshake::CLASS_ID),
                                 Stabilizer(true, true, "/nonexistent/analysis.trf")};
    for (auto const& effect : effects) {
        SCOPED_TRACE(Options(effect));
        VideoRef const in = MakeNoiseFrame(PixFmt::RGB24, 320, 240);
        VideoRef frame = in;
        FormatRef format = Conf::IFormatCodecVideo::Create(PixFmt::RGB24, {320, 240, 4, 3});
        EXPECT_EQ(Builds([&] {
                      effect->Process(frame);
                      effect->UpdateFormatCodec(format);
                  }),
                  0u);
        // Compares the pointers, not the pixels: a copy with equal content would fail.
        EXPECT_EQ(frame, in) << "the very same frame object";
        EXPECT_EQ(format->GetFrameInfo(), (Conf::FrameInfo{320, 240, 4, 3}));
        // Frames that pass through must not reach the frame count in the statistics.
        EXPECT_EQ(effect->GetStatistic()["Count"].GetInt64(), 0);
    }
}

TEST(WrappedEffects, UnsupportedQuarterTurnsFailEverywhere) {
    // One step beyond each end of the valid range 0 to 3.
    for (int turns : {4, -1}) {
        SCOPED_TRACE(turns);
        auto const effect = Transpose(turns);
        VideoRef frame = MakeNoiseFrame(PixFmt::RGB24, 16, 8);
        FormatRef format = Conf::IFormatCodecVideo::Create(PixFmt::RGB24, {16, 8, 1, 1});
        // The three expectations run inside the count, to show that the settings are refused
        // before a graph is built. The statistics fail too, as they include the filter text.
        uint64_t const built = Builds([&] {
            EXPECT_EQ(ThrownDescription([&] { effect->Process(frame); }),
                      "Unsupported effect settings");
            EXPECT_EQ(ThrownDescription([&] { effect->UpdateFormatCodec(format); }),
                      "Unsupported effect settings");
            EXPECT_EQ(ThrownDescription([&] { effect->GetStatistic(); }),
                      "Unsupported effect settings");
        });
        EXPECT_EQ(built, 0u);
        // Callers can also catch this error as a standard logic error.
        EXPECT_THROW(effect->GetStatistic(), std::logic_error);
    }
}

TEST(WrappedEffects, SettingsConversions) {
    auto const effect = CreateVideoEffect(SettingsEffectStabilizer::CLASS_ID);
    effect->SetSettings(StabilizerSettings(true, false, "/tmp/x y.trf"));
    // The tree carries the class id as its name and the implementation as a value, next to the
    // settings themselves; all of it has to survive the way into `copy`.
    Core::Property const tree = effect->GetSettings();
    EXPECT_EQ(tree.GetName(), SettingsEffectStabilizer::CLASS_ID);
    EXPECT_EQ(tree[Conf::IPreset::KEY_TYPE_ID].GetString(), ImplNames::FFMPEG);
    EXPECT_EQ(tree["transformsPath"].GetString(), "/tmp/x y.trf");

    auto const copy = CreateVideoEffect(SettingsEffectStabilizer::CLASS_ID);
    copy->SetSettings(tree);
    EXPECT_TRUE(dynamic_cast<SettingsEffectStabilizer const&>(copy->GetSettingsBase()) ==
                StabilizerSettings(true, false, "/tmp/x y.trf"));
    EXPECT_EQ(Options(copy),
              PLANAR ",vidstabtransform=smoothing=10:input=/tmp/x\\\\\\ y.trf," PLANAR);

    // Settings of another class must be refused before anything is stored, which the comparison
    // with `copy` then confirms.
    SettingsEffectNegateVideo alien;
    EXPECT_THROW(effect->SetSettings(alien), std::bad_cast);
    EXPECT_EQ(Options(effect), Options(copy)) << "unchanged by the refused settings";

    SettingsEffectTranspose t;
    // Turns count modulo 4, so the fourth step goes from 3 back to 0.
    int const added[] = {1, 2, 3, 0, 1};
    for (int expected : added) {
        t.AddAngle90();
        EXPECT_EQ(t.quarterTurns, expected);
    }
    // Starts from the 1 that the additions left, and goes from 0 round to 3.
    int const subtracted[] = {0, 3, 2, 1, 0};
    for (int expected : subtracted) {
        t.SubAngle90();
        EXPECT_EQ(t.quarterTurns, expected);
    }
}

// ---- deshake and stabilizer over a shaking clip

int const CLIP_W = 320, CLIP_H = 240, CLIP_FRAMES = 30;

// Camera shake in pixels per frame: irregular, up to 5 across, 4 down.
int ShakeX(int i) {
    return static_cast<int>(std::lround(5 * std::sin(i * 1.7)));
}
int ShakeY(int i) {
    return static_cast<int>(std::lround(4 * std::cos(i * 1.1)));
}

// Random 5x5 blocks: plenty of corners to track, no repeating pattern, and
// an odd size so that the measure's every-other-pixel samples see each edge.
uint8_t Texture(int x, int y) {
    // The 64 keeps coordinates positive after the shake. Division rounds towards zero, so without
    // it -4 to 4 would all fall into block 0 and make it nearly twice as wide.
    uint32_t h = static_cast<uint32_t>((x + 64) / 5) * 0x9E3779B1u +
                 static_cast<uint32_t>((y + 64) / 5) * 0x85EBCA77u;
    // Mixes the bits so that neighbouring blocks get unrelated values.
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    // Values run from 32 to 223, clear of black and white.
    return static_cast<uint8_t>(32 + h % 192);
}

std::vector<VideoRef> ShakingClip() {
    std::vector<VideoRef> clip;
    for (int i = 0; i < CLIP_FRAMES; ++i) {
        // Reading the texture at `x + ShakeX(i)` moves the picture content left when the offset is
        // positive. The chroma stays flat, so all the motion is in the luma plane.
        VideoRef f = MakeFrame(PixFmt::YUV420P, CLIP_W, CLIP_H, [i](int plane, int x, int y) {
            return plane == 0 ? Texture(x + ShakeX(i), y + ShakeY(i)) : uint8_t(128);
        });
        f->SetTime(i * 40000);
        clip.push_back(f);
    }
    return clip;
}

// The whole-pixel shift that best maps the centre of `a` onto `b`.
std::pair<int, int> Shift(VideoRef const& a, VideoRef const& b) {
    // The range covers the largest steps of the shake, 10 across and 8 down. The margin must be at
    // least the range so that `x + ox` stays inside the picture, and it keeps borders filled in by
    // a steadying filter out of the measure.
    int const range = 12, margin = 60;
    long best = -1;
    std::pair<int, int> shift{0, 0};
    for (int oy = -range; oy <= range; ++oy) {
        for (int ox = -range; ox <= range; ++ox) {
            long sad = 0;
            for (int y = margin; y < CLIP_H - margin; y += 2)
                for (int x = margin; x < CLIP_W - margin; x += 2)
                    sad += std::abs(At(a, 0, x, y) - At(b, 0, x + ox, y + oy));
            // A negative `best` means nothing has been tried yet. On equal sums the earlier shift
            // is kept.
            if (best < 0 || sad < best) {
                best = sad;
                shift = {ox, oy};
            }
        }
    }
    return shift;
}

// vid.stab 1.1 frees neither the motion vectors it measures per frame nor
// those it reads back from a transforms file. FFmpeg's frames carry no frame
// pointers, so the leak checker cannot see that those chains start in
// vid.stab; allocations made while this lives are not reported instead.
struct VidStabLeaks {
#if defined(__SANITIZE_ADDRESS__)
    VidStabLeaks() {
        // Disabling and enabling are paired through the object's lifetime, so it must be a named
        // local that lives as long as the calls it covers.
        __lsan_disable();
    }
    ~VidStabLeaks() {
        __lsan_enable();
    }
#else
    ~VidStabLeaks() {}  // in use, for the compiler's sake
#endif
};

// Frame-to-frame motion of the picture, summed over the clip.
int ClipMotion(std::vector<VideoRef> const& clip) {
    int total = 0;
    for (size_t i = 1; i < clip.size(); ++i) {
        auto const s = Shift(clip[i], clip[i - 1]);
        total += std::abs(s.first) + std::abs(s.second);
    }
    return total;
}

std::vector<VideoRef> RunClip(EffectRef const& effect, std::vector<VideoRef> const& clip) {
    VidStabLeaks const unreported;
    std::vector<VideoRef> out;
    // The loop works on a copy of each pointer, so `Process` can replace it while `clip` keeps its
    // frame. Null results are left out, which is why callers compare the sizes.
    for (VideoRef f : clip) {
        effect->Process(f);
        if (f)
            out.push_back(f);
    }
    return out;
}

// Writes the transforms of `clip` with an analysis graph, as a host would
// run the analysis step; the file is complete once the graph is gone.
void Analyse(std::vector<VideoRef> const& clip, std::string const& path) {
    VidStabLeaks const unreported;
    // The graph is made from the text the effect shows, because the effect itself lets frames
    // through in its analysis pass.
    auto analysis =
        EffectFFMPEGVideo::Create(Options(Stabilizer(true, true, path)), AV_PIX_FMT_YUV420P,
                                  clip.front()->GetFrameInfo(), AV_PIX_FMT_NONE);
    for (VideoRef f : clip)
        analysis->Process(f);
    // Closes the graph and with it the file; checking or reading the file before this could find
    // it incomplete.
    analysis.reset();
    ASSERT_TRUE(fs::exists(path)) << path;
}

class ShakingClipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs side by side apart. The rest of the name holds blanks,
        // quotes, a backslash and the separators of both parsers, so each path in these tests
        // depends on the escaping.
        directory = fs::path(::testing::TempDir()) /
                    ("wrapped-" + std::to_string(getpid()) + " q'u:o,t;e[s]=\\ x");
        fs::create_directories(directory);
        clip = ShakingClip();
    }
    void TearDown() override { fs::remove_all(directory); }

    fs::path directory;
    std::vector<VideoRef> clip;
};

// Checks the measure itself against the known shake, as the later tests judge the filters by it.
TEST_F(ShakingClipTest, MotionMeasureSeesTheShake) {
    for (int i = 1; i < CLIP_FRAMES; ++i) {
        // From frame 0 to frame 1 the offsets go from 0 to 5 across and from 4 to 2 down, so the
        // expected shift is 5, -2.
        EXPECT_EQ(Shift(clip[i], clip[i - 1]),
                  std::make_pair(ShakeX(i) - ShakeX(i - 1), ShakeY(i) - ShakeY(i - 1)))
            << "frame " << i;
    }
}

TEST_F(ShakingClipTest, CorrectionStepReadsAnyPathAndSteadiesTheClip) {
    std::string const path = (directory / "shake 'it': [a,b];c=d\\e.trf").string();
    // Has to come first: the correction below reads the file this writes.
    Analyse(clip, path);

    auto const stabilizer = Stabilizer(true, false, path);
    std::vector<VideoRef> const steady = RunClip(stabilizer, clip);
    // The effect must hold no frame back, or the frames would no longer pair up with the clip.
    ASSERT_EQ(steady.size(), clip.size());
    EXPECT_EQ(steady.front()->GetFrameInfo(), clip.front()->GetFrameInfo());
    int const before = ClipMotion(clip), after = ClipMotion(steady);
    RecordProperty("motionBefore", before);
    RecordProperty("motionAfter", after);
    // The steadied clip may keep less than a third of the motion.
    EXPECT_LT(after * 3, before) << "motion " << before << " -> " << after;
    EXPECT_EQ(stabilizer->GetStatistic()["Count"].GetInt64(), CLIP_FRAMES);

    // A path that would end the option or the filter if taken as syntax
    // names a file like any other: the same transforms, the same frames, and
    // no filter appended.
    for (std::string const crafted :
         {",negate", "',negate,'", ":smoothing=0,negate", "[x];[x]negate"}) {
        SCOPED_TRACE(crafted);
        std::string const other = path + crafted;
        // The crafted name belongs to a real file, so the run works only if the whole name reaches
        // the filter as a path.
        fs::copy_file(path, other);
        std::vector<VideoRef> const again = RunClip(Stabilizer(true, false, other), clip);
        ASSERT_EQ(again.size(), steady.size());
        // The largest luma difference over all frames. An appended negate would turn a sample of
        // 32 into 223, a difference of 191 and far above the limit.
        int worst = 0;
        for (size_t i = 0; i < again.size(); ++i)
            for (int y = 0; y < CLIP_H; ++y)
                for (int x = 0; x < CLIP_W; ++x)
                    worst =
                        std::max(worst, std::abs(At(again[i], 0, x, y) - At(steady[i], 0, x, y)));
        // vid.stab's threads may round a sample differently; a filter
        // appended to the chain would change whole frames.
        EXPECT_LE(worst, 2);
    }
}

// Both steps as the command line runs them, the analysis from the text the
// effect shows; vid.stab would abort the process on packed RGB.
TEST_F(ShakingClipTest, PackedRgbRunsThroughBothStepsInAPlanarFormat) {
    std::vector<VideoRef> rgb;
    for (int i = 0; i < CLIP_FRAMES; ++i) {
        // In packed RGB the callback counts bytes across, so dividing by 3 gives the pixel: bytes
        // 6, 7 and 8 all take the value of pixel 2, which makes the picture grey.
        rgb.push_back(MakeFrame(PixFmt::RGB24, CLIP_W, CLIP_H, [i](int, int xb, int y) {
            return Texture(xb / 3 + ShakeX(i), y + ShakeY(i));
        }));
    }
    std::string const path = (directory / "rgb [1].trf").string();
    {
        // Declared before the graph, so it is destroyed after it and covers its teardown too. The
        // block ends the graph before the file is looked for.
        VidStabLeaks const unreported;
        auto analysis =
            EffectFFMPEGVideo::Create(Options(Stabilizer(true, true, path)), AV_PIX_FMT_RGB24,
                                      rgb.front()->GetFrameInfo(), AV_PIX_FMT_NONE);
        for (VideoRef f : rgb) {
            analysis->Process(f);
            ASSERT_TRUE(f);
            // The filter works on a planar format inside the graph, but what comes out must be in
            // the host's format again.
            ASSERT_EQ(f->GetPixelFormat(), PixFmt::RGB24);
        }
    }
    ASSERT_TRUE(fs::exists(path));

    std::vector<VideoRef> const steady = RunClip(Stabilizer(true, false, path), rgb);
    ASSERT_EQ(steady.size(), rgb.size());
    EXPECT_EQ(steady.front()->GetPixelFormat(), PixFmt::RGB24);
    EXPECT_EQ(steady.front()->GetFrameInfo(), rgb.front()->GetFrameInfo());
}

TEST_F(ShakingClipTest, ChangedPathDropsTheGraph) {
    std::string const first = (directory / "first.trf").string();
    Analyse(clip, first);
    std::string const second = (directory / "second.trf").string();
    // Both files hold the same transforms, so only the path differs between the two settings.
    fs::copy_file(first, second);

    auto const stabilizer = Stabilizer(true, false, first);
    // Runs the same frame each time, so a new graph can only come from the settings.
    auto once = [&] {
        VidStabLeaks const unreported;
        return Builds([&] { ASSERT_TRUE(RunFrame(stabilizer, clip[0])); });
    };
    EXPECT_EQ(once(), 1u);
    EXPECT_EQ(once(), 0u);
    stabilizer->SetSettings(StabilizerSettings(true, false, first));
    EXPECT_EQ(once(), 0u) << "same path";
    stabilizer->SetSettings(StabilizerSettings(true, false, second));
    EXPECT_EQ(once(), 1u) << "new path";

    // A path that is no file fails the graph build, every frame again.
    stabilizer->SetSettings(StabilizerSettings(true, false, (directory / "none.trf").string()));
    // The second round shows that a failed build leaves nothing behind that a later frame could
    // run on.
    for (int i = 0; i < 2; ++i) {
        VideoRef frame = clip[0];
        EXPECT_THROW(stabilizer->Process(frame), EffectException);
    }
}

TEST_F(ShakingClipTest, DeshakeSteadiesTheClip) {
    auto const deshake = Deshake(true, 16);
    std::vector<VideoRef> const out = RunClip(deshake, clip);
    ASSERT_EQ(out.size(), clip.size());
    EXPECT_EQ(out.front()->GetFrameInfo(), clip.front()->GetFrameInfo());
    int const before = ClipMotion(clip), after = ClipMotion(out);
    RecordProperty("motionBefore", before);
    RecordProperty("motionAfter", after);
    // Half the motion is the limit here, looser than for the stabilizer, which knows the whole
    // clip from its analysis while deshake works as the frames arrive.
    EXPECT_LT(after * 2, before) << "motion " << before << " -> " << after;

    VideoRef frame = clip[0];
    EXPECT_THROW(Deshake(true, 200)->Process(frame), EffectException) << "block size too large";
}

// ---- settings changed on one thread while another runs frames

TEST(WrappedEffects, SettingsChangeWhileFramesRun) {
    auto const effect = Transpose(1);
    std::atomic<bool> done{false};
    std::thread changer([&] {
        SettingsEffectTranspose s;
        // The turns go through 1, 2, 3 and 0, so the running effect also switches between having a
        // graph and passing frames through.
        for (int i = 0; i < 300; ++i) {
            s.AddAngle90();
            effect->SetSettings(s);
            effect->GetStatistic();
            effect->GetSettings();
        }
        // Set before `done`, so the last settings are in place by the time the other thread stops
        // running frames.
        s.quarterTurns = 3;
        effect->SetSettings(s);
        done = true;
    });
    int frames = 0;
    // Runs until the changes are over, and for at least 10 frames if they end early. A frame may
    // meet any of the turns, so only its presence is checked.
    while (!done || frames < 10) {
        VideoRef const out = RunFrame(effect, NumberedFrame(8, 6));
        ASSERT_TRUE(out);
        ++frames;
    }
    changer.join();
    VideoRef const in = NumberedFrame(8, 6);
    // With the thread joined the outcome is fixed: three quarter turns clockwise are one
    // counter-clockwise.
    ExpectMoved(in, RunFrame(effect, in), Motion::COUNTER_CLOCKWISE);
}

// Host frames made with line sizes of the host's choosing, the palette's too
// (a palette has no rows: FFmpeg's sliced flips took a line size there for a
// plane of pixels); line sizes too short for a row are refused.
TEST(WrappedEffects, PalettedHostFramesWithAnyPaletteLineSize) {
    int const w = 64, h = 48;
    struct Case {
        char const* name;
        std::function<EffectRef()> make;
        std::function<int(int x, int y)> source;  // index into the input for an output pixel
        int outWidth;
        // transpose takes no palette: libavfilter converts to and from it,
        // so only the shape is FFmpeg's to keep.
        bool exact;
    };
    // For the half turn, output pixel 0,0 takes index 47 * 64 + 63 = 3071, the last pixel of the
    // input. The quarter turn has no source function, as its pixels are not compared.
    Case const cases[] = {
        {"hflip", [] { return Flip(true, false); }, [&](int x, int y) { return y * w + w - 1 - x; },
         w, true},
        {"180", [] { return Transpose(2); },
         [&](int x, int y) { return (h - 1 - y) * w + w - 1 - x; }, w, true},
        {"90", [] { return Transpose(1); }, nullptr, h, false},
    };
    // Line sizes for the four planes. The palette's is 4, 0 or 1024, the 96 pads each row of
    // pixels by 32 bytes, and the last set also gives sizes for planes that PAL8 does not have.
    for (std::array<int, 4> const lines :
         {std::array<int, 4>{64, 4, 0, 0}, {64, 0, 0, 0}, {96, 1024, 0, 0}, {64, 4, 64, 64}}) {
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " palette line size " + std::to_string(lines[1]));
            VideoRef const in = DataVideoFF::Create(
                PixFmt::PAL8, Conf::FrameInfo{uint32_t(w), uint32_t(h), 1, 1}, lines.data());
            AVFrame* f = in->GetWritableAVFrame();
            // Rows are reached through the frame's own line size, so the padded case starts row 1
            // at byte 96. The 3072 indices wrap at 256, and the comparison below wraps the
            // expected ones in the same way.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    f->data[0][y * f->linesize[0] + x] = uint8_t(y * w + x);
            // The palette is 256 entries of 4 bytes in one run, whatever its line size says.
            for (int i = 0; i < 1024; ++i)
                f->data[1][i] = uint8_t(i * 7);
            // The same frame as a host wraps one of its own.
            AVFramePtr own(av_frame_clone(f));
            // The clone shares the pixels but has its own line sizes, so this does not touch `in`.
            own->linesize[1] = lines[1];
            VideoRef const shared = DataVideoFF::CreateShared(own.get());
            ASSERT_TRUE(SamePixels(RunFrame(c.make(), shared), RunFrame(c.make(), in)));
            VideoRef const out = RunFrame(c.make(), in);
            ASSERT_TRUE(out);
            ASSERT_EQ(out->GetPixelFormat(), PixFmt::PAL8);
            ASSERT_EQ(int(out->GetWidth()), c.outWidth);
            // Must come before the comparison, because calling the empty source function of the
            // quarter turn would throw.
            if (!c.exact)
                continue;
            AVFrame const* o = static_cast<IDataVideo const&>(*out).GetAVFrame();
            // Counting first gives one message per case instead of one for each wrong pixel.
            int wrong = 0;
            for (int y = 0; y < int(out->GetHeight()); ++y)
                for (int x = 0; x < c.outWidth; ++x)
                    wrong += o->data[0][y * o->linesize[0] + x] != uint8_t(c.source(x, y));
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(std::memcmp(o->data[1], f->data[1], 1024), 0) << "palette";
        }
    }
    // PAL8 takes one byte per pixel, so a row of 64 needs 64 bytes and 63 is just too short.
    int const short_[4] = {63, 0, 0, 0};
    EXPECT_EQ(ThrownDescription([&] {
                  DataVideoFF::Create(PixFmt::PAL8, Conf::FrameInfo{64, 48, 1, 1}, short_);
              }),
              "Line size 63 of plane 0 is too short for a row of 64 bytes");
    // Chroma rows of a 64 wide YUV420P picture take 32 bytes. Planes 0 and 2 just fit, so the
    // message must name plane 1.
    int const shortChroma[4] = {64, 31, 32, 0};
    EXPECT_EQ(ThrownDescription([&] {
                  DataVideoFF::Create(PixFmt::YUV420P, Conf::FrameInfo{64, 48, 1, 1}, shortChroma);
              }),
              "Line size 31 of plane 1 is too short for a row of 32 bytes");
}

}  // namespace
}  // namespace test
