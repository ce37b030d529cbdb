// The negate effect through the factory against the same description in a
// bare libavfilter graph, on 1080p frames; prints the ratio of the two.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "Proc/Interfaces/IEffectNegateVideo.h"
#include "TestSupport.h"

namespace {

using namespace test;

// Bare() spells the same size out as text in its filter arguments, so a change here must be made
// there too.
constexpr int W = 1920, H = 1080;

void Effect(benchmark::State& state, PixFmt format) {
    EffectRef const effect =
        MakeEffect<IEffectNegateVideo>([](SettingsEffectNegateVideo& s) { s.channels = 7; });
    VideoRef const input = MakeNoiseFrame(format, W, H);
    for (auto _ : state) {
        // Each pass starts from a new handle to the same noise frame, so input still refers to the
        // source if Process repoints frame.
        VideoRef frame = input;
        effect->Process(frame);
        benchmark::DoNotOptimize(frame.get());
    }
    state.SetItemsProcessed(state.iterations());
}

// The baseline: one graph, frames pushed by reference and pulled back.
void Bare(benchmark::State& state, PixFmt format) {
    // The time base makes one pts tick a microsecond.
    std::string const args =
        "video_size=1920x1080:pix_fmt=" + std::to_string(PixelFormatFFMPEGFromTramid(format)) +
        ":time_base=1/1000000:pixel_aspect=1/1";
    BareGraph graph("negate", args);
    if (!graph.IsBuilt()) {
        state.SkipWithError("graph");
        return;
    }
    VideoRef const input = MakeNoiseFrame(format, W, H);
    AVFramePtr out(av_frame_alloc());
    int64_t pts = 0;
    for (auto _ : state) {
        // The same picture is pushed every pass, so its timestamp is rewritten in place to keep
        // rising: 0, 1, 2.
        input->GetAVFrame()->pts = pts++;
        if (!graph.Run(input->GetAVFrame(), out.get())) {
            state.SkipWithError("graph run");
            // SkipWithError only marks the run as failed; the loop has to be left by hand.
            break;
        }
        benchmark::DoNotOptimize(out->data[0]);
        // Releases this pass's buffers but keeps the AVFrame itself for the next pull.
        av_frame_unref(out.get());
    }
    state.SetItemsProcessed(state.iterations());
}

// The captured names form keys such as "Bare/yuv420p", which main looks up; a new format needs
// both registrations and an entry in main's list.
BENCHMARK_CAPTURE(Bare, yuv420p, PixFmt::YUV420P)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Effect, yuv420p, PixFmt::YUV420P)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Bare, rgb24, PixFmt::RGB24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Effect, rgb24, PixFmt::RGB24)->Unit(benchmark::kMillisecond);

// Keeps per-run times so the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Stores seconds per iteration whatever the display unit: 2 s over 400 iterations gives 0.005.
    // Aggregate rows are left out, and among repetitions of one benchmark the last wins. The base
    // call still prints the table.
    void ReportRuns(std::vector<Run> const& runs) override {
        for (auto const& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (char const* format : {"yuv420p", "rgb24"}) {
        auto effect = reporter.seconds.find(std::string("Effect/") + format);
        auto bare = reporter.seconds.find(std::string("Bare/") + format);
        // A filter on the command line can leave out either side, and then no ratio is printed.
        // Above 1 the effect is slower: 6 ms against 5 ms prints 1.200.
        if (effect != reporter.seconds.end() && bare != reporter.seconds.end())
            std::printf("negate %s: effect / bare graph = %.3f\n", format,
                        effect->second / bare->second);
    }
    benchmark::Shutdown();
}
