// The resampler through the factory against a bare swr_convert loop over the
// same buffers: 44.1 kHz s16 stereo to 48 kHz fltp, 1024-sample buffers.
// Run pinned and interleaved, for example
//   taskset -c 3 build/bin/bench_audio --benchmark_repetitions=15
//       --benchmark_enable_random_interleaving=true
// The summary gives min and median per side and their ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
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

Conf::SampleInfo Info(SampleFmt format, int32_t rate) {
    Conf::SampleInfo info;
    info.Init(format, rate, 2);
    return info;
}

std::vector<AudioRef> Stream() {
    std::vector<AudioRef> stream;
    for (int b = 0; b < BUFFERS; ++b) {
        auto buffer = DataAudioFF::CreateBySampleCount(Info(SampleFmt::S16, 44100), BUFFER);
        auto* s = reinterpret_cast<int16_t*>(buffer->GetAVFrame()->data[0]);
        for (int i = 0; i < BUFFER; ++i) {
            double const t = (b * BUFFER + i) / 44100.0;
            s[2 * i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * t));
            s[2 * i + 1] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 1000 * t));
        }
        buffer->SetDuration(av_rescale(BUFFER, 1000000, 44100));
        stream.push_back(buffer);
    }
    return stream;
}

void Resampler(benchmark::State& state) {
    auto effect = LoadedFactory().CreateEffectAudio(IResample::CLASS_ID, ImplNames::FFMPEG);
    dynamic_cast<IResample&>(*effect).Init(Info(SampleFmt::FLTP, 48000));
    auto const stream = Stream();
    int64_t n = 0;
    for (auto _ : state) {
        AudioRef data = stream[n % BUFFERS];
        data->SetTime(av_rescale(n * BUFFER, 1000000, 44100));
        ++n;
        effect->Process(data);
        benchmark::DoNotOptimize(data.get());
    }
    state.SetItemsProcessed(state.iterations() * BUFFER);
}

// The baseline: one context, each buffer converted into one reused buffer.
void BareSwr(benchmark::State& state) {
    AVChannelLayout stereo;
    av_channel_layout_from_mask(&stereo, AV_CH_LAYOUT_STEREO);
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLTP, 48000, &stereo, AV_SAMPLE_FMT_S16, 44100,
                        0, nullptr);
    if (swr_init(swr) < 0) {
        swr_free(&swr);
        state.SkipWithError("swr_init");
        return;
    }
    auto const stream = Stream();
    auto out = DataAudioFF::CreateBySampleCount(Info(SampleFmt::FLTP, 48000), 4 * BUFFER);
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

BENCHMARK(BareSwr)->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK(Resampler)->Unit(benchmark::kMicrosecond)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto const& ours = reporter.seconds["Resampler"];
    auto const& bare = reporter.seconds["BareSwr"];
    if (ours.empty() || bare.empty())
        return 0;
    double const oursMin = *std::min_element(ours.begin(), ours.end());
    double const bareMin = *std::min_element(bare.begin(), bare.end());
    std::printf("resampler vs bare swr_convert, %zu/%zu runs\n", ours.size(), bare.size());
    std::printf("  min:    %.2f us vs %.2f us per buffer, ratio %.3f (%.1f vs %.1f M frames/s)\n",
                oursMin * 1e6, bareMin * 1e6, oursMin / bareMin, BUFFER / oursMin / 1e6,
                BUFFER / bareMin / 1e6);
    std::printf("  median: %.2f us vs %.2f us per buffer, ratio %.3f\n", bench::Median(ours) * 1e6,
                bench::Median(bare) * 1e6, bench::Median(ours) / bench::Median(bare));
    return 0;
}
