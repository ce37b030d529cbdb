// The stand-alone effects (converter, resizers, deinterlacers, resampler)
// with their settings changed, or Reset called, on one thread while another
// runs frames: nothing may crash or race, and once the changes stop the
// effect gives what a fresh one with the last settings gives.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "Proc/Interfaces/IDeinterlace.h"
#include "Proc/Interfaces/IResample.h"
#include "Proc/Interfaces/IResize.h"
#include "Proc/Settings/SettingsColorspaceConverter.h"
#include "Proc/Settings/SettingsResizer.h"
#include "TestSupport.h"

namespace test {
namespace {

using AudioRef = boost::intrusive_ptr<IDataAudio>;

// `frames` runs `rounds` times (at least) on this thread while `change(i)`
// runs on another, until the frames are done.
void Race(int rounds, std::function<void(int)> const& frames,
          std::function<void(int)> const& change) {
    std::atomic<bool> done{false};
    std::thread changer([&] {
        // The index rises until `done` is seen, so how many changes run depends on timing; there
        // may be none if the frames finish first.
        for (int i = 0; !done; ++i)
            change(i);
    });
    for (int i = 0; i < rounds; ++i)
        frames(i);
    // Set after the last frame and joined before returning, because the thread refers to `done`
    // and `change` in this call. A failed ASSERT inside `frames` leaves only that lambda, so the
    // join is still reached.
    done = true;
    changer.join();
}

VideoRef InterlacedNoise(PixFmt format, int w, int h, uint32_t seed, bool tff = true) {
    VideoRef frame = MakeNoiseFrame(format, w, h, seed);
    frame->SetInterlaced(true);
    // The double-rate case passes `seed % 2`, so odd seeds are top field first and even seeds
    // bottom field first: the order flips from one frame to the next.
    frame->SetTopFieldFirst(tff);
    // Consecutive seeds join end to end: seed 100 starts at 4000000 and lasts 40000, and seed 101
    // starts at 4040000.
    frame->SetTime(40000 * int64_t(seed));
    frame->SetDuration(40000);
    return frame;
}

// Every picture a video effect gives for `frame`, null calls included.
std::vector<VideoRef> Outputs(EffectRef const& effect, VideoRef frame) {
    std::vector<VideoRef> out;
    effect->Process(frame);
    // `Process` replaces the pointer in place, and null means no picture. Null calls go on only
    // while pictures keep coming, and the limit of 4 ends the loop for an effect that would go on
    // answering.
    for (int n = 0; frame && n < 4; ++n) {
        out.push_back(frame);
        frame.reset();
        effect->Process(frame);
    }
    return out;
}

// Each effect gets its own frame built from the same seed, so work done in place for one cannot
// reach the other. The race uses seeds 1 to 40, so 100 to 102 keep the times of interlaced frames
// rising.
void ExpectSameOutputs(EffectRef const& used, EffectRef const& fresh,
                       std::function<VideoRef(uint32_t)> const& input) {
    for (uint32_t seed = 100; seed < 103; ++seed) {
        std::vector<VideoRef> const a = Outputs(used, input(seed));
        std::vector<VideoRef> const b = Outputs(fresh, input(seed));
        // The counts must agree before `b[i]` is read with an index taken from `a`.
        ASSERT_EQ(a.size(), b.size()) << "frame " << seed;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_TRUE(SamePixels(a[i], b[i])) << "frame " << seed << " picture " << i;
            EXPECT_EQ(a[i]->GetTime(), b[i]->GetTime()) << "frame " << seed << " picture " << i;
        }
    }
}

// `make` builds an effect with its starting settings and `change` steps through others by index.
// `change(0)` has to end in a known state, whatever came before, so that a used effect can be
// compared with a fresh one.
struct VideoCase {
    char const* name;
    std::function<EffectRef()> make;
    std::function<VideoRef(uint32_t)> input;
    std::function<void(EffectRef const&, int)> change;  // the last change is change(0)
};

SettingsColorspaceConverter ConverterTo(PixFmt format) {
    return SettingsColorspaceConverter({format}, true);
}

SettingsResizer ResizerTo(uint32_t width, uint32_t height) {
    SettingsResizer s;
    s.width = width;
    s.height = height;
    s.method = SettingsResizer::Bicubic;
    return s;
}

SettingsResizerComplex ComplexTo(PixFmt format, uint32_t width) {
    SettingsResizerComplex s;
    // Assigning through the base reference fills only the shared resizer fields; `pixelFormat` is
    // set separately.
    static_cast<SettingsResizer&>(s) = ResizerTo(width, 0);
    s.pixelFormat = format;
    return s;
}

std::vector<VideoCase> const& VideoCases() {
    static std::vector<VideoCase> const cases = {
        {"converter, palette and planar targets in turn",
         [] {
             EffectRef e = CreateVideoEffect(SettingsColorspaceConverter::CLASS_ID);
             e->SetSettings(ConverterTo(PixFmt::YUV420P));
             return e;
         },
         [](uint32_t seed) { return MakeNoiseFrame(PixFmt::RGBA, 192, 108, seed); },
         [](EffectRef const& e, int i) {
             // Targets alternate by 2 and Reset comes by 3, so Reset meets both of them: i = 1
             // sets PAL8 and resets, i = 4 sets YUV420P and resets.
             e->SetSettings(ConverterTo(i % 2 ? PixFmt::PAL8 : PixFmt::YUV420P));
             if (i % 3 == 1)
                 e->Reset();
         }},
        {"resizer, sizes in turn",
         [] {
             EffectRef e = CreateVideoEffect(IResize::CLASS_ID);
             e->SetSettings(ResizerTo(160, 90));
             return e;
         },
         [](uint32_t seed) { return MakeNoiseFrame(PixFmt::YUV420P, 320, 180, seed); },
         [](EffectRef const& e, int i) {
             e->SetSettings(i % 2 ? ResizerTo(96, 0) : ResizerTo(160, 90));
             if (i % 3 == 1)
                 e->Reset();
         }},
        {"complex resizer, pixel formats in turn",
         [] {
             EffectRef e = CreateVideoEffect(IResizeComplex::EXTENDED_CLASS_ID);
             e->SetSettings(ComplexTo(PixFmt::RGB24, 200));
             return e;
         },
         [](uint32_t seed) { return MakeNoiseFrame(PixFmt::YUV420P, 320, 180, seed); },
         [](EffectRef const& e, int i) {
             // Without a Reset in this case, changes reach the running effect through
             // `SetSettings` alone.
             e->SetSettings(i % 2 ? ComplexTo(PixFmt::GRAY8, 120) : ComplexTo(PixFmt::RGB24, 200));
         }},
        {"deinterlacer, Reset in turn",
         [] {
             return CreateVideoEffect(IDeinterlace::CLASS_ID,
                                      IDeinterlace::DEINTERLACE_IMPL_STANDART_FFMPEG);
         },
         [](uint32_t seed) { return InterlacedNoise(PixFmt::RGB24, 320, 180, seed); },
         [](EffectRef const& e, int) {
             // The settings written back are the ones just read, so the result does not depend on
             // the index; what races with the frames is the reset, the read and the write.
             e->Reset();
             e->SetSettings(e->GetSettings());
         }},
        {"double-rate deinterlacer, Reset in turn",
         [] {
             return CreateVideoEffect(IDeinterlace::CLASS_ID,
                                      IDeinterlace::DEINTERLACE_IMPL_DOUBLE_FPS_FFMPEG);
         },
         [](uint32_t seed) { return InterlacedNoise(PixFmt::RGB24, 320, 180, seed, seed % 2); },
         [](EffectRef const& e, int) {
             e->Reset();
             e->SetSettings(e->GetSettings());
         }},
    };
    return cases;
}

TEST(StandAloneThreads, SettingsChangeWhileFramesRun) {
    for (VideoCase const& c : VideoCases()) {
        SCOPED_TRACE(c.name);
        EffectRef const effect = c.make();
        Race(
            40,
            [&](int i) {
                std::vector<VideoRef> const out = Outputs(effect, c.input(uint32_t(i + 1)));
                for (VideoRef const& f : out)
                    ASSERT_TRUE(f->GetAVFrame()->data[0]);
            },
            [&](int i) {
                // Shifted by one so that index 0 is kept for the final change, after the race.
                c.change(effect, i + 1);
                std::this_thread::yield();
            });
        // Only this thread is left now. The last settings go in and Reset drops what was kept from
        // the raced frames, history that the fresh effect does not have.
        c.change(effect, 0);
        effect->Reset();
        EffectRef const fresh = c.make();
        c.change(fresh, 0);
        ExpectSameOutputs(effect, fresh, c.input);
    }
}

Conf::SampleInfo Info(SampleFmt format, int32_t rate, ChannelLayout layout) {
    Conf::SampleInfo info;
    info.Init(format, rate, layout);
    return info;
}

AudioRef Noise(int count, int64_t time, uint32_t seed) {
    AudioRef buffer = DataAudioFF::CreateBySampleCount(Info(SampleFmt::FLTP, 48000, 2), count);
    for (int c = 0; c < 2; ++c) {
        auto* s = reinterpret_cast<float*>(buffer->GetAVFrame()->extended_data[c]);
        // The remainder 0 to 2000 maps to -1 to 1. Unsigned products wrap in a defined way, so a
        // seed gives the same samples each time.
        for (int i = 0; i < count; ++i)
            s[i] =
                float((seed * 2654435761u + uint32_t(i) * 40503u + uint32_t(c)) % 2001) / 1000.f -
                1.f;
    }
    buffer->SetTime(time);
    // 960 samples last 20000, the spacing the callers use for `time`, so buffers follow without
    // gaps. The cast comes first because `count * 1000000` would overflow an int from 2148 samples
    // on.
    buffer->SetDuration(int64_t(count) * 1000000 / 48000);
    return buffer;
}

TEST(StandAloneThreads, ResamplerTargetChangesWhileBuffersRun) {
    auto make = [] {
        auto e = LoadedFactory().CreateEffectAudio(IResample::CLASS_ID, ImplNames::FFMPEG);
        // Casting a reference throws if the effect is no IResample. The new pointer takes its own
        // reference before `e` lets go of the object.
        return boost::intrusive_ptr<IResample>(&dynamic_cast<IResample&>(*e));
    };
    Conf::SampleInfo const last = Info(SampleFmt::S16, 44100, 1);
    auto const resampler = make();
    // A target is set before the threads start, so the first buffer has one whichever thread runs
    // first.
    resampler->Init(last);
    Race(
        60,
        [&](int i) {
            AudioRef buffer = Noise(960, 20000 * int64_t(i), uint32_t(i));
            resampler->Process(buffer);
            // The resampler may hold samples back and return null; a buffer that does come out
            // must not be empty.
            if (buffer) {
                ASSERT_GT(buffer->GetSampleCount(), 0);
            }
        },
        [&](int i) {
            resampler->Init(i % 2 ? Info(SampleFmt::FLTP, 22050, 2) : last);
            resampler->GetSettings();
            std::this_thread::yield();
        });
    // There is no Reset here, and buffer times start again at 0 after reaching 1180000 in the
    // race, so `Init` alone must bring back the state of a fresh resampler.
    resampler->Init(last);
    auto const fresh = make();
    fresh->Init(last);
    for (uint32_t b = 0; b < 3; ++b) {
        AudioRef x = Noise(960, 20000 * int64_t(b), b), y = Noise(960, 20000 * int64_t(b), b);
        resampler->Process(x);
        fresh->Process(y);
        ASSERT_TRUE(x && y);
        ASSERT_EQ(x->GetSampleCount(), y->GetSampleCount());
        // The target is mono S16, so plane 0 holds everything at two bytes per sample.
        EXPECT_EQ(std::memcmp(x->GetAVFrame()->data[0], y->GetAVFrame()->data[0],
                              size_t(x->GetSampleCount()) * 2),
                  0)
            << "buffer " << b;
        EXPECT_EQ(x->GetTime(), y->GetTime());
    }
}

}  // namespace
}  // namespace test
