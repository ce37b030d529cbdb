// The thread policy: every landed video effect through the factory with the
// default thread count against the same effect held to one thread, at 480p,
// 1080p and 2160p, on the cores it is given (taskset -c 11-14: four).
// Paired runs (bench/Support/PairedRuns.h); the table gives default over one
// thread (below 1: the threads pay), at most 1.05 everywhere: effects that keep one thread either
// way differ by the machine's noise alone.
#include <algorithm>
#include <map>

#include "EffectCases.h"
#include "Support/PairedRuns.h"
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

Body Run(EffectCase const& c, PictureSize const& size, int threads) {
    // The limit is read when the graph is built, on the first frame.
    SetEffectThreads(threads);
    EffectRef const effect = c.make();
    VideoRef const& input = Input(size);
    RunFrame(effect, input);
    SetEffectThreads(0);
    return [effect, &input] {
        VideoRef frame = input;
        effect->Process(frame);
        DoNotOptimize(frame.get());
    };
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options options;
    options.repetitions = 3;
    options.seconds = 0.25;
    if (!Start(argc, argv, options, "Effects with the default threads / one thread", false))
        return 2;
    std::printf("default threads: %d\n\n", EffectThreadLimit());
    PrintHeader();
    for (auto const& size : PictureSizes()) {
        for (auto const& c : EffectCases()) {
            if (!options.Wants(std::string(size.name) + " " + c.name + " one thread"))
                continue;
            PrintRow(
                size.name, c.name, "one thread",
                RunPairs(Run(c, size, 0), Run(c, size, 1), options.repetitions, options.seconds),
                true, 1.05, "");
        }
        std::printf("\n");
    }
}
