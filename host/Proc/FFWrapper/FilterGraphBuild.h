#pragma once
// The one way a filter graph goes from its description to a configured
// graph, for the effects and for hosts alike: what FFmpeg's filters would
// abort the process on is refused on the way, whoever builds the graph.

#include <cstdint>
#include <functional>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
}

namespace Tramid::Proc {

enum class GraphBuildStep { NONE, PARSE, CONFIGURE };

struct GraphBuildResult {
    int code = 0;  // 0, or FFmpeg's negative error code
    GraphBuildStep failed = GraphBuildStep::NONE;
};

// Links `description` from `source` (its output named "in"; null for a
// description that generates its frames) to `sink` (its input named "out")
// in `graph`, then configures the graph. Between the two, a graph that
// would abort the process on the source's picture (vid.stab's filters on an
// odd width or height) is refused with an EffectException, and
// `beforeConfigure` gets the source's pixel count (0 without a picture).
GraphBuildResult BuildFilterGraph(AVFilterGraph& graph, AVFilterContext* source,
                                  AVFilterContext& sink, std::string const& description,
                                  std::function<void(int64_t pixels)> const& beforeConfigure = {});

}  // namespace Tramid::Proc
