#pragma once
// Owning handles for FFmpeg objects: each object has exactly one owner, and
// every layer (host, plug-in, command-line host) uses these and no others.
// The Alloc functions throw std::bad_alloc instead of returning null.

#include <memory>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace Tramid::Proc {

// Deleters for FFmpeg's two freeing conventions: by address (the function
// also clears the caller's pointer) and by value.
template <class T, void (*Free)(T**)>
struct FreeByAddress {
    void operator()(T* p) const { Free(&p); }
};
template <class T, void (*Free)(T*)>
struct FreeByValue {
    void operator()(T* p) const { Free(p); }
};

using AVFrameDeleter = FreeByAddress<AVFrame, av_frame_free>;
using AVFramePtr = std::unique_ptr<AVFrame, AVFrameDeleter>;

using AVPacketDeleter = FreeByAddress<AVPacket, av_packet_free>;
using AVPacketPtr = std::unique_ptr<AVPacket, AVPacketDeleter>;

using AVFilterGraphDeleter = FreeByAddress<AVFilterGraph, avfilter_graph_free>;
using AVFilterGraphPtr = std::unique_ptr<AVFilterGraph, AVFilterGraphDeleter>;

using AVFilterInOutDeleter = FreeByAddress<AVFilterInOut, avfilter_inout_free>;
using AVFilterInOutPtr = std::unique_ptr<AVFilterInOut, AVFilterInOutDeleter>;

using AVCodecContextDeleter = FreeByAddress<AVCodecContext, avcodec_free_context>;
using AVCodecContextPtr = std::unique_ptr<AVCodecContext, AVCodecContextDeleter>;

using AVCodecParametersDeleter = FreeByAddress<AVCodecParameters, avcodec_parameters_free>;
using AVCodecParametersPtr = std::unique_ptr<AVCodecParameters, AVCodecParametersDeleter>;

// A demuxer opened with avformat_open_input.
using AVInputFormatContextDeleter = FreeByAddress<AVFormatContext, avformat_close_input>;
using AVInputFormatContextPtr = std::unique_ptr<AVFormatContext, AVInputFormatContextDeleter>;

// A muxer made with avformat_alloc_output_context2; its file, if one was
// opened and not yet closed, is closed with it (without writing a trailer).
struct AVOutputFormatContextDeleter {
    void operator()(AVFormatContext* p) const {
        if (p && p->pb && !(p->oformat->flags & AVFMT_NOFILE))
            avio_closep(&p->pb);
        avformat_free_context(p);
    }
};
using AVOutputFormatContextPtr = std::unique_ptr<AVFormatContext, AVOutputFormatContextDeleter>;

using SwsContextDeleter = FreeByValue<SwsContext, sws_freeContext>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;

using SwrContextDeleter = FreeByAddress<SwrContext, swr_free>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;

using AVBufferPoolDeleter = FreeByAddress<AVBufferPool, av_buffer_pool_uninit>;
using AVBufferPoolPtr = std::unique_ptr<AVBufferPool, AVBufferPoolDeleter>;

using AVAudioFifoDeleter = FreeByValue<AVAudioFifo, av_audio_fifo_free>;
using AVAudioFifoPtr = std::unique_ptr<AVAudioFifo, AVAudioFifoDeleter>;

inline AVFramePtr AllocAVFrame() {
    AVFramePtr frame(av_frame_alloc());
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

inline AVPacketPtr AllocAVPacket() {
    AVPacketPtr packet(av_packet_alloc());
    if (!packet)
        throw std::bad_alloc();
    return packet;
}

inline AVFilterGraphPtr AllocAVFilterGraph() {
    AVFilterGraphPtr graph(avfilter_graph_alloc());
    if (!graph)
        throw std::bad_alloc();
    return graph;
}

inline AVFilterInOutPtr AllocAVFilterInOut() {
    AVFilterInOutPtr inOut(avfilter_inout_alloc());
    if (!inOut)
        throw std::bad_alloc();
    return inOut;
}

// A new reference to `source`'s buffers and properties (no pixel or sample
// copy), owned by the result; null when FFmpeg refuses the frame itself.
inline AVFramePtr RefAVFrame(AVFrame const* source) {
    AVFramePtr frame = AllocAVFrame();
    int const rc = av_frame_ref(frame.get(), source);
    if (rc == AVERROR(ENOMEM))
        throw std::bad_alloc();
    if (rc < 0)
        return nullptr;
    return frame;
}

}  // namespace Tramid::Proc
