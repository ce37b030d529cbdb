// The resampler through the factory against a bare swr_convert loop over the
// same buffers (one context; output planes from a pool, stamped with their
// time, as any caller must), 1024-sample buffers,
// for four rate conversions and a format-only one. Paired runs pinned to one
// core (bench/Support/PairedRuns.h), for example
//   taskset -c 13 build/bin/bench_audio --repetitions=15
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include "Proc/Interfaces/IResample.h"
#include "Support/PairedRuns.h"
#include "TestSupport.h"

namespace {

using namespace test;
using AudioRef = boost::intrusive_ptr<IDataAudio>;

constexpr int BUFFER = 1024;
constexpr int BUFFERS = 431;  // about 10 s, cycled
// The bare loop's room for a buffer's output, more than any conversion here gives.
constexpr int ROOM = 4 * BUFFER;

struct Conversion {
    char const* name;
    SampleFmt fromFormat;
    int32_t fromRate;
    ChannelLayout fromLayout;
    SampleFmt toFormat;
    int32_t toRate;
    ChannelLayout toLayout;
};

constexpr ChannelLayout MONO = 1, STEREO = 2;

Conversion const CONVERSIONS[] = {
    {"s16-44k1-to-fltp-48k", SampleFmt::S16, 44100, STEREO, SampleFmt::FLTP, 48000, STEREO},
    {"fltp-48k-to-s16-44k1", SampleFmt::FLTP, 48000, STEREO, SampleFmt::S16, 44100, STEREO},
    {"flt-48k-to-flt-32k", SampleFmt::FLT, 48000, STEREO, SampleFmt::FLT, 32000, STEREO},
    {"s16-mono-44k1-to-stereo-48k", SampleFmt::S16, 44100, MONO, SampleFmt::S16, 48000, STEREO},
    // No resampling: what the rest costs per buffer, shown without a goal.
    {"s16-48k-to-flt-48k", SampleFmt::S16, 48000, STEREO, SampleFmt::FLT, 48000, STEREO},
};

Conf::SampleInfo Info(SampleFmt format, int32_t rate, ChannelLayout layout) {
    Conf::SampleInfo info;
    info.Init(format, rate, layout);
    return info;
}

// Two tones, in any input format (written as s16 and converted).
std::vector<AudioRef> const& Stream(Conversion const& c) {
    static std::map<std::string, std::vector<AudioRef>> streams;
    auto& stream = streams[c.name];
    if (!stream.empty())
        return stream;
    Conf::SampleInfo const info = Info(c.fromFormat, c.fromRate, c.fromLayout);
    int const channels = c.fromLayout == MONO ? 1 : 2;
    SwrContext* swr = nullptr;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    swr_alloc_set_opts2(&swr, &layout, SampleFormatFFMPEGFromTramid(c.fromFormat), c.fromRate,
                        &layout, AV_SAMPLE_FMT_S16, c.fromRate, 0, nullptr);
    swr_init(swr);
    std::vector<int16_t> tone(2 * BUFFER);
    for (int b = 0; b < BUFFERS; ++b) {
        for (int i = 0; i < BUFFER; ++i) {
            double const t = (b * BUFFER + i) / double(c.fromRate);
            for (int ch = 0; ch < channels; ++ch)
                tone[channels * i + ch] = static_cast<int16_t>(
                    (ch ? 9000 : 12000) * std::sin(2 * M_PI * (ch ? 1000 : 440) * t));
        }
        auto buffer = DataAudioFF::CreateBySampleCount(info, BUFFER);
        uint8_t const* in[] = {reinterpret_cast<uint8_t const*>(tone.data())};
        swr_convert(swr, buffer->GetAVFrame()->extended_data, BUFFER, in, BUFFER);
        buffer->SetDuration(av_rescale(BUFFER, 1000000, c.fromRate));
        stream.push_back(buffer);
    }
    swr_free(&swr);
    return stream;
}

// The input buffers' time stamps, as av_rescale(n * BUFFER, 1000000, rate)
// gives them, one after another without a division: stamping the input is
// the harness's work, not the resampler's.
class InputTimes {
public:
    explicit InputTimes(int32_t rate)
        : rate_(rate),
          step_(int64_t(BUFFER) * 1000000 / rate),
          rest_(int64_t(BUFFER) * 1000000 % rate),
          carry_(rate / 2) {}
    int64_t Next() {
        int64_t const t = time_;
        time_ += step_;
        if ((carry_ += rest_) >= rate_) {
            carry_ -= rate_;
            ++time_;
        }
        return t;
    }

private:
    int64_t rate_, step_, rest_, carry_, time_ = 0;
};

bench::Body Resampler(Conversion const& c) {
    boost::intrusive_ptr<IOneInputEffectAudio> effect =
        LoadedFactory().CreateEffectAudio(IResample::CLASS_ID, ImplNames::FFMPEG);
    dynamic_cast<IResample&>(*effect).Init(Info(c.toFormat, c.toRate, c.toLayout));
    auto const& stream = Stream(c);
    return [effect, &stream, times = InputTimes(c.fromRate), n = size_t(0)]() mutable {
        AudioRef data = stream[n++ % BUFFERS];
        data->SetTime(times.Next());
        effect->Process(data);
        bench::DoNotOptimize(data.get());
    };
}

// What any caller that hands its buffers on must do around swr_convert, and
// no more: each output goes into planes from a buffer pool (FFmpeg's own
// way of recycling them) with room for the most a buffer can give, gets its
// time and duration from a count of output samples, and gives its planes
// back when the consumer lets go, here at once.
bench::Body BareSwr(Conversion const& c) {
    AVChannelLayout from, to;
    av_channel_layout_default(&from, c.fromLayout == MONO ? 1 : 2);
    av_channel_layout_default(&to, c.toLayout == MONO ? 1 : 2);
    AVSampleFormat const format = SampleFormatFFMPEGFromTramid(c.toFormat);
    SwrContext* raw = nullptr;
    swr_alloc_set_opts2(&raw, &to, format, c.toRate, &from,
                        SampleFormatFFMPEGFromTramid(c.fromFormat), c.fromRate, 0, nullptr);
    std::shared_ptr<SwrContext> swr(raw, [](SwrContext* s) { swr_free(&s); });
    if (swr_init(swr.get()) < 0) {
        std::fprintf(stderr, "swr_init failed for %s\n", c.name);
        std::exit(1);
    }
    int planeBytes = 0;
    av_samples_get_buffer_size(&planeBytes, to.nb_channels, ROOM, format, 0);
    std::shared_ptr<AVBufferPool> pool(av_buffer_pool_init(planeBytes, nullptr),
                                       [](AVBufferPool* p) { av_buffer_pool_uninit(&p); });
    int const planes = av_sample_fmt_is_planar(format) ? to.nb_channels : 1;
    auto const& stream = Stream(c);
    return [swr, pool, planes, rate = c.toRate, &stream, n = size_t(0),
            produced = int64_t(0)]() mutable {
        AVFrame const* in = stream[n++ % BUFFERS]->GetAVFrame();
        AVBufferRef* buffers[2];
        uint8_t* out[2];
        for (int p = 0; p < planes; ++p) {
            buffers[p] = av_buffer_pool_get(pool.get());
            out[p] = buffers[p]->data;
        }
        int const got = swr_convert(swr.get(), out, ROOM,
                                    const_cast<uint8_t const**>(in->extended_data), BUFFER);
        int64_t const start = av_rescale(produced, 1000000, rate);
        produced += got;
        int64_t const duration = av_rescale(produced, 1000000, rate) - start;
        bench::DoNotOptimize(start + duration);
        for (int p = 0; p < planes; ++p)
            av_buffer_unref(&buffers[p]);
    };
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options options;
    options.seconds = 0.3;
    if (!bench::Start(argc, argv, options, "Resampler / bare swr_convert, 1024-sample buffers"))
        return 2;
    for (auto const& c : CONVERSIONS)
        bench::Register(
            {"1024", c.name, "bare swr_convert", true, c.fromRate != c.toRate ? 1.05 : 0,
             c.fromRate != c.toRate ? "" : "no resampling: the fixed cost per buffer"},
            [&c] {
                return bench::Sides{Resampler(c), BareSwr(c)};
            });
    return bench::RunRegistered();
}
