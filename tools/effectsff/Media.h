#pragma once
// FFmpeg handles with one owner each, and the few picture operations the
// commands share.

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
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
struct AudioFifoFree {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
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
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFree>;
using InputPtr = std::unique_ptr<AVFormatContext, InputFree>;

constexpr AVRational MICROSECONDS{1, 1000000};

// What the audio encoder and the audio chain start from.
struct AudioFormat {
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    int rate = 0;
    AVChannelLayout layout{};
};

FramePtr NewFrame();
PacketPtr NewPacket();
std::string AvError(int code);

// A bare libavfilter graph ending in a buffer sink: either generating
// frames from a source description (e.g. testsrc2), or fed through a buffer
// source.
class FilterGraph {
public:
    // A source graph.
    explicit FilterGraph(std::string const& description, bool audio = false);
    // A video graph whose input is described by `sourceArguments` (as the
    // buffer filter's options).
    static FilterGraph Fed(std::string const& description, std::string const& sourceArguments);
    // Into the buffer source; null ends the input.
    void Push(AVFrame* frame);
    // The next frame, or null at the end of the graph's output (and, for a
    // fed graph, when it needs more input).
    FramePtr Next();
    AVRational TimeBase() const;
    AVFilterContext* Sink() const { return sink_; }

private:
    FilterGraph() = default;
    void Build(std::string const& description, std::string const& sourceArguments, bool audio);

    GraphPtr graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
};

// Converts and scales pictures. The context is built once per source and
// target format and size, and kept while those stay the same.
class Scaler {
public:
    // A new frame of `format` and size holding `frame` converted and scaled.
    FramePtr Convert(AVFrame const& frame, AVPixelFormat format, int width, int height);

private:
    struct Key {
        AVPixelFormat from = AV_PIX_FMT_NONE;
        int fromWidth = 0, fromHeight = 0;
        AVPixelFormat to = AV_PIX_FMT_NONE;
        int toWidth = 0, toHeight = 0;
        bool operator==(Key const& o) const {
            return from == o.from && fromWidth == o.fromWidth && fromHeight == o.fromHeight &&
                   to == o.to && toWidth == o.toWidth && toHeight == o.toHeight;
        }
    };
    Key key_;
    SwsPtr sws_;
};

// One conversion, for pictures converted once (a still, a tile).
FramePtr ConvertFrame(AVFrame const& frame, AVPixelFormat format, int width, int height);

// The bytes of a PNG file holding `frame` (converted to rgb24 as needed).
std::string EncodePng(AVFrame const& frame);

}  // namespace effectsff
