#pragma once
// The encoders of `apply`: each owns its codec context and output stream
// and writes its packets to the output as they come.

#include <cstdint>
#include <string>
#include <vector>

#include "Chain.h"
#include "Media.h"
#include "Output.h"

namespace effectsff {

// By name; a UsageError for names this FFmpeg lacks.
AVCodec const* FindEncoder(std::string const& name);
// The format `apply` writes a PNG picture of `wanted` in.
AVPixelFormat PngFormatFor(AVPixelFormat wanted);
// The little-endian PCM encoder that stores `format` (planar or not) unchanged.
std::string PcmEncoderFor(AVSampleFormat format);

struct VideoEncoderSetup {
    int width = 0, height = 0;
    // The encoder takes the nearest format it supports.
    AVPixelFormat format = AV_PIX_FMT_NONE;
    AVRational sampleAspect{1, 1};
    AVRational frameRate{25, 1};
    std::string crf;  // empty: the encoder's default quality
    std::vector<ApplyArgs::EncoderOption> options = {};
};

class VideoEncoder {
public:
    VideoEncoder(AVCodec const* codec, VideoEncoderSetup const& setup, Output& output);
    // Converted first where the picture differs from what the encoder takes.
    void Encode(AVFrame const& picture, int64_t timeUs);
    // Flushes what the encoder holds.
    void Finish();
    int64_t Encoded() const { return encoded_; }
    AVStream* Stream() const { return stream_; }

private:
    Output& output_;
    CodecPtr encoder_;
    AVStream* stream_ = nullptr;
    Scaler scaler_;
    int64_t encoded_ = 0, lastPts_ = 0;
};

// Converts what it is given to the encoder's sample format and rate, and
// sends it on in the encoder's frame size. The encoder takes the format it
// is set up with where the codec supports it.
class AudioEncoder {
public:
    AudioEncoder(std::string const& codecName, AudioFormat const& format, Output& output,
                 std::vector<ApplyArgs::EncoderOption> const& options = {});
    void Add(AVFrame const* frame, int64_t timeUs);
    // Sends what the FIFO holds and flushes the encoder.
    void Finish();
    AVStream* Stream() const { return stream_; }

private:
    void Drain(bool all);

    Output& output_;
    CodecPtr encoder_;
    SwrPtr swr_;
    AudioFifoPtr fifo_;
    AVStream* stream_ = nullptr;
    int64_t next_ = 0;
};

// Text subtitles decoded and encoded again in a codec the container takes
// (subrip or ass into mov_text for MP4, into webvtt for WebM).
class SubtitleEncoder {
public:
    // `from`: the input stream's codec and time base; `width` and `height`
    // the picture the text is shown on, where the codec wants them.
    SubtitleEncoder(AVCodecParameters const& from, AVRational fromTimeBase, AVCodecID to, int width,
                    int height, Output& output);
    // One event, its times already those of the output (in the input
    // stream's time base).
    void Add(AVPacket const& packet);
    AVStream* Stream() const { return stream_; }

private:
    Output& output_;
    CodecPtr decoder_, encoder_;
    AVStream* stream_ = nullptr;
    // The encoder writes each event here before it is copied into a packet.
    std::vector<uint8_t> bytes_;
};

}  // namespace effectsff
