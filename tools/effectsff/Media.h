#pragma once
// FFmpeg handles with one owner each, and the few picture operations the
// commands share.

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace effectsff {

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct GraphFree {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct InputFree {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using InputPtr = std::unique_ptr<AVFormatContext, InputFree>;

FramePtr NewFrame();
PacketPtr NewPacket();
std::string AvError(int code);

// Generates frames from a libavfilter source description (e.g. testsrc2)
// through a bare graph ending in a buffer sink.
class SourceGraph {
public:
    explicit SourceGraph(std::string const& description, bool audio = false);
    // The next frame, or null at the end of the source.
    FramePtr Next();
    AVRational TimeBase() const;
    AVFilterContext* Sink() const { return sink_; }

private:
    GraphPtr graph_;
    AVFilterContext* sink_ = nullptr;
};

// A new frame of `format` and size holding `frame` converted and scaled.
FramePtr ConvertFrame(AVFrame const& frame, AVPixelFormat format, int width, int height);

// The bytes of a PNG file holding `frame` (converted to rgb24 as needed).
std::string EncodePng(AVFrame const& frame);

}  // namespace effectsff
