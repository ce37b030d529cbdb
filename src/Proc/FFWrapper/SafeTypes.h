#pragma once
// Owning handles for FFmpeg objects: each object has exactly one owner.

#include <memory>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/frame.h>
}

namespace Tramid::Proc {

struct AVFilterInOutDeleter {
    void operator()(AVFilterInOut* p) const { avfilter_inout_free(&p); }
};
using AVFilterInOutPtr = std::unique_ptr<AVFilterInOut, AVFilterInOutDeleter>;

struct AVFilterGraphDeleter {
    void operator()(AVFilterGraph* p) const { avfilter_graph_free(&p); }
};

struct AVFrameFreeDeleter {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
using AVFrameHandle = std::unique_ptr<AVFrame, AVFrameFreeDeleter>;

}  // namespace Tramid::Proc
