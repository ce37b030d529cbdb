#pragma once
// Owning handles for FFmpeg objects: each object has exactly one owner.
// Frames use the host's AVFramePtr (Proc/Data/DataVideoFF.h).

#include <memory>

extern "C" {
#include <libavfilter/avfilter.h>
}

namespace Tramid::Proc {

struct AVFilterInOutDeleter {
    void operator()(AVFilterInOut* p) const { avfilter_inout_free(&p); }
};
using AVFilterInOutPtr = std::unique_ptr<AVFilterInOut, AVFilterInOutDeleter>;

struct AVFilterGraphDeleter {
    void operator()(AVFilterGraph* p) const { avfilter_graph_free(&p); }
};

}  // namespace Tramid::Proc
