// Every landed video effect through the factory against the very description
// it runs in a bare libavfilter graph, on 1080p yuv420p frames, both on the
// calling thread (run it pinned to one core). Paired runs; the tables give
// ours over the bare graph, minimum and median of the pairs' ratios, once
// against a bare graph on frames of its own and once against one on host
// frames.
#include <algorithm>
#include <cstdio>
#include <utility>

extern "C" {
#include <libavutil/frame.h>
}

#include "EffectCases.h"
#include "Support/BenchSummary.h"
#include "Proc/Threads/EffectThreads.h"

namespace {

using namespace test;
using namespace bench;

constexpr int W = 1920, H = 1080;

VideoRef const& Input() {
    static VideoRef const input = MakeNoiseFrame(PixFmt::YUV420P, W, H);
    return input;
}

// Options are final once a frame went through (rotation sizes its output then).
EffectRef RunFrameFor(EffectCase const& c) {
    EffectRef effect = c.make();
    RunFrame(effect, Input());
    return effect;
}

void Effect(benchmark::State& state, EffectCase const& c) {
    // The first frame builds the graph, which the bare side does before its
    // loop too: a graph is built once per stream, not per frame (vignette's
    // build alone is about five of its frames).
    EffectRef const effect = RunFrameFor(c);
    for (auto _ : state) {
        VideoRef frame = Input();
        effect->Process(frame);
        benchmark::DoNotOptimize(frame.get());
    }
}

// How the bare side feeds and drains its graph.
enum class BareFrames {
    // One frame of its own, time stamp written into it, pushed by reference;
    // one output frame reused. Cheaper than any host can be.
    REUSED,
    // As a host must: the input is shared and stays untouched, so the time
    // goes in on a new reference the source takes over, and each output is
    // handed over as a host frame of its own.
    HOST,
};

// The description the effect settled on for this input, in a graph of its own.
void Bare(benchmark::State& state, EffectCase const& c, BareFrames frames) {
    // The engine's sink takes only the input's format: the same here, so
    // that both convert back alike after RGB-only filters.
    std::string const description = Options(RunFrameFor(c)) + ",format=yuv420p";
    BareGraph graph(description, SourceArguments(W, H), 1);
    if (!graph.IsBuilt()) {
        state.SkipWithError(("cannot build " + description).c_str());
        return;
    }
    AVFramePtr in(av_frame_alloc()), out(av_frame_alloc());
    bool const host = frames == BareFrames::HOST;
    if (!host)
        av_frame_ref(in.get(), Input()->GetAVFrame());
    int64_t pts = 0;
    for (auto _ : state) {
        if (host) {
            av_frame_ref(in.get(), Input()->GetAVFrame());
            out.reset(av_frame_alloc());
        }
        in->pts = pts++;
        if (!graph.Run(in.get(), out.get(), !host)) {
            state.SkipWithError("graph run");
            break;
        }
        if (host) {
            VideoRef const frame = DataVideoFF::CreateTaken(std::move(out));
            benchmark::DoNotOptimize(frame.get());
        } else {
            benchmark::DoNotOptimize(out->data[0]);
            av_frame_unref(out.get());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    SetEffectThreads(1);
    std::vector<Pair> bare, host;
    for (auto const& c : EffectCases()) {
        for (auto* b :
             {benchmark::RegisterBenchmark(("Bare/" + c.name).c_str(), Bare, c, BareFrames::REUSED),
              benchmark::RegisterBenchmark(("BareHost/" + c.name).c_str(), Bare, c,
                                           BareFrames::HOST),
              benchmark::RegisterBenchmark(("Effect/" + c.name).c_str(), Effect, c)})
            b->Unit(benchmark::kMillisecond);
        bare.push_back({c.name, "Effect/" + c.name, "Bare/" + c.name, 1.05});
        host.push_back({c.name, "Effect/" + c.name, "BareHost/" + c.name, 1.05});
    }
    int const rounds = InitializePaired(argc, argv, 5);
    if (!rounds)
        return 1;
    SummaryReporter reporter;
    std::vector<Pair> all = bare;
    all.insert(all.end(), host.begin(), host.end());
    RunPaired(reporter, all, rounds);
    PrintPaired(reporter, "effect / bare graph, 1080p", bare);
    // The difference between the two baselines is the price of host frames,
    // which only shows on the lightest effects (vflip: about 1 us a frame).
    PrintPaired(reporter, "effect / bare, host frames", host);
    benchmark::Shutdown();
}
