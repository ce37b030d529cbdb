// The audio resampler: output clock, overlap and gap handling, format
// changes, work-buffer growth and draining, checked sample by sample against
// a bare libswresample context fed the same buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <glog/logging.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include "Proc/Interfaces/IResample.h"
#include "TestSupport.h"

namespace test {
namespace {

using AudioRef = boost::intrusive_ptr<IDataAudio>;

Conf::SampleInfo Info(SampleFmt format, int32_t rate, ChannelLayout layout) {
    Conf::SampleInfo info;
    info.Init(format, rate, layout);
    return info;
}

boost::intrusive_ptr<IResample> MakeResampler(Conf::SampleInfo const& target) {
    auto effect = LoadedFactory().CreateEffectAudio(IResample::CLASS_ID, ImplNames::FFMPEG);
    boost::intrusive_ptr<IResample> resampler(&dynamic_cast<IResample&>(*effect));
    resampler->Init(target);
    return resampler;
}

Core::Property Tree(char const* layout, long long rate, char const* format = nullptr) {
    Core::Property tree(IResample::CLASS_ID);
    tree.SetChildT(Conf::IPreset::KEY_TYPE_ID, ImplNames::FFMPEG);
    if (layout)
        tree.SetChildT(Conf::IFormatCodecAudio::TAG_LAYOUT, std::string(layout));
    tree.SetChildT(Conf::IFormatCodecAudio::TAG_SAMPLE_RATE, rate);
    if (format)
        tree.SetChildT(Conf::IFormatCodecAudio::TAG_SAMPLE_FORMAT, std::string(format));
    return tree;
}

// Interleaved s16 stereo tone (two frequencies, one per channel); `first`
// is the index of the buffer's first sample in the stream.
AudioRef Tone(int32_t rate, int count, int64_t first, int64_t time) {
    auto buffer = DataAudioFF::CreateBySampleCount(Info(SampleFmt::S16, rate, 2), count);
    auto* s = reinterpret_cast<int16_t*>(buffer->GetAVFrame()->data[0]);
    for (int i = 0; i < count; ++i) {
        double const t = static_cast<double>(first + i) / rate;
        s[2 * i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * t));
        s[2 * i + 1] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 1000 * t));
    }
    buffer->SetTime(time);
    buffer->SetDuration(av_rescale(count, 1000000, rate));
    return buffer;
}

// A stream of equal buffers with exact time stamps.
std::vector<AudioRef> ToneStream(int32_t rate, int bufferSamples, int buffers, int64_t start = 0) {
    std::vector<AudioRef> stream;
    for (int b = 0; b < buffers; ++b) {
        int64_t const first = int64_t(b) * bufferSamples;
        stream.push_back(
            Tone(rate, bufferSamples, first, start + av_rescale(first, 1000000, rate)));
    }
    return stream;
}

// Every channel's samples of a buffer as bytes, channels one after another.
struct Samples {
    std::vector<std::vector<uint8_t>> channels;
    int count = 0;
    int bytes = 0;

    explicit Samples(int channelCount = 2, int bytesPerSample = 4)
        : channels(channelCount), bytes(bytesPerSample) {}
    void Append(uint8_t const* const* planes, bool planar, int n) {
        int const ch = static_cast<int>(channels.size());
        for (int c = 0; c < ch; ++c) {
            for (int i = 0; i < n; ++i) {
                uint8_t const* p =
                    planar ? planes[c] + i * bytes : planes[0] + (i * ch + c) * bytes;
                channels[c].insert(channels[c].end(), p, p + bytes);
            }
        }
        count += n;
    }
    void Append(IDataAudio const& buffer) {
        AVFrame const* f = buffer.GetAVFrame();
        Append(f->extended_data, av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format)),
               f->nb_samples);
    }
};

// The baseline: one libswresample context, each buffer converted in one call
// into ample space, flushed at the end until it gives nothing.
class BareSwr {
public:
    BareSwr(Conf::SampleInfo const& in, Conf::SampleInfo const& out) : out_(out) {
        AVChannelLayout inLayout, outLayout;
        av_channel_layout_from_mask(&inLayout, ChannelLayoutFFMPEGFromTramid(in.layout));
        av_channel_layout_from_mask(&outLayout, ChannelLayoutFFMPEGFromTramid(out.layout));
        swr_alloc_set_opts2(&swr_, &outLayout, static_cast<AVSampleFormat>(out.format), out.rate,
                            &inLayout, static_cast<AVSampleFormat>(in.format), in.rate, 0, nullptr);
        EXPECT_EQ(swr_init(swr_), 0);
    }
    ~BareSwr() { swr_free(&swr_); }
    BareSwr(BareSwr const&) = delete;
    BareSwr& operator=(BareSwr const&) = delete;

    void Convert(AudioRef const& in, Samples& into) {
        AVFrame const* f = in ? in->GetAVFrame() : nullptr;
        int const room = swr_get_out_samples(swr_, f ? f->nb_samples : 0) + 16;
        auto scratch = DataAudioFF::CreateBySampleCount(out_, room);
        int const n = swr_convert(swr_, scratch->GetAVFrame()->extended_data, room,
                                  f ? const_cast<uint8_t const**>(f->extended_data) : nullptr,
                                  f ? f->nb_samples : 0);
        ASSERT_GE(n, 0);
        into.Append(scratch->GetAVFrame()->extended_data,
                    av_sample_fmt_is_planar(static_cast<AVSampleFormat>(out_.format)), n);
        if (!in && n > 0)
            Convert(in, into);
    }

    void Compensate(int delta, int distance) {
        ASSERT_GE(swr_set_compensation(swr_, delta, distance), 0);
    }

private:
    SwrContext* swr_ = nullptr;
    Conf::SampleInfo out_;
};

struct Output {
    Samples samples;
    std::vector<AudioRef> outputs;
    int nullCallsToEnd = 0;
};

// Feeds a stream, then null buffers until the resampler gives nothing.
Output Feed(IResample& resampler, std::vector<AudioRef> const& stream, int bytesPerSample,
            bool drain = true) {
    Output run{Samples(2, bytesPerSample), {}, 0};
    for (auto const& in : stream) {
        AudioRef data = in;
        resampler.Process(data);
        if (data) {
            run.samples.Append(*data);
            run.outputs.push_back(data);
        }
    }
    for (int i = 0; drain && i < 100; ++i) {
        AudioRef data;
        resampler.Process(data);
        ++run.nullCallsToEnd;
        if (!data)
            return run;
        run.samples.Append(*data);
        run.outputs.push_back(data);
    }
    return run;
}

// Outputs carry the output clock: contiguous from the first input's time.
void ExpectContiguous(std::vector<AudioRef> const& outputs, int64_t start) {
    int64_t samples = 0;
    for (size_t i = 0; i < outputs.size(); ++i) {
        int32_t const rate = outputs[i]->GetSampleRate();
        int64_t const expected = start + av_rescale(samples, 1000000, rate);
        ASSERT_EQ(outputs[i]->GetTime(), expected) << "output " << i;
        samples += outputs[i]->GetSampleCount();
        ASSERT_EQ(outputs[i]->GetDuration(), start + av_rescale(samples, 1000000, rate) - expected)
            << "output " << i;
    }
}

TEST(Resample, TargetFormatPassesSamplesWithTimesFromTheOutputClock) {
    auto resampler = MakeResampler(Info(SampleFmt::S16, 44100, 2));
    auto stream = ToneStream(44100, 1000, 20, 7000);
    // Input stamps wobble within the tolerance; outputs must not.
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i]->SetTime(stream[i]->GetTime() + (i % 2 ? 3000 : -2000));
    std::vector<std::vector<uint8_t>> before;
    for (auto const& b : stream)
        before.emplace_back(b->GetAVFrame()->data[0], b->GetAVFrame()->data[0] + 4000);
    stream.front()->SetTime(7000);

    Output const run = Feed(*resampler, stream, 2);
    ASSERT_EQ(run.outputs.size(), stream.size());
    for (size_t i = 0; i < stream.size(); ++i) {
        EXPECT_EQ(run.outputs[i].get(), stream[i].get());
        EXPECT_EQ(0, std::memcmp(run.outputs[i]->GetAVFrame()->data[0], before[i].data(), 4000));
    }
    ExpectContiguous(run.outputs, 7000);
    EXPECT_EQ(run.nullCallsToEnd, 1);
}

// Our samples are exactly the bare context's: none lost, none repeated, and
// no silence after them (the stream ends where the bare context's does).
void ExpectBareSamples(Samples const& ours, Samples const& bare) {
    ASSERT_EQ(ours.count, bare.count);
    for (size_t ch = 0; ch < bare.channels.size(); ++ch)
        EXPECT_TRUE(ours.channels[ch] == bare.channels[ch]) << "channel " << ch;
}

// Long streams both ways: as many samples as the rates give, and the very
// samples a bare context gives for the same buffers.
TEST(Resample, RateConversionEqualsABareContextOverALongStream) {
    struct Case {
        int32_t from, to;
        SampleFmt format;
        int bytes;
    };
    for (Case c : {Case{44100, 48000, SampleFmt::FLTP, 4}, Case{48000, 44100, SampleFmt::S16, 2}}) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        Conf::SampleInfo const target = Info(c.format, c.to, 2);
        auto resampler = MakeResampler(target);
        int const buffers = 600, size = 1024;  // about 13 s
        auto const stream = ToneStream(c.from, size, buffers, 1000);
        Output const run = Feed(*resampler, stream, c.bytes);

        BareSwr bare(Info(SampleFmt::S16, c.from, 2), target);
        Samples expected(2, c.bytes);
        for (auto const& b : stream)
            bare.Convert(b, expected);
        bare.Convert(nullptr, expected);

        int64_t const exact = av_rescale(int64_t(buffers) * size, c.to, c.from);
        EXPECT_NEAR(expected.count, exact, 64);
        ExpectBareSamples(run.samples, expected);
        ExpectContiguous(run.outputs, 1000);
        EXPECT_EQ(run.outputs.front()->GetSampleRate(), c.to);
        EXPECT_EQ(run.outputs.front()->GetSampleInfo(), target);
        EXPECT_GE(run.nullCallsToEnd, 2);
    }
}

// One buffer larger than the first work buffer: the buffer grows before the
// conversion, and past its limit the rest waits in the context. Neither way
// loses or repeats a sample.
TEST(Resample, BuffersNeedingGrowthLoseAndRepeatNothing) {
    struct Case {
        char const* name;
        int samples;
        bool limited;
    };
    for (Case c : {Case{"grows", 300000, false}, Case{"past the limit", 900000, true}}) {
        SCOPED_TRACE(c.name);
        // Interleaved s16 stereo: a first buffer of 192000 samples, at most
        // 768000 after growth.
        Conf::SampleInfo const target = Info(SampleFmt::S16, 48000, 2);
        auto resampler = MakeResampler(target);
        // A buffer first, so the context holds history the big one must
        // continue from.
        int const lead = 4410;
        std::vector<AudioRef> stream{
            Tone(44100, lead, 0, 0), Tone(44100, c.samples, lead, 100000),
            Tone(44100, 4410, lead + c.samples, av_rescale(lead + c.samples, 1000000, 44100))};
        Output const run = Feed(*resampler, stream, 2);

        BareSwr bare(Info(SampleFmt::S16, 44100, 2), target);
        Samples expected(2, 2);
        for (auto const& b : stream)
            bare.Convert(b, expected);
        bare.Convert(nullptr, expected);

        ASSERT_GE(run.outputs.size(), 3u);
        if (c.limited)
            EXPECT_EQ(run.outputs[1]->GetSampleCount(), 768000);
        else
            EXPECT_GT(run.outputs[1]->GetSampleCount(), 192000);
        ExpectBareSamples(run.samples, expected);
    }
}

// The drift compensation answers the input clock, which counts samples and
// reads them as whole microseconds: the clock's advance over a buffer,
// counted back in samples, differs from the buffer's count only where a
// microsecond is more than half a sample (rates above 500 kHz). Input stamps
// do not move the clock within the tolerance, so stamps drifting from the
// sample count reach no compensation. Each case's samples are those of a
// bare context given the compensation the clock's readings ask for, and the
// output stays contiguous.
TEST(Resample, DriftCompensationFollowsTheInputClock) {
    struct Case {
        char const* name;
        int32_t from, to;
        int64_t drift;  // microseconds the stamps drift per buffer
        bool compensates;
    };
    for (Case c : {Case{"stamps drifting at 44.1 kHz", 44100, 48000, 9000, false},
                   Case{"768 kHz to 768 kHz", 768000, 768000, 0, true},
                   Case{"768 kHz to 705.6 kHz, stamps drifting", 768000, 705600, -300, true}}) {
        SCOPED_TRACE(c.name);
        Conf::SampleInfo const target = Info(SampleFmt::FLTP, c.to, 2);
        auto resampler = MakeResampler(target);
        int const size = 1024, buffers = 30;
        int64_t const start = 1000;
        auto stream = ToneStream(c.from, size, buffers, start);
        // Within the tolerance: never dropped, never a restart.
        for (int b = 0; b < buffers; ++b)
            stream[b]->SetTime(stream[b]->GetTime() + (b % 10) * c.drift);
        Output const run = Feed(*resampler, stream, 4);

        BareSwr bare(Info(SampleFmt::S16, c.from, 2), target);
        Samples expected(2, 4);
        int compensations = 0;
        for (int b = 0; b < buffers; ++b) {
            int64_t const t0 = start + av_rescale(int64_t(b) * size, 1000000, c.from);
            int64_t const t1 = start + av_rescale(int64_t(b + 1) * size, 1000000, c.from);
            int64_t const advanced = av_rescale(t1 - t0, c.from, 1000000);
            if (advanced != size) {
                int64_t const distance = av_rescale(advanced, c.to, c.from);
                if (distance != 0) {
                    bare.Compensate(int(av_rescale(advanced - size, c.to, c.from)), int(distance));
                    ++compensations;
                }
            }
            bare.Convert(stream[b], expected);
        }
        bare.Convert(nullptr, expected);

        EXPECT_EQ(compensations > 0, c.compensates);
        ExpectBareSamples(run.samples, expected);
        ExpectContiguous(run.outputs, start);
    }
}

TEST(Resample, OverlapsAreDroppedAndSmallShiftsIgnored) {
    auto resampler = MakeResampler(Info(SampleFmt::S16, 48000, 2));
    int const size = 882;  // 20 ms
    auto const stream = ToneStream(44100, size, 10);
    Output run = Feed(*resampler, {stream.begin(), stream.begin() + 5}, 2, false);
    int const before = run.samples.count;

    // 200 ms before the expected time: dropped, clocks untouched.
    AudioRef early = Tone(44100, size, 0, stream[5]->GetTime() - 200000);
    resampler->Process(early);
    EXPECT_FALSE(early);

    // 50 ms early: accepted, and its samples follow without a time jump.
    AudioRef shifted = Tone(44100, size, 5 * size, stream[5]->GetTime() - 50000);
    resampler->Process(shifted);
    ASSERT_TRUE(shifted);
    run.outputs.push_back(shifted);
    for (size_t i = 6; i < stream.size(); ++i) {
        AudioRef data = stream[i];
        resampler->Process(data);
        ASSERT_TRUE(data);
        run.outputs.push_back(data);
    }
    EXPECT_GT(before, 0);
    ExpectContiguous(run.outputs, 0);
}

TEST(Resample, AGapRestartsClocksAndContext) {
    Conf::SampleInfo const target = Info(SampleFmt::FLTP, 48000, 2);
    auto resampler = MakeResampler(target);
    Output const first = Feed(*resampler, ToneStream(44100, 4410, 5), 4, false);

    int64_t const later = 5000000;  // far beyond the tolerance
    AudioRef data = Tone(44100, 4410, 0, later);
    resampler->Process(data);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetTime(), later);

    // A fresh context: the same samples as a new resampler gives.
    auto fresh = MakeResampler(target);
    AudioRef again = Tone(44100, 4410, 0, 0);
    fresh->Process(again);
    ASSERT_TRUE(again);
    ASSERT_EQ(data->GetSampleCount(), again->GetSampleCount());
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(0,
                  std::memcmp(data->GetAVFrame()->extended_data[ch],
                              again->GetAVFrame()->extended_data[ch], 4 * data->GetSampleCount()));
    EXPECT_GT(first.samples.count, 0);
}

// The old context is drained into the same output as the first buffer of
// the new rate.
TEST(Resample, ARateChangeDrainsTheOldContextFirst) {
    Conf::SampleInfo const target = Info(SampleFmt::S16, 48000, 2);
    auto resampler = MakeResampler(target);
    auto const before = ToneStream(44100, 4410, 4);
    Output const run = Feed(*resampler, before, 2, false);
    AudioRef data = Tone(48000, 4800, 0, 400000);
    resampler->Process(data);
    ASSERT_TRUE(data);

    BareSwr bare(Info(SampleFmt::S16, 44100, 2), target);
    Samples expected(2, 2);
    for (auto const& b : before)
        bare.Convert(b, expected);
    int const converted = expected.count;
    bare.Convert(nullptr, expected);
    int const tail = expected.count - converted;
    ASSERT_GT(tail, 0);
    EXPECT_EQ(run.samples.count, converted);

    ASSERT_EQ(data->GetSampleCount(), tail + 4800);
    Samples out(2, 2);
    out.Append(*data);
    for (int ch = 0; ch < 2; ++ch) {
        auto const& theirs = expected.channels[ch];
        EXPECT_TRUE(
            std::equal(theirs.begin() + 2 * converted, theirs.end(), out.channels[ch].begin()));
    }
    // The 48 kHz samples themselves pass unchanged after the tail.
    AudioRef const original = Tone(48000, 4800, 0, 0);
    EXPECT_EQ(0, std::memcmp(data->GetAVFrame()->data[0] + 4 * tail,
                             original->GetAVFrame()->data[0], 4 * 4800));
    EXPECT_EQ(data->GetTime(), av_rescale(run.samples.count, 1000000, 48000));
}

TEST(Resample, NullBuffersDrainAndThenGiveNothing) {
    auto resampler = MakeResampler(Info(SampleFmt::FLTP, 48000, 2));
    AudioRef none;
    resampler->Process(none);  // nothing started
    EXPECT_FALSE(none);
    Output const run = Feed(*resampler, ToneStream(44100, 1024, 3), 4);
    ASSERT_GE(run.nullCallsToEnd, 2);
    for (int i = 0; i < 3; ++i) {
        AudioRef data;
        resampler->Process(data);
        EXPECT_FALSE(data);
    }
}

// Streams shorter than the filter: the context converts nothing and its
// flush gives nothing, so the end of the stream is silence up to the input's
// end (to the nearest output sample), and nothing after it.
TEST(Resample, AStreamTheFlushGivesNothingForStillReachesTheInputsEnd) {
    struct Case {
        int32_t from, to;
        int samples;
    };
    for (Case c : {Case{48000, 8000, 100}, Case{44100, 48000, 16}, Case{8000, 48000, 17}}) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        Conf::SampleInfo const target = Info(SampleFmt::FLTP, c.to, 2);
        auto resampler = MakeResampler(target);
        int64_t const start = 500000;
        Output const run = Feed(*resampler, {Tone(c.from, c.samples, 0, start)}, 4);

        BareSwr bare(Info(SampleFmt::S16, c.from, 2), target);
        Samples expected(2, 4);
        bare.Convert(Tone(c.from, c.samples, 0, 0), expected);
        bare.Convert(nullptr, expected);
        ASSERT_EQ(expected.count, 0) << "the case no longer has an empty flush";

        int64_t const inputEnd = start + av_rescale(c.samples, 1000000, c.from);
        ASSERT_EQ(run.outputs.size(), 1u);
        AudioRef const& silence = run.outputs.front();
        EXPECT_EQ(silence->GetSampleInfo(), target);
        EXPECT_EQ(silence->GetSampleCount(), av_rescale(c.samples, c.to, c.from));
        EXPECT_LE(std::abs(silence->GetTime() + silence->GetDuration() - inputEnd),
                  500000 / c.to + 1);
        for (auto const& channel : run.samples.channels)
            EXPECT_TRUE(
                std::all_of(channel.begin(), channel.end(), [](uint8_t x) { return x == 0; }));
        ExpectContiguous(run.outputs, start);
        EXPECT_EQ(run.nullCallsToEnd, 2);
    }
}

TEST(Resample, EmptyBuffersGiveNothingAndLeaveTheClocks) {
    auto resampler = MakeResampler(Info(SampleFmt::S16, 44100, 2));
    AVFramePtr frame(av_frame_alloc());
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = 44100;
    av_channel_layout_from_mask(&frame->ch_layout, AV_CH_LAYOUT_STEREO);
    AudioRef empty(new RefCounted<DataAudioFF>(std::move(frame)));
    empty->SetTime(123456);
    AudioRef data = empty;
    resampler->Process(data);
    EXPECT_FALSE(data);

    Output const run = Feed(*resampler, ToneStream(44100, 441, 3, 9000000), 2, false);
    ExpectContiguous(run.outputs, 9000000);
}

TEST(Resample, SettingsWithoutASampleFormatKeepTheInputs) {
    auto resampler = MakeResampler(Info(SampleFmt::FLTP, 44100, 2));
    resampler->SetSettings(Tree("mono", 22050));
    auto format = Conf::IFormatCodecAudio::Create(Info(SampleFmt::S16, 44100, 2));
    resampler->UpdateFormatCodec(format);
    EXPECT_EQ(format->GetSampleInfo(), Info(SampleFmt::S16, 22050, 1));

    AudioRef data = Tone(44100, 4410, 0, 0);
    resampler->Process(data);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetSampleInfo(), Info(SampleFmt::S16, 22050, 1));
    Core::Property const settings = resampler->GetSettings();
    EXPECT_EQ(settings[Conf::IFormatCodecAudio::TAG_SAMPLE_FORMAT].GetString(), "s16");
    EXPECT_EQ(settings[Conf::IFormatCodecAudio::TAG_LAYOUT].GetString(), "mono");
    EXPECT_EQ(settings[Conf::IFormatCodecAudio::TAG_SAMPLE_RATE].GetInt64(), 22050);
}

TEST(Resample, SettingsRoundTripAndNamedRecords) {
    auto resampler = MakeResampler(Info(SampleFmt::S16, 44100, 2));
    resampler->SetSettings(Tree("5.1", 96000, "fltp"));
    Core::Property const tree = resampler->GetSettings();
    EXPECT_EQ(tree, Tree("5.1", 96000, "fltp"));
    auto other = MakeResampler(Info(SampleFmt::S16, 8000, 1));
    other->SetSettings(tree);
    EXPECT_EQ(other->GetSettings(), tree);

    // A fresh resampler: 44100 Hz stereo, the input's format.
    auto fresh = LoadedFactory().CreateEffectAudio(IResample::CLASS_ID, ImplNames::FFMPEG);
    EXPECT_EQ(fresh->GetSettings(), Tree("stereo", 44100, "none"));
    fresh->SetSettings(fresh->GetSettings());
    EXPECT_EQ(fresh->GetSettings(), Tree("stereo", 44100, "none"));

    Core::Property preferred = Tree("mono", 8000);
    preferred.SetChildT(Conf::IPreset::KEY_TYPE_ID, ImplNames::DEFAULT);
    resampler->SetSettings(preferred);
    EXPECT_EQ(resampler->GetSettings()[Conf::IFormatCodecAudio::TAG_LAYOUT].GetString(), "mono");
}

TEST(Resample, RefusedSettingsAndAnUninitialisedRate) {
    auto resampler = MakeResampler(Info(SampleFmt::S16, 44100, 2));
    Core::Property wrongClass = Tree("mono", 8000);
    wrongClass.SetName("EffectBorder");
    Core::Property wrongImpl = Tree("mono", 8000);
    wrongImpl.SetChildT(Conf::IPreset::KEY_TYPE_ID, std::string("Other"));
    EXPECT_EQ(ThrownDescription([&] { resampler->SetSettings(wrongClass); }),
              "Object was initialized with incorrect class (EffectBorder)!");
    EXPECT_EQ(ThrownDescription([&] { resampler->SetSettings(wrongImpl); }),
              "Implementation mismatch");
    EXPECT_THROW(resampler->SetSettings(Tree(nullptr, 8000)), Core::MethodIsNotApplicable);
    EXPECT_THROW(resampler->SetSettings(Tree("nine", 8000)), FilterException);
    // Rates that do not fit 32 bits are refused, not wrapped to 22100 Hz or
    // to -1 (the input's rate).
    for (long long const rate :
         {4294989396LL, 4294967295LL, 9223372036854775807LL, 2147483648LL, -2147483649LL}) {
        EXPECT_EQ(ThrownDescription([&] { resampler->SetSettings(Tree("mono", rate)); }),
                  "Sample rate " + std::to_string(rate) + " is out of range");
        EXPECT_THROW(resampler->SetSettings(Tree("mono", rate)), EffectException);
    }
    EXPECT_EQ(resampler->GetSettings(), Tree("stereo", 44100, "s16"));

    resampler->SetSettings(Tree("stereo", 0));
    AudioRef const in = Tone(44100, 441, 0, 0);
    AudioRef data = in;
    EXPECT_EQ(ThrownDescription([&] { resampler->Process(data); }), "Filter is not initialized.");
    EXPECT_EQ(data, in);
}

// The same through the resampler: an hour of pass-through buffers keeps
// every output stamp where the sample count puts it.
TEST(Resample, OutputTimesStayContiguousOverAnHour) {
    auto resampler = MakeResampler(Info(SampleFmt::S16, 44100, 2));
    AudioRef const buffer = Tone(44100, 1024, 0, 0);
    int64_t const buffers = 3600LL * 44100 / 1024 + 1;
    for (int64_t i = 0; i < buffers; ++i) {
        buffer->SetTime(av_rescale(i * 1024, 1000000, 44100));
        AudioRef data = buffer;
        resampler->Process(data);
        ASSERT_TRUE(data);
        int64_t const start = av_rescale(i * 1024, 1000000, 44100);
        ASSERT_EQ(data->GetTime(), start) << i;
        ASSERT_EQ(data->GetDuration(), av_rescale((i + 1) * 1024, 1000000, 44100) - start) << i;
    }
}

namespace {

// A buffer of fltp noise in any FFmpeg layout (or "N unnamed"), as a host
// wraps a decoded one.
AudioRef AnyLayoutBuffer(char const* layout, int count, int64_t time) {
    AVFramePtr frame = AllocAVFrame();
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = 48000;
    frame->nb_samples = count;
    std::string const name = layout;
    if (name.size() > 8 && name.compare(name.size() - 8, 8, " unnamed") == 0) {
        // "N unnamed": N channels without names.
        frame->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
        frame->ch_layout.nb_channels = std::stoi(name);
    } else {
        EXPECT_EQ(av_channel_layout_from_string(&frame->ch_layout, layout), 0) << layout;
    }
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    for (int c = 0; c < frame->ch_layout.nb_channels; ++c) {
        auto* s = reinterpret_cast<float*>(frame->extended_data[c]);
        for (int i = 0; i < count; ++i)
            s[i] = float(std::sin(0.01 * (c + 1) * (i + time / 20)));
    }
    AudioRef buffer = DataAudioFF::CreateShared(frame.get());
    buffer->SetTime(time);
    buffer->SetDuration(av_rescale(count, 1000000, 48000));
    return buffer;
}

// What one fresh libswresample context makes of `data` as s16 stereo at
// `rate`, read with the buffer's own layout (unnamed channels as FFmpeg's
// usual layout of that count).
std::vector<int16_t> BareStereo(IDataAudio const& data, int32_t rate) {
    AVFrame const* in = data.GetAVFrame();
    SwrContext* bare = nullptr;
    AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_STEREO, inLayout{};
    if (in->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&inLayout, in->ch_layout.nb_channels);
    } else {
        av_channel_layout_copy(&inLayout, &in->ch_layout);
    }
    EXPECT_EQ(
        swr_alloc_set_opts2(&bare, &outLayout, AV_SAMPLE_FMT_S16, rate, &inLayout,
                            static_cast<AVSampleFormat>(in->format), in->sample_rate, 0, nullptr),
        0);
    av_channel_layout_uninit(&inLayout);
    EXPECT_EQ(swr_init(bare), 0);
    std::vector<int16_t> expected(2 * 2000);
    uint8_t* outPlane = reinterpret_cast<uint8_t*>(expected.data());
    int const n = swr_convert(bare, &outPlane, 2000, const_cast<uint8_t const**>(in->extended_data),
                              in->nb_samples);
    swr_free(&bare);
    expected.resize(2 * size_t(std::max(n, 0)));
    return expected;
}

}  // namespace

// Input layouts the host's table lacks are read with their own channels:
// to a named target they mix as a bare libswresample context mixes them;
// to an unspecified one they go to the nearest host layout.
TEST(Resample, InputLayoutsTheHostLacksConvert) {
    struct Case {
        char const* layout;
        char const* nearest;
    };
    Case const cases[] = {
        {"4.0", "3.0"},       {"6.1", "5.1(side)"},     {"hexagonal", "5.0"},  {"octagonal", "7.1"},
        {"7.1(wide)", "5.1"}, {"hexadecagonal", "7.1"}, {"16 unnamed", "7.1"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.layout);
        auto stereo = MakeResampler(Info(SampleFmt::S16, 44100, 2));
        AudioRef data = AnyLayoutBuffer(c.layout, 960, 0);

        std::vector<int16_t> const expected = BareStereo(*data, 44100);
        size_t const n = expected.size() / 2;

        stereo->Process(data);
        ASSERT_TRUE(data);
        ASSERT_EQ(size_t(data->GetSampleCount()), n);
        EXPECT_EQ(std::memcmp(data->GetAVFrame()->data[0], expected.data(), n * 4), 0);

        auto unspecified = MakeResampler(Info(SampleFmt::S16, 44100, 0));
        AudioRef other = AnyLayoutBuffer(c.layout, 960, 0);
        unspecified->Process(other);
        ASSERT_TRUE(other);
        ASSERT_TRUE(LayoutRecord::Find(other->GetSampleInfo().layout));
        EXPECT_STREQ(LayoutRecord::Find(other->GetSampleInfo().layout)->name, c.nearest);

        // A change of unnamed layout in mid-stream is a change of input.
        AudioRef next = AnyLayoutBuffer("4.0", 960, 20000);
        stereo->Process(next);
        ASSERT_TRUE(next);
        EXPECT_GT(next->GetSampleCount(), 0);
    }
}

// Layouts the host lacks all have the host layout 0, so only the layouts
// themselves tell a change of input, also between two of the same channel
// count: the second buffer is mixed as a fresh context mixes its own layout.
// At an unchanged rate the old context holds nothing to drain.
TEST(Resample, AChangeBetweenUnnamedLayoutsOfOneChannelCountRestartsTheContext) {
    char const* const changes[][2] = {
        {"octagonal", "7.1(wide)"},
        // Eight unnamed channels mix as 7.1.
        {"octagonal", "8 unnamed"},
        {"8 unnamed", "octagonal"},
    };
    for (auto const& change : changes) {
        SCOPED_TRACE(std::string(change[0]) + " to " + change[1]);
        auto stereo = MakeResampler(Info(SampleFmt::S16, 48000, 2));
        AudioRef first = AnyLayoutBuffer(change[0], 960, 0);
        stereo->Process(first);
        ASSERT_TRUE(first);
        AudioRef second = AnyLayoutBuffer(change[1], 960, 20000);
        std::vector<int16_t> const expected = BareStereo(*second, 48000);
        stereo->Process(second);
        ASSERT_TRUE(second);
        ASSERT_EQ(size_t(second->GetSampleCount()), expected.size() / 2);
        EXPECT_EQ(std::memcmp(second->GetAVFrame()->data[0], expected.data(), expected.size() * 2),
                  0);
    }
}

}  // namespace
}  // namespace test
