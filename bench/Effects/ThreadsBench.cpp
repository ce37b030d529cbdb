// The thread policy: every landed video effect through the factory with the
// default thread count against the same effect held to one thread, at 480p,
// 1080p and 2160p, on the cores it is given (taskset -c 11-14: four).
// Paired runs (bench/Support/PairedRuns.h); the table gives default over one
// thread (below 1: the threads pay). The goal is 1.0, judged with a noise
// margin (--margin=M, default 0.03): two instances of the very same
// one-thread effect differ by about that from run to run on a shared machine
// (the machine, and where each graph's memory lies). --control measures it:
// the table then compares a second one-thread instance with the first. A row
// above the goal is measured again with twice the pairs before it is judged.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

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

// Takes --control and --margin=M out of argv (the shared options know only
// their own).
struct Extra {
    bool control = false;
    double margin = 0.03;
};
Extra TakeExtra(int& argc, char** argv) {
    Extra extra;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string const a = argv[i];
        if (a == "--control")
            extra.control = true;
        else if (a.rfind("--margin=", 0) == 0)
            extra.margin = std::atof(a.c_str() + 9);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return extra;
}

}  // namespace

int main(int argc, char** argv) {
    Extra const extra = TakeExtra(argc, argv);
    bench::Options options;
    options.repetitions = 9;
    options.seconds = 0.1;
    if (!Start(argc, argv, options,
               extra.control ? "Control: a second instance of each effect held to one thread / "
                               "the first"
                             : "Effects with the default threads / one thread",
               false))
        return 2;
    double const goal = 1.0 + extra.margin;
    char text[128];
    std::snprintf(text, sizeof text,
                  "default threads: %d; goal 1.0 judged with a noise margin of %.2f (<= %.2f)",
                  EffectThreadLimit(), extra.margin, goal);
    Preface(text);
    for (auto const& size : PictureSizes())
        for (auto const& c : EffectCases())
            Register({size.name, c.name, "one thread", true, goal, "", true},
                     [&size, &c, control = extra.control] {
                         return Sides{Run(c, size, control ? 1 : 0), Run(c, size, 1)};
                     });
    return RunRegistered();
}
