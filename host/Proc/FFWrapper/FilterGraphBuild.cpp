/*
 * Turns a textual filter description into a configured libavfilter graph in two stages, parsing
 * and configuring. Both endpoints are wrapped in named link lists, the parser joins the
 * description to them, and the resulting filters are inspected before configuration starts.
 * FFmpeg's failures come back in the result together with the stage that failed, while exhausted
 * memory and refused picture sizes are thrown.
 */
#include "Proc/FFWrapper/FilterGraphBuild.h"

#include <new>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include "Core/Interfaces/Exception.h"

namespace Tramid::Proc {

namespace {

// vid.stab asserts even frame sizes when its filters are configured, which
// aborts the process; the source's size is the one they see.
void RefuseOddSizesForVidStab(AVFilterGraph const& graph, int width, int height) {
    bool stabilizes = false;
    for (unsigned i = 0; i < graph.nb_filters; ++i)
        stabilizes = stabilizes || av_strstart(graph.filters[i]->filter->name, "vidstab", nullptr);
    if (stabilizes && (width % 2 != 0 || height % 2 != 0)) {
        TRAMID_THROW(EffectException, "Stabilization needs an even frame width and height");
    }
}

AVFilterInOut* InOut(char const* name, AVFilterContext* filter) {
    AVFilterInOut* inOut = avfilter_inout_alloc();
    if (inOut) {
        inOut->name = av_strdup(name);
        inOut->filter_ctx = filter;
        inOut->pad_idx = 0;
        inOut->next = nullptr;
        // A failed name copy frees the entry and nulls the pointer, so the single check below
        // covers both allocations.
        if (!inOut->name)
            avfilter_inout_free(&inOut);
    }
    if (!inOut)
        throw std::bad_alloc();
    return inOut;
}

}  // namespace

GraphBuildResult BuildFilterGraph(AVFilterGraph& graph, AVFilterContext* source,
                                  AVFilterContext& sink, std::string const& description,
                                  std::function<void(int64_t pixels)> const& beforeConfigure) {
    // Names are seen from the description: its open output "out" feeds the sink, so the sink goes
    // into the list of inputs.
    AVFilterInOut* inputs = InOut("out", &sink);
    AVFilterInOut* outputs = nullptr;
    if (source) {
        try {
            outputs = InOut("in", source);
        } catch (...) {
            // The parser does not own the first list yet, so it has to be freed here.
            avfilter_inout_free(&inputs);
            throw;
        }
    }
    GraphBuildResult result;
    // The parser takes over and frees both lists, whatever it returns.
    result.code = avfilter_graph_parse(&graph, description.c_str(), inputs, outputs, nullptr);
    if (result.code < 0) {
        result.failed = GraphBuildStep::PARSE;
        return result;
    }
    // Without a source or a readable size both stay 0, which counts as even and gives a pixel
    // count of 0.
    int width = 0, height = 0;
    if (source &&
        av_opt_get_image_size(source, "video_size", AV_OPT_SEARCH_CHILDREN, &width, &height) < 0) {
        width = height = 0;
    }
    RefuseOddSizesForVidStab(graph, width, height);
    if (beforeConfigure)
        beforeConfigure(int64_t{width} * height);
    result.code = avfilter_graph_config(&graph, nullptr);
    if (result.code < 0)
        result.failed = GraphBuildStep::CONFIGURE;
    return result;
}

}  // namespace Tramid::Proc
