#pragma once
// The few picture operations the commands share, and the shared owning
// handles under the names the tool uses.

#include <memory>
#include <string>

#include "Proc/FFWrapper/CachedContext.h"
#include "Proc/FFWrapper/SafeTypes.h"

namespace effectsff {

// The shared owning handles under the names the tool's files use.
using FramePtr = Tramid::Proc::AVFramePtr;
using PacketPtr = Tramid::Proc::AVPacketPtr;
using CodecPtr = Tramid::Proc::AVCodecContextPtr;
using GraphPtr = Tramid::Proc::AVFilterGraphPtr;
using SwsPtr = Tramid::Proc::SwsContextPtr;
using SwrPtr = Tramid::Proc::SwrContextPtr;
using AudioFifoPtr = Tramid::Proc::AVAudioFifoPtr;
using InputPtr = Tramid::Proc::AVInputFormatContextPtr;

constexpr AVRational MICROSECONDS{1, 1000000};

// What the audio encoder and the audio chain start from.
struct AudioFormat {
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    int rate = 0;
    AVChannelLayout layout{};
};

inline FramePtr NewFrame() {
    return Tramid::Proc::AllocAVFrame();
}
inline PacketPtr NewPacket() {
    return Tramid::Proc::AllocAVPacket();
}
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
    // Into the buffer source; null ends the input. A fed graph's failures,
    // building it included, are UsageErrors holding the reason alone, for
    // the caller to say what failed.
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
    Tramid::Proc::CachedContext<Key, SwsPtr> sws_;
};

// The buffer source's options for pictures like `frame`, timed in
// microseconds.
std::string BufferSourceArguments(AVFrame const& frame);

// One conversion, for pictures converted once (a still, a tile).
FramePtr ConvertFrame(AVFrame const& frame, AVPixelFormat format, int width, int height);

// The bytes of a PNG file holding `frame` (converted to rgb24 as needed).
std::string EncodePng(AVFrame const& frame);
// The same in `format` (converted as needed), with `sampleAspect` written
// into the file unless it is 0/1.
std::string EncodePngAs(AVFrame const& frame, AVPixelFormat format, AVRational sampleAspect);

}  // namespace effectsff
