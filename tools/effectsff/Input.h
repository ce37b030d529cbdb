#pragma once
// Reading the input: demuxing, decoding, and generated test clips; frames
// come out in file order, with times in microseconds from the start.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "Interrupt.h"
#include "Media.h"
#include "Tool.h"

namespace effectsff {

struct Event {
    enum Kind { VIDEO, AUDIO_FRAME, AUDIO_PACKET, END } kind = END;
    FramePtr frame;
    PacketPtr packet;
};

// The first video stream (decoded) and the first audio stream (packets to
// copy, or decoded when asked) of a file, or a generated test clip. Without
// `video` the input's pictures are not read, and a file may have none.
class Input {
public:
    // `framerate`: the rate of a picture sequence (image2's option), if given.
    Input(std::string const& path, bool decodeAudio, bool video = true,
          std::string const& framerate = "");

    bool HasAudio() const { return audioIndex_ >= 0 || testAudio_; }
    // Generated audio exists only as decoded frames.
    bool CanCopyAudio() const { return audioIndex_ >= 0; }
    AudioFormat DecodedAudioFormat() const;
    // Taken when the file was opened: the demuxer may grow its stream list
    // while another thread reads these.
    AVCodecParameters const* AudioParameters() const { return audioParameters_.get(); }
    AVRational AudioTimeBase() const;
    // Before reading starts: the reading thread owns the decoder then.
    void DecodeAudio(std::string const& path);
    int64_t DurationUs() const { return durationUs_; }
    AVRational GuessAspect(AVFrame& frame) const;
    AVRational FrameRate() const;
    // Microseconds from the start of the input.
    int64_t VideoTimeUs(AVFrame const& frame);
    int64_t VideoDurationUs(AVFrame const& frame);
    int64_t StartUs() const { return startUs_; }
    // The container's tags and chapters, and those of the streams read (null
    // for a generated clip).
    AVFormatContext const* Format() const { return format_.get(); }
    AVStream const* VideoStream() const {
        return format_ && videoIndex_ >= 0 ? format_->streams[videoIndex_] : nullptr;
    }
    AVStream const* AudioStream() const {
        return format_ && audioIndex_ >= 0 ? format_->streams[audioIndex_] : nullptr;
    }
    // Before reading: moves to the key frame at or before `us` from the
    // start (the frames up to `us` still come, for the caller to drop).
    void Seek(int64_t us);
    void NoteVideo(int64_t timeUs, int64_t durationUs) { nextVideoUs_ = timeUs + durationUs; }

    // A decoded frame made ready for the host: pixel aspect from the
    // container where the codec has none, and a format the host knows.
    FramePtr PrepareVideoFrame(FramePtr frame);

    // Decoded video frames, decoded audio frames or audio packets to copy,
    // in file order; END once everything is flushed.
    Event Next();

    // Reading goes on from the video key frame at or before `timeUs` (a
    // generated clip starts over): what Next gives from then on decodes
    // forward from there.
    void SeekVideo(int64_t timeUs);
    // The time of the video key frame at or before `timeUs` as the file's
    // index knows it; nullopt where the index does not tell.
    std::optional<int64_t> KeyFrameAtOrBeforeUs(int64_t timeUs) const;

private:
    void OpenTest(std::string const& path);
    CodecPtr OpenDecoder(AVStream const& stream, std::string const& path);
    void Receive(AVCodecContext* decoder, Event::Kind kind);
    void Send(AVCodecContext* decoder, AVPacket const* packet, Event::Kind kind);
    // Video and tone, in time order.
    void FillTest();
    void Fill();

    InputPtr format_;
    std::string testPath_;  // a generated clip's description, to start it over
    std::unique_ptr<FilterGraph> test_, testAudio_;
    FramePtr nextTestVideo_, nextTestAudio_;
    bool testVideoDone_ = false, testAudioDone_ = false, testReadsVideo_ = true;
    CodecPtr video_, audio_;
    int videoIndex_ = -1, audioIndex_ = -1;
    Tramid::Proc::AVCodecParametersPtr audioParameters_;
    AVRational audioTimeBase_{1, 1};
    int64_t startUs_ = 0, durationUs_ = 0, nextVideoUs_ = 0;
    std::deque<Event> pending_;
    Scaler scaler_;  // formats the host does not know
    bool ended_ = false;
};

}  // namespace effectsff
