// The resampler through the factory against a bare swr_convert loop over the
// same buffers (one context, one reused output buffer), 1024-sample buffers,
// for four rate conversions and a format-only one. Paired runs pinned to one core, for example
//   taskset -c 13 build/bin/bench_audio --benchmark_repetitions=15
// The table gives both sides' times per buffer and their paired ratios.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

extern "C" {
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include "Proc/Interfaces/IResample.h"
#include "Support/BenchSummary.h"
#include "TestSupport.h"

namespace {

using namespace test;
using AudioRef = boost::intrusive_ptr<IDataAudio>;

constexpr int BUFFER = 1024;
constexpr int BUFFERS = 431;  // about 10 s, cycled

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

void Resampler(benchmark::State& state, Conversion const& c) {
    auto effect = LoadedFactory().CreateEffectAudio(IResample::CLASS_ID, ImplNames::FFMPEG);
    dynamic_cast<IResample&>(*effect).Init(Info(c.toFormat, c.toRate, c.toLayout));
    auto const& stream = Stream(c);
    int64_t n = 0;
    for (auto _ : state) {
        AudioRef data = stream[n % BUFFERS];
        data->SetTime(av_rescale(n * BUFFER, 1000000, c.fromRate));
        ++n;
        effect->Process(data);
        benchmark::DoNotOptimize(data.get());
    }
    state.SetItemsProcessed(state.iterations() * BUFFER);
}

void BareSwr(benchmark::State& state, Conversion const& c) {
    AVChannelLayout from, to;
    av_channel_layout_default(&from, c.fromLayout == MONO ? 1 : 2);
    av_channel_layout_default(&to, c.toLayout == MONO ? 1 : 2);
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &to, SampleFormatFFMPEGFromTramid(c.toFormat), c.toRate, &from,
                        SampleFormatFFMPEGFromTramid(c.fromFormat), c.fromRate, 0, nullptr);
    if (swr_init(swr) < 0) {
        swr_free(&swr);
        state.SkipWithError("swr_init");
        return;
    }
    auto const& stream = Stream(c);
    auto out = DataAudioFF::CreateBySampleCount(Info(c.toFormat, c.toRate, c.toLayout), 4 * BUFFER);
    int64_t n = 0;
    for (auto _ : state) {
        AVFrame const* in = stream[n++ % BUFFERS]->GetAVFrame();
        int const got = swr_convert(swr, out->GetAVFrame()->extended_data, 4 * BUFFER,
                                    const_cast<uint8_t const**>(in->extended_data), BUFFER);
        benchmark::DoNotOptimize(got);
    }
    state.SetItemsProcessed(state.iterations() * BUFFER);
    swr_free(&swr);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<bench::Pair> pairs;
    for (auto const& c : CONVERSIONS) {
        std::string const ours = std::string("Resampler/") + c.name;
        std::string const bare = std::string("BareSwr/") + c.name;
        benchmark::RegisterBenchmark(ours.c_str(), Resampler, c)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.3);
        benchmark::RegisterBenchmark(bare.c_str(), BareSwr, c)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.3);
        pairs.push_back({c.name, ours, bare, c.fromRate != c.toRate ? 1.05 : 0});
    }
    int const rounds = bench::InitializePaired(argc, argv, 9);
    if (!rounds)
        return 1;
    bench::SummaryReporter reporter;
    bench::RunPaired(reporter, pairs, rounds);
    bench::PrintPaired(reporter, "resampler / bare swr_convert", pairs);
    benchmark::Shutdown();
    return 0;
}
