// Every landed video effect through the factory against the very description
// it runs in a bare libavfilter graph, on 1080p yuv420p frames, both on the
// calling thread (run it pinned to one core). Repetitions are interleaved;
// the table gives ours over the bare graph, minimum and median.
#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavutil/frame.h>
}

#include "BenchReport.h"
#include "EffectCases.h"
#include "Proc/Threads/EffectThreads.h"

namespace {

using namespace test;
using namespace bench;

constexpr int W = 1920, H = 1080;

double Min(std::vector<double> const& v) {
    return *std::min_element(v.begin(), v.end());
}

VideoRef const& Input() {
    static VideoRef const input = MakeNoiseFrame(PixFmt::YUV420P, W, H);
    return input;
}

void Effect(benchmark::State& state, EffectCase const& c) {
    EffectRef const effect = c.make();
    for (auto _ : state) {
        VideoRef frame = Input();
        effect->Process(frame);
        benchmark::DoNotOptimize(frame.get());
    }
}

// Options are final once a frame went through (rotation sizes its output then).
EffectRef RunFrameFor(EffectCase const& c) {
    EffectRef effect = c.make();
    RunFrame(effect, Input());
    return effect;
}

// The description the effect settled on for this input, in a graph of its own.
void Bare(benchmark::State& state, EffectCase const& c) {
    // The engine's sink takes only the input's format: the same here, so
    // that both convert back alike after RGB-only filters.
    std::string const description = Options(RunFrameFor(c)) + ",format=yuv420p";
    BareGraph graph(description, SourceArguments(W, H), 1);
    if (!graph.IsBuilt()) {
        state.SkipWithError(("cannot build " + description).c_str());
        return;
    }
    AVFramePtr in(av_frame_alloc()), out(av_frame_alloc());
    av_frame_ref(in.get(), Input()->GetAVFrame());
    int64_t pts = 0;
    for (auto _ : state) {
        in->pts = pts++;
        if (!graph.Run(in.get(), out.get())) {
            state.SkipWithError("graph run");
            break;
        }
        benchmark::DoNotOptimize(out->data[0]);
        av_frame_unref(out.get());
    }
}

}  // namespace

int main(int argc, char** argv) {
    SetEffectThreads(1);
    for (auto const& c : EffectCases()) {
        benchmark::RegisterBenchmark(("Bare/" + c.name).c_str(), Bare, c)
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", Min);
        benchmark::RegisterBenchmark(("Effect/" + c.name).c_str(), Effect, c)
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", Min);
    }
    if (!InitializeInterleaved(argc, argv, 5))
        return 1;
    TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatioHeader("effect / bare graph, 1080p");
    for (auto const& c : EffectCases())
        PrintRatio(reporter, c.name, "Effect/" + c.name, "Bare/" + c.name, 1.05);
    benchmark::Shutdown();
}
