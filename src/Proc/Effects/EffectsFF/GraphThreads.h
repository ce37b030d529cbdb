#pragma once

#include <cstdint>
#include <functional>

struct AVFilterGraph;

namespace Tramid::Proc {

// The one place that decides how many threads a filter graph uses. Every
// graph runs its sliced filters on one process-wide pool (no pool per graph),
// with as many slices as the work pays for: memory-bound filters (flips,
// transpose, look-up tables, padding) stay on the calling thread for small
// pictures and take a few threads for large ones, where their slices outrun
// the cost of waking helpers; the other sliced filters take every thread
// allowed. The host's limit (`SetEffectThreads`) caps everything; a limit of
// 1 keeps every graph on the calling thread.
class GraphThreads {
public:
    // Threads a graph may use now: the host's limit, or the processor's cores.
    static int Limit();
    // Before the first filter is added to a fresh graph.
    static void Prepare(AVFilterGraph* graph);
    // After parsing and before configuring: slices per filter for pictures
    // of `pixels` (width times height at the graph's input).
    static void Assign(AVFilterGraph* graph, int64_t pixels);
    // Slices for one filter kind at this picture size under `limit` threads.
    static int SlicesFor(char const* filterName, int64_t pixels, int limit);
    // Runs job(j, jobs) for every j below `jobs` on the graphs' pool, as a
    // sliced filter's slices run; returns once all are done.
    static void RunSlices(int jobs, std::function<void(int job, int jobs)> const& job);
};

}  // namespace Tramid::Proc
