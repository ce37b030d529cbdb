// The negate effect through the factory against the same description in a
// bare libavfilter graph, on 1080p frames; prints the ratio of the two.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include "Proc/Interfaces/IEffectNegateVideo.h"
#include "TestSupport.h"

namespace {

using namespace test;

constexpr int W = 1920, H = 1080;

void Effect(benchmark::State& state, PixFmt format) {
    auto effect = CreateVideoEffect(IEffectNegateVideo::CLASS_ID);
    SettingsEffectNegateVideo s;
    s.channels = 7;
    effect->SetSettings(s);
    VideoRef const input = MakeNoiseFrame(format, W, H);
    for (auto _ : state) {
        VideoRef frame = input;
        effect->Process(frame);
        benchmark::DoNotOptimize(frame.get());
    }
    state.SetItemsProcessed(state.iterations());
}

// The baseline: one graph, frames pushed by reference and pulled back.
void BareGraph(benchmark::State& state, PixFmt format) {
    AVPixelFormat const ff = PixelFormatFFMPEGFromTramid(format);
    AVFilterGraph* graph = avfilter_graph_alloc();
    AVFilterContext *source = nullptr, *sink = nullptr;
    std::string const args = "video_size=1920x1080:pix_fmt=" + std::to_string(ff) +
                             ":time_base=1/1000000:pixel_aspect=1/1";
    avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args.c_str(),
                                 nullptr, graph);
    avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                 graph);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    if (avfilter_graph_parse(graph, "negate", inputs, outputs, nullptr) < 0 ||
        avfilter_graph_config(graph, nullptr) < 0) {
        state.SkipWithError("graph");
        avfilter_graph_free(&graph);
        return;
    }
    VideoRef const input = MakeNoiseFrame(format, W, H);
    AVFrame* out = av_frame_alloc();
    int64_t pts = 0;
    for (auto _ : state) {
        input->GetAVFrame()->pts = pts++;
        if (av_buffersrc_add_frame_flags(source, input->GetAVFrame(), AV_BUFFERSRC_FLAG_KEEP_REF) <
                0 ||
            av_buffersink_get_frame(sink, out) < 0) {
            state.SkipWithError("graph run");
            break;
        }
        benchmark::DoNotOptimize(out->data[0]);
        av_frame_unref(out);
    }
    av_frame_free(&out);
    avfilter_graph_free(&graph);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BareGraph, yuv420p, PixFmt::YUV420P)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Effect, yuv420p, PixFmt::YUV420P)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareGraph, rgb24, PixFmt::RGB24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Effect, rgb24, PixFmt::RGB24)->Unit(benchmark::kMillisecond);

// Keeps per-run times so the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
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
        auto bare = reporter.seconds.find(std::string("BareGraph/") + format);
        if (effect != reporter.seconds.end() && bare != reporter.seconds.end())
            std::printf("negate %s: effect / bare graph = %.3f\n", format,
                        effect->second / bare->second);
    }
    benchmark::Shutdown();
}
