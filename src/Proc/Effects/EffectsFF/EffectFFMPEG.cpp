#include "Proc/Effects/EffectsFF/EffectFFMPEG.h"

#include <memory>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include "Core/Interfaces/Exception.h"
#include "Proc/Effects/EffectsFF/GraphThreads.h"
#include "Proc/FFWrapper/FilterGraphBuild.h"
#include "Proc/FFWrapper/SafeTypes.h"

namespace Tramid::Proc {

std::atomic<uint64_t> EffectFFMPEG::s_graphsBuilt{0};

uint64_t EffectFFMPEG::GraphsBuilt() {
    return s_graphsBuilt.load();
}

EffectFFMPEG::EffectFFMPEG(EffectType type, std::string const& filters,
                           std::string const& sourceArguments, int inputFormat, int outputFormat) {
    AVFilterGraph* raw = avfilter_graph_alloc();
    if (!raw)
        throw std::bad_alloc();
    // boost::shared_ptr frees the graph itself if it cannot allocate its count.
    graph.reset(raw, AVFilterGraphDeleter());
    GraphThreads::Prepare(raw);

    if (type != VIDEO && type != AUDIO) {
        TRAMID_THROW(EffectException, "Wrong ffmpeg filter type");
    }
    bool const video = type == VIDEO;
    AVFilter const* sourceKind = avfilter_get_by_name(video ? "buffer" : "abuffer");
    // The legacy parameter-block sinks are gone; the sink's option interface
    // takes the same single-entry format list.
    AVFilter const* sinkKind = avfilter_get_by_name(video ? "buffersink" : "abuffersink");

    if (avfilter_graph_create_filter(&sourceContext, sourceKind, "in", sourceArguments.c_str(),
                                     nullptr, graph.get()) < 0) {
        TRAMID_THROW(EffectException, "Cannot create buffer source");
    }

    int const accepted[2] = {outputFormat != -1 ? outputFormat : inputFormat, -1};
    sinkContext = avfilter_graph_alloc_filter(graph.get(), sinkKind, "out");
    if (!sinkContext ||
        av_opt_set_int_list(sinkContext, video ? "pix_fmts" : "sample_fmts", accepted, -1,
                            AV_OPT_SEARCH_CHILDREN) < 0 ||
        avfilter_init_str(sinkContext, nullptr) < 0) {
        TRAMID_THROW(EffectException, "Cannot create buffer sink");
    }

    // The builder every graph of ours and of the hosts goes through.
    GraphBuildResult const built =
        BuildFilterGraph(*graph, sourceContext, *sinkContext, filters,
                         [raw](int64_t pixels) { GraphThreads::Assign(raw, pixels); });
    if (built.failed == GraphBuildStep::PARSE) {
        TRAMID_THROW(EffectException, "Cannot parse graph");
    }
    if (built.failed == GraphBuildStep::CONFIGURE) {
        TRAMID_THROW(EffectException, "Cannot configure graph");
    }
    ++s_graphsBuilt;
}

AVFrame* EffectFFMPEG::Stage(AVFrame const* source) {
    // Run leaves it empty; unreferencing an empty frame costs as much as a
    // full one, so only a frame staged twice is.
    if (staged->buf[0])
        av_frame_unref(staged.get());
    int const rc = av_frame_ref(staged.get(), source);
    if (rc == AVERROR(ENOMEM))
        throw std::bad_alloc();
    return rc < 0 ? nullptr : staged.get();
}

AVFramePtr EffectFFMPEG::Run(AVFrame* input, bool keep, AVFrame* giveUp) {
    // Allocated before the push: a frame that went in must never be left in
    // the graph by a failure to take the answer.
    AVFramePtr received(av_frame_alloc());
    int const pushed = received && input
                           ? av_buffersrc_add_frame_flags(sourceContext, input,
                                                          keep ? AV_BUFFERSRC_FLAG_KEEP_REF : 0)
                           : -1;
    if (pushed < 0 && input && !keep)
        av_frame_unref(input);  // not pushed, or refused with its references
    if (!received)
        throw std::bad_alloc();
    if (pushed < 0) {
        TRAMID_THROW(EffectException, "Error while feeding the filtergraph");
    }
    // Before the filters run (they run on the pull): a filter that can work
    // in place checks whether it is the buffers' only owner.
    if (giveUp)
        av_frame_unref(giveUp);
    if (av_buffersink_get_frame(sinkContext, received.get()) != 0)
        return nullptr;
    return received;
}

namespace {

// Backslash-escapes `specials` and every blank, which the parsers would
// otherwise trim from both ends of a value.
std::string BackslashEscape(std::string const& text, char const* specials) {
    char* escaped = nullptr;
    if (av_escape(&escaped, text.c_str(), specials, AV_ESCAPE_MODE_BACKSLASH,
                  AV_ESCAPE_FLAG_WHITESPACE) < 0) {
        av_free(escaped);
        throw std::bad_alloc();
    }
    std::unique_ptr<char, decltype(&av_free)> const owner(escaped, &av_free);
    return escaped;
}

// The option parser ends or quotes a value at these.
std::string EscapeOptionLevel(std::string const& value) {
    return BackslashEscape(value, "\\':");
}

// Inside single quotes the graph parser takes everything literally except
// the quote itself, which is closed, escaped and reopened.
std::string QuoteFilterOptionValue(std::string const& value) {
    std::string quoted = "'";
    for (char c : EscapeOptionLevel(value)) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

}  // namespace

std::string EscapeFilterOptionValue(std::string const& value) {
    // The graph parser undoes its own level first.
    return BackslashEscape(EscapeOptionLevel(value), "\\'[],;");
}

std::string PropertyToFFMpegString(Core::Property const& settings,
                                   std::vector<FFMpegStringValue> const& table) {
    std::string text;
    for (auto const& row : table) {
        if (settings.ChildExists(row.propertyName)) {
            text +=
                row.optionName + "=" +
                QuoteFilterOptionValue(Core::PropertyValueToString(settings[row.propertyName])) +
                ":";
        } else if (row.required) {
            TRAMID_THROW(EffectException, "Required parameter " + row.optionName + " was not set");
        }
    }
    return text;
}

}  // namespace Tramid::Proc
