#pragma once
// Reading the input: demuxing, decoding, and generated test clips; frames
// come out in file order, with times in microseconds from the start.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Interrupt.h"
#include "Media.h"
#include "Orientation.h"
#include "Tool.h"

namespace effectsff {

struct Event {
    enum Kind { VIDEO, AUDIO_FRAME, AUDIO_PACKET, SUBTITLE, END } kind = END;
    FramePtr frame;
    PacketPtr packet;  // audio to copy, or a subtitle event
    int stream = -1;   // the input stream it comes from
};

// One stream of the input as it was when the file was opened: the demuxer
// may grow its stream list while another thread reads these.
struct InputStream {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    Tramid::Proc::AVCodecParametersPtr parameters;  // null: generated, nothing to copy
    AVRational timeBase{1, 1};
    bool attachedPicture = false;
};

struct InputOptions {
    bool video = true;      // read the best video stream (an input without one is refused)
    std::string framerate;  // the rate of a picture sequence (image2's option), if given
    std::string format;     // the demuxer by name (-f before -i); empty: probed
    // Pictures turned upright as their display matrix says, as ffmpeg's
    // autorotate turns them; false: kept as stored (-noautorotate).
    bool autorotate = true;
};

// The best video stream (decoded) and the other streams asked for (packets
// to copy, or decoded audio) of a file, or a generated test clip (a video
// stream 0 and a tone as stream 1).
class Input {
public:
    explicit Input(std::string const& path, InputOptions const& options = {});

    std::vector<InputStream> const& Streams() const { return streams_; }
    // The best video stream, -1 if none.
    int BestVideo() const { return bestVideo_; }
    // Before reading starts (the reading thread owns the decoders then):
    // the video stream decoded (-1: the best), a UsageError when there is none.
    void ReadVideo(int stream = -1);
    // Another stream's events: audio decoded or as packets, subtitles as packets.
    void Keep(int stream, bool decode);
    AudioFormat DecodedAudioFormat(int stream) const;
    int64_t DurationUs() const { return durationUs_; }
    AVRational GuessAspect(AVFrame& frame) const;
    AVRational FrameRate() const;
    // Microseconds from the start of the input.
    int64_t VideoTimeUs(AVFrame const& frame);
    int64_t VideoDurationUs(AVFrame const& frame);
    // A packet's decoding time (its presentation time if it has none), as
    // ffmpeg's copies go by; `otherwise` if neither.
    int64_t PacketTimeUs(AVPacket const& packet, int stream, int64_t otherwise) const;
    int64_t StartUs() const { return startUs_; }
    // The container's tags and chapters, and a stream's (null for a
    // generated clip).
    AVFormatContext const* Format() const { return format_.get(); }
    AVStream const* Stream(int stream) const {
        return format_ && stream >= 0 && stream < static_cast<int>(format_->nb_streams)
                   ? format_->streams[stream]
                   : nullptr;
    }
    AVStream const* VideoStream() const { return Stream(videoIndex_); }
    // Before reading: moves to the key frame at or before `us` from the
    // start (the frames up to `us` still come, for the caller to drop).
    void Seek(int64_t us);
    void NoteVideo(int64_t timeUs, int64_t durationUs) { nextVideoUs_ = timeUs + durationUs; }

    // A decoded frame made ready for the host: pixel aspect from the
    // container where the codec has none, a format the host knows, and
    // turned upright as its display matrix says (ffmpeg's autorotate).
    FramePtr PrepareVideoFrame(FramePtr frame);
    // The pictures' display matrix (the first picture's, else the video
    // stream's), known once the first is prepared; nullopt for none.
    std::optional<DisplayMatrix> const& PicturesMatrix() const { return matrix_; }

    // Decoded video frames, and the events of the streams kept, in file
    // order; END once everything is flushed.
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
    void ReadOrientation(AVFrame const& first);
    FramePtr TurnUpright(FramePtr frame);
    CodecPtr OpenDecoder(AVStream const& stream);
    void Receive(AVCodecContext* decoder, Event::Kind kind, int stream);
    void Send(AVCodecContext* decoder, AVPacket const* packet, Event::Kind kind, int stream);
    void FlushDecoders();
    // Video and tone, in time order.
    void FillTest();
    void Fill();

    std::string path_;
    InputPtr format_;
    std::string testPath_;  // a generated clip's description, to start it over
    std::unique_ptr<FilterGraph> test_, testAudio_;
    FramePtr nextTestVideo_, nextTestAudio_;
    bool testVideoDone_ = true, testAudioDone_ = true;
    bool testReadsVideo_ = false, testReadsAudio_ = false;
    std::vector<InputStream> streams_;
    CodecPtr video_;
    int bestVideo_ = -1, videoIndex_ = -1;  // the best, and the one read
    // By stream: whether its events are given, and its decoder if decoded.
    std::vector<bool> kept_;
    std::vector<CodecPtr> decoders_;
    int64_t startUs_ = 0, durationUs_ = 0, nextVideoUs_ = 0;
    std::deque<Event> pending_;
    Scaler scaler_;  // formats the host does not know
    bool autorotate_ = true, orientationRead_ = false;
    std::optional<DisplayMatrix> matrix_;
    std::string uprightFilter_;
    struct UprightGraph {
        FilterGraph graph;
        int width, height, format;  // of the pictures it was built for
    };
    std::optional<UprightGraph> upright_;
    bool ended_ = false;
};

}  // namespace effectsff
