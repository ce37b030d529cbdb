// Every landed video effect through the factory against the very description
// it runs in a bare libavfilter graph, on 1080p yuv420p frames, both on the
// calling thread, pinned to one core. Paired runs (bench/Support/PairedRuns.h);
// every effect has two rows: against a bare graph on frames of its own and
// against one on host frames.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

extern "C" {
#include <libavutil/frame.h>
}

#include "EffectCases.h"
#include "Support/PairedRuns.h"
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

Body Effect(EffectCase const& c) {
    // The first frame builds the graph, which the bare side does before its
    // loop too: a graph is built once per stream, not per frame (vignette's
    // build alone is about five of its frames).
    EffectRef const effect = RunFrameFor(c);
    return [effect] {
        VideoRef frame = Input();
        effect->Process(frame);
        DoNotOptimize(frame.get());
    };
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
Body Bare(EffectCase const& c, BareFrames frames) {
    // The engine's sink takes only the input's format: the same here, so
    // that both convert back alike after RGB-only filters.
    std::string const description = test::Options(RunFrameFor(c)) + ",format=yuv420p";
    auto graph = std::make_shared<BareGraph>(description, SourceArguments(W, H), 1);
    if (!graph->IsBuilt()) {
        std::fprintf(stderr, "cannot build %s\n", description.c_str());
        std::exit(1);
    }
    auto in = std::make_shared<AVFramePtr>(av_frame_alloc());
    auto out = std::make_shared<AVFramePtr>(av_frame_alloc());
    bool const host = frames == BareFrames::HOST;
    if (!host)
        av_frame_ref(in->get(), Input()->GetAVFrame());
    return [graph, in, out, host, pts = int64_t(0)]() mutable {
        if (host) {
            av_frame_ref(in->get(), Input()->GetAVFrame());
            out->reset(av_frame_alloc());
        }
        (*in)->pts = pts++;
        if (!graph->Run(in->get(), out->get(), !host)) {
            std::fprintf(stderr, "graph run failed\n");
            std::exit(1);
        }
        if (host) {
            VideoRef const frame = DataVideoFF::CreateTaken(std::move(*out));
            DoNotOptimize(frame.get());
        } else {
            DoNotOptimize((*out)->data[0]);
            av_frame_unref(out->get());
        }
    };
}

}  // namespace

int main(int argc, char** argv) {
    SetEffectThreads(1);
    bench::Options options;
    options.repetitions = 5;
    options.seconds = 0.25;
    if (!Start(argc, argv, options,
               "Effects through the factory / the same description bare, 1080p"))
        return 2;
    // The difference between the two baselines is the price of host frames,
    // which only shows on the lightest effects (vflip: about 1 us a frame).
    for (auto const& c : EffectCases()) {
        Register({"1080p", c.name, "bare graph", true, 1.05, ""}, [&c] {
            return Sides{Effect(c), Bare(c, BareFrames::REUSED)};
        });
        Register({"1080p", c.name, "bare graph, host frames", true, 1.05, ""}, [&c] {
            return Sides{Effect(c), Bare(c, BareFrames::HOST)};
        });
    }
    return RunRegistered();
}
