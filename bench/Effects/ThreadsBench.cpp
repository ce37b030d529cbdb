// The thread policy: every landed video effect through the factory with the
// default thread count against the same effect held to one thread, at 480p,
// 1080p and 2160p, on the cores it is given (taskset -c 11-14: four).
// Paired runs; the table gives default over one thread (below 1: the threads
// pay), at most 1.05 everywhere: effects that keep one thread either way
// differ by the machine's noise alone.
#include <algorithm>
#include <map>

#include "EffectCases.h"
#include "Support/BenchSummary.h"
#include "Proc/Threads/EffectThreads.h"

namespace {

using namespace test;
using namespace bench;

VideoRef const& Input(PictureSize const& size) {
    static std::map<std::string, VideoRef> inputs;
    VideoRef& input = inputs[size.name];
    if (!input)
        input = MakeNoiseFrame(PixFmt::YUV420P, size.width, size.height);
    return input;
}

void Run(benchmark::State& state, EffectCase const& c, PictureSize const& size, int threads) {
    // The limit is read when the graph is built, on the first frame.
    SetEffectThreads(threads);
    EffectRef const effect = c.make();
    VideoRef const& input = Input(size);
    RunFrame(effect, input);
    SetEffectThreads(0);
    for (auto _ : state) {
        VideoRef frame = input;
        effect->Process(frame);
        benchmark::DoNotOptimize(frame.get());
    }
}

std::string Name(char const* kind, EffectCase const& c, PictureSize const& size) {
    return std::string(kind) + "/" + c.name + "/" + size.name;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Pair> pairs;
    for (auto const& size : PictureSizes()) {
        for (auto const& c : EffectCases()) {
            for (int threads : {1, 0})
                benchmark::RegisterBenchmark(
                    Name(threads ? "OneThread" : "Default", c, size).c_str(),
                    [&c, &size, threads](benchmark::State& s) { Run(s, c, size, threads); })
                    ->Unit(benchmark::kMillisecond);
            pairs.push_back({c.name + " " + size.name, Name("Default", c, size),
                             Name("OneThread", c, size), 1.05});
        }
    }
    int const rounds = InitializePaired(argc, argv, 3);
    if (!rounds)
        return 1;
    std::printf("default threads: %d\n", EffectThreadLimit());
    SummaryReporter reporter;
    RunPaired(reporter, pairs, rounds);
    PrintPaired(reporter, "default / one thread", pairs);
    benchmark::Shutdown();
}
