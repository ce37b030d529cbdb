// Host audio pieces: the sample clock, the resampling context's refusals and
// the pooled audio buffers.
#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/mathematics.h>
}

#include "Proc/Audio/AudioTime.h"
#include "Proc/Audio/SafeSwrContext.h"
#include "Proc/Data/AudioBufferPool.h"
#include "TestSupport.h"

namespace test {
namespace {

Conf::SampleInfo Info(SampleFmt format, int32_t rate, ChannelLayout layout) {
    Conf::SampleInfo info;
    info.Init(format, rate, layout);
    return info;
}

TEST(AudioTimeClock, AnHourOfSmallBuffersDoesNotDrift) {
    AudioTime clock;
    EXPECT_FALSE(clock.isInit());
    clock.Reset(AudioTime::NOT_STARTED);
    EXPECT_FALSE(clock.isInit());
    clock.Reset(-250);
    ASSERT_TRUE(clock.isInit());
    int64_t const buffers = 3600LL * 44100 / 1024 + 1;
    int64_t previous = clock.GetTime();
    for (int64_t i = 0; i < buffers; ++i) {
        clock.AddSamples(44100, 1024);
        int64_t const now = clock.GetTime();
        ASSERT_TRUE(now - previous == 23219 || now - previous == 23220) << i;
        previous = now;
    }
    EXPECT_EQ(clock.GetTime(), -250 + av_rescale(buffers * 1024, 1000000, 44100));
    // A new rate continues from where the old one ended.
    int64_t const end = clock.GetTime();
    clock.AddSamples(48000, 48000);
    EXPECT_EQ(clock.GetTime(), end + 1000000);
}

TEST(SafeSwrContextHandle, RefusesFormatsItCannotConvertAndStaysEmpty) {
    SafeSwrContext context;
    EXPECT_FALSE(context);
    EXPECT_EQ(context.GetDelay(48000), 0);
    for (auto const& bad : {Info(SampleFmt::NONE, 44100, 2), Info(SampleFmt::S16, 0, 2),
                            Info(SampleFmt::S16, 44100, 0), Info(SampleFmt::S16, 44100, 77)}) {
        EXPECT_EQ(ThrownDescription([&] { context.Init(bad, Info(SampleFmt::FLT, 48000, 2)); }),
                  "Unsupported resampler format");
        EXPECT_FALSE(context);
    }
    context.Init(Info(SampleFmt::S16, 44100, 2), Info(SampleFmt::FLTP, 48000, 1));
    EXPECT_TRUE(context);
    context.Reset();
    EXPECT_FALSE(context);
}

// Buffers outlive the pool that gave them, and every plane of a buffer is
// its own, whatever the sizes asked for in turn.
TEST(AudioBufferPoolBuffers, OutliveThePoolAndKeepTheirPlanes) {
    std::vector<boost::intrusive_ptr<IDataAudio>> kept;
    {
        AudioBufferPool pool;
        for (int count : {100, 101, 99, 5000, 100}) {
            auto b = pool.Get(Info(SampleFmt::FLTP, 48000, 9), count);  // 7.1: eight planes
            ASSERT_EQ(b->GetSampleCount(), count);
            EXPECT_EQ(b->GetSampleInfo(), Info(SampleFmt::FLTP, 48000, 9));
            b->Clear();
            kept.push_back(b);
        }
        auto interleaved = pool.Get(Info(SampleFmt::S16, 44100, 2), 300);
        EXPECT_GE(interleaved->GetAVFrame()->linesize[0], 300 * 4);
        kept.push_back(interleaved);
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        AVFrame const* f = kept[i]->GetAVFrame();
        int const planes = i + 1 < kept.size() ? 8 : 1;
        for (int p = 0; p < planes; ++p) {
            for (size_t j = 0; j < i; ++j)
                EXPECT_NE(f->extended_data[p], kept[j]->GetAVFrame()->extended_data[p]);
            std::memset(f->extended_data[p], 1, 4 * f->nb_samples);  // 4 bytes a sample in both
        }
    }
    EXPECT_THROW(AudioBufferPool().Get(Info(SampleFmt::S16, 44100, 2), 0), FilterException);
}

// A buffer whose last reference went comes back whole (object, frame,
// planes) with a clean record; a plane still referenced elsewhere is never
// handed out again.
TEST(AudioBufferPoolBuffers, ComeBackWholeUnlessAPlaneIsStillHeld) {
    AudioBufferPool pool;
    Conf::SampleInfo const info = Info(SampleFmt::FLTP, 48000, 2);
    auto first = pool.Get(info, 1024);
    IDataAudio const* object = first.get();
    uint8_t* const plane = first->GetAVFrame()->extended_data[1];
    first->SetTime(777);
    first->GetAVFrame()->nb_samples = 1000;
    first.reset();
    auto again = pool.Get(info, 1100);
    EXPECT_EQ(again.get(), object);
    EXPECT_EQ(again->GetAVFrame()->extended_data[1], plane);
    EXPECT_EQ(again->GetSampleCount(), 1100);
    EXPECT_EQ(again->GetTime(), 0);

    // An encoder or another frame keeping a reference to a plane.
    AVBufferRef* held = av_buffer_ref(again->GetAVFrame()->buf[1]);
    ASSERT_NE(held, nullptr);
    std::memset(held->data, 7, 64);
    again.reset();
    auto third = pool.Get(info, 1024);
    EXPECT_EQ(third.get(), object);
    EXPECT_NE(third->GetAVFrame()->extended_data[1], held->data);
    std::memset(third->GetAVFrame()->extended_data[1], 0, 4 * 1024);
    EXPECT_EQ(held->data[63], 7);
    av_buffer_unref(&held);

    // Another format: the same object, rebuilt.
    third.reset();
    auto other = pool.Get(Info(SampleFmt::S16, 44100, 1), 512);
    EXPECT_EQ(other->GetSampleInfo(), Info(SampleFmt::S16, 44100, 1));
    EXPECT_EQ(other->GetAVFrame()->buf[1], nullptr);
    EXPECT_EQ(other->GetSampleCount(), 512);
}

}  // namespace
}  // namespace test
