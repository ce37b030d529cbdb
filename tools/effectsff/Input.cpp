/*
 * Turns a media file or a generated clip into one queue of events that Next hands out in order.
 * When the queue is empty, Next calls Fill, which reads one packet, sends it through that stream's
 * decoder or passes it on undecoded, and queues what results; a generated clip takes its frames
 * from two filter graphs instead. ReadVideo and Keep choose the streams and open their decoders,
 * so they come before the first Next. Times given out count in microseconds from startUs_, while
 * seeking adds startUs_ back. PrepareVideoFrame is a separate step that the caller applies to a
 * decoded picture.
 */
#include "Input.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include <glog/logging.h>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include "Proc/Formats/PixFmt.h"

namespace effectsff {

namespace {

// Files that only count their channels (a WAV without a channel mask) get
// FFmpeg's usual layout for that count, so that effects know what they hold.
void NameChannels(AVChannelLayout& layout) {
    // Two channels without a layout become stereo, for example; a layout that already names its
    // channels, or has none, stays as it is.
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC && layout.nb_channels > 0)
        av_channel_layout_default(&layout, layout.nb_channels);
}

}  // namespace

Input::Input(std::string const& path, InputOptions const& options)
    : path_(path), autorotate_(options.autorotate) {
    // The prefix decides before any file is looked for, so a path that begins with "test:" is
    // never opened as a file. The demuxer and frame rate options have no effect on this branch.
    if (path.rfind("test:", 0) == 0) {
        OpenTest(path);
        streams_.resize(2);
        streams_[0].type = AVMEDIA_TYPE_VIDEO;
        streams_[0].timeBase = test_->TimeBase();
        streams_[1].type = AVMEDIA_TYPE_AUDIO;
        streams_[1].timeBase = testAudio_->TimeBase();
        kept_.assign(2, false);
        decoders_.resize(2);
        bestVideo_ = 0;
        if (options.video)
            ReadVideo();
        return;
    }
    // A null demuxer makes avformat_open_input probe the file for its format.
    AVInputFormat const* demuxer = nullptr;
    if (!options.format.empty()) {
        demuxer = av_find_input_format(options.format.c_str());
        if (!demuxer)
            throw UsageError{"unknown input format '" + options.format +
                             "' (ffmpeg -demuxers lists them)"};
    }
    // The context is allocated by hand because the interrupt callback has to be in place before
    // opening, which can itself block.
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        throw std::bad_alloc();
    context->interrupt_callback.callback = &InterruptCallback;
    AVDictionary* dict = nullptr;
    if (!options.framerate.empty())
        av_dict_set(&dict, "framerate", options.framerate.c_str(), 0);
    int rc = avformat_open_input(&context, path.c_str(), demuxer, &dict);
    // Opening removes the options it used from the dictionary, so a framerate entry still there
    // means that the demuxer did not know it. This must be looked up before the dictionary is
    // freed.
    bool const rateTaken = !av_dict_get(dict, "framerate", nullptr, 0);
    av_dict_free(&dict);
    // On failure avformat_open_input has already freed the context, so nothing is left to close
    // here.
    if (rc < 0)
        throw UsageError{"cannot open '" + path + "': " + AvError(rc)};
    // Here the context is open but format_ does not own it yet, hence the explicit close before
    // throwing.
    if (!options.framerate.empty() && !rateTaken) {
        avformat_close_input(&context);
        throw UsageError{"-framerate is for picture sequences, and '" + path + "' is none"};
    }
    // From here format_ owns the context, and a later throw closes it too.
    format_.reset(context);
    rc = avformat_find_stream_info(context, nullptr);
    if (rc < 0)
        throw UsageError{"cannot read '" + path + "': " + AvError(rc)};
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream const& s = *context->streams[i];
        InputStream info;
        info.type = s.codecpar->codec_type;
        info.timeBase = s.time_base;
        info.attachedPicture = (s.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        // The parameters are deep copies, so they stay valid and unchanged whatever the demuxer
        // does to its own streams later.
        info.parameters.reset(avcodec_parameters_alloc());
        if (!info.parameters || avcodec_parameters_copy(info.parameters.get(), s.codecpar) < 0)
            throw std::bad_alloc();
        streams_.push_back(std::move(info));
    }
    // Both lists are sized once, by the streams known at opening. Fill checks packet indexes
    // against that size.
    kept_.assign(streams_.size(), false);
    decoders_.resize(streams_.size());
    // Failure comes back as one of several negative error codes; they are folded into -1, the
    // value BestVideo promises.
    bestVideo_ = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (bestVideo_ < 0)
        bestVideo_ = -1;
    // Both values are already in microseconds, the unit of AV_TIME_BASE. An unknown start counts
    // as 0, and so does an unknown duration.
    startUs_ = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
    durationUs_ = context->duration != AV_NOPTS_VALUE ? context->duration : 0;
    if (options.video)
        ReadVideo();
}

void Input::ReadVideo(int stream) {
    if (stream < 0)
        stream = bestVideo_;
    if (stream < 0)
        throw UsageError{"'" + path_ + "' has no video stream"};
    videoIndex_ = stream;
    // A generated clip needs no decoder. Clearing the done flag is what makes FillTest start
    // pulling pictures; it is true until then, so an unread stream yields nothing.
    if (test_) {
        testReadsVideo_ = true;
        testVideoDone_ = false;
        return;
    }
    if (!video_)
        video_ = OpenDecoder(*format_->streams[videoIndex_]);
}

// An index out of range, or the video stream being read, is ignored silently. Leaving out the
// latter keeps a packet from having two destinations in Fill.
void Input::Keep(int stream, bool decode) {
    if (stream < 0 || stream >= static_cast<int>(streams_.size()) || stream == videoIndex_)
        return;
    kept_[stream] = true;
    // The tone exists only as decoded frames, so `decode` makes no difference here.
    if (test_) {
        testReadsAudio_ = true;
        testAudioDone_ = false;
        return;
    }
    if (decode && !decoders_[stream])
        decoders_[stream] = OpenDecoder(*format_->streams[stream]);
}

void Input::Seek(int64_t us) {
    if (!format_ || us <= 0)
        return;
    // The demuxer's clock may not start at 0: with a start of 1,400,000 and `us` of 5,000,000 the
    // target is 6,400,000.
    int64_t target = startUs_ + us;
    // As ffmpeg seeks: where decoding times run behind presentation times
    // (B-frames) and the demuxer seeks by the former, a little earlier.
    if (!(format_->iformat->flags & AVFMT_SEEK_TO_PTS)) {
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            if (format_->streams[i]->codecpar->video_delay) {
                // This takes off 130,434 microseconds, about 0.13 s, once, however many streams
                // have a delay.
                target -= 3 * AV_TIME_BASE / 23;
                break;
            }
        }
    }
    // Stream -1 means that the times are in AV_TIME_BASE units. The target is also the upper
    // limit, so the position found is not after it.
    int const rc = avformat_seek_file(format_.get(), -1, INT64_MIN, target, target, 0);
    // An input that cannot seek (a pipe) is read from its start instead.
    if (rc < 0)
        VLOG(1) << "cannot seek the input: " << AvError(rc) << "; reading up to the start";
    FlushDecoders();
}

// Needed after each change of position: the decoders still hold pictures and references from the
// old place. It also ends the drained state that a null packet leaves, without which a decoder
// would refuse new packets after the end was reached.
void Input::FlushDecoders() {
    if (video_)
        avcodec_flush_buffers(video_.get());
    for (auto& decoder : decoders_)
        if (decoder)
            avcodec_flush_buffers(decoder.get());
}

// For a file, the stream must have been kept with `decode` set, since the format is read from its
// open decoder. A generated clip has one tone, so `stream` is not looked at.
AudioFormat Input::DecodedAudioFormat(int stream) const {
    AudioFormat f;
    if (testAudio_) {
        f.format = static_cast<AVSampleFormat>(av_buffersink_get_format(testAudio_->Sink()));
        f.rate = av_buffersink_get_sample_rate(testAudio_->Sink());
        av_buffersink_get_ch_layout(testAudio_->Sink(), &f.layout);
    } else {
        AVCodecContext const& audio = *decoders_.at(stream);
        f.format = audio.sample_fmt;
        f.rate = audio.sample_rate;
        av_channel_layout_copy(&f.layout, &audio.ch_layout);
    }
    NameChannels(f.layout);
    return f;
}

AVRational Input::GuessAspect(AVFrame& frame) const {
    if (!format_)
        return frame.sample_aspect_ratio;
    return av_guess_sample_aspect_ratio(format_.get(), format_->streams[videoIndex_], &frame);
}

// The average rate is preferred, then the stream's base rate, and 25 stands in when neither is
// usable. For a generated clip 25 is exact, as OpenTest asks for that rate.
AVRational Input::FrameRate() const {
    if (test_)
        return AVRational{25, 1};
    AVStream const* s = format_->streams[videoIndex_];
    if (s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0)
        return s->avg_frame_rate;
    if (s->r_frame_rate.num > 0 && s->r_frame_rate.den > 0)
        return s->r_frame_rate;
    return AVRational{25, 1};
}

int64_t Input::VideoTimeUs(AVFrame const& frame) {
    AVRational const tb = test_ ? test_->TimeBase() : format_->streams[videoIndex_]->time_base;
    int64_t ts =
        frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
    // A picture without a time is placed where the previous one ended, as last told through
    // NoteVideo. That value already counts from the start, so startUs_ is not taken off.
    if (ts == AV_NOPTS_VALUE)
        return nextVideoUs_;
    // A timestamp of 180000 in units of 1/90000 is 2,000,000 microseconds, less the start.
    return av_rescale_q(ts, tb, MICROSECONDS) - startUs_;
}

int64_t Input::VideoDurationUs(AVFrame const& frame) {
    AVRational const tb = test_ ? test_->TimeBase() : format_->streams[videoIndex_]->time_base;
    if (frame.pkt_duration > 0)
        return av_rescale_q(frame.pkt_duration, tb, MICROSECONDS);
    // Without a duration of its own a picture lasts one frame: at 25/1 the inverse is 1/25, which
    // gives 40,000 microseconds.
    return av_rescale_q(1, av_inv_q(FrameRate()), MICROSECONDS);
}

int64_t Input::PacketTimeUs(AVPacket const& packet, int stream, int64_t otherwise) const {
    int64_t const ts = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    if (ts == AV_NOPTS_VALUE)
        return otherwise;
    // The time base comes from the copy in streams_, not from the demuxer's live list. `otherwise`
    // is returned as given, so the caller passes it already counted from the start.
    return av_rescale_q(ts, streams_.at(stream).timeBase, MICROSECONDS) - startUs_;
}

Event Input::Next() {
    // One Fill may queue nothing, as when a decoder wants more input, or several events. The queue
    // is emptied before ended_ counts, so frames flushed at the end still come out; after them,
    // further calls keep giving END.
    while (pending_.empty()) {
        if (ended_)
            return Event{};
        Fill();
    }
    Event e = std::move(pending_.front());
    pending_.pop_front();
    return e;
}

void Input::OpenTest(std::string const& path) {
    // SeekVideo passes testPath_ itself, so this can be a self-assignment, which std::string
    // allows.
    testPath_ = path;
    int w = 0, h = 0;
    double seconds = 0;
    char tail = 0;
    // The last %c catches trailing text: "test:640x360:2" fills three fields and is accepted,
    // "test:640x360:2s" fills four and "test:640x360" two, and both are refused.
    if (std::sscanf(path.c_str(), "test:%dx%d:%lf%c", &w, &h, &seconds, &tail) != 3 || w <= 0 ||
        h <= 0 || seconds <= 0) {
        throw UsageError{"a test input is test:WIDTHxHEIGHT:SECONDS, not '" + path + "'"};
    }
    std::ostringstream d;
    d << "testsrc2=size=" << w << "x" << h << ":rate=25:duration=" << seconds << ",format=yuv420p";
    test_ = std::make_unique<FilterGraph>(d.str());
    std::ostringstream a;
    a << "sine=frequency=440:sample_rate=48000:duration=" << seconds;
    testAudio_ = std::make_unique<FilterGraph>(a.str(), true);
    durationUs_ = static_cast<int64_t>(seconds * 1e6);
}

CodecPtr Input::OpenDecoder(AVStream const& stream) {
    std::string const& path = path_;
    AVCodec const* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec) {
        throw UsageError{"'" + path + "': no decoder for " +
                         avcodec_get_name(stream.codecpar->codec_id)};
    }
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context)
        throw std::bad_alloc();
    int rc = avcodec_parameters_to_context(context.get(), stream.codecpar);
    // The decoder needs the time base of its packets to work out frame times, and it must be set
    // before opening.
    context->pkt_timebase = stream.time_base;
    // Zero lets libavcodec choose the number of threads.
    context->thread_count = 0;
    if (rc >= 0)
        rc = avcodec_open2(context.get(), codec, nullptr);
    if (rc < 0)
        throw UsageError{"'" + path + "': cannot open the decoder: " + AvError(rc)};
    return context;
}

void Input::Receive(AVCodecContext* decoder, Event::Kind kind, int stream) {
    for (;;) {
        // A new frame for each round, because the previous one has moved into its event.
        FramePtr frame = NewFrame();
        int const rc = avcodec_receive_frame(decoder, frame.get());
        // EAGAIN means that the decoder wants another packet, EOF that it is fully drained;
        // neither is an error.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc < 0)
            throw UsageError{"decoding failed: " + AvError(rc)};
        if (kind == Event::AUDIO_FRAME)
            NameChannels(frame->ch_layout);
        Event e;
        e.kind = kind;
        e.frame = std::move(frame);
        e.stream = stream;
        pending_.push_back(std::move(e));
    }
}

// A null packet starts draining: the decoder then gives up the frames it was still holding back.
void Input::Send(AVCodecContext* decoder, AVPacket const* packet, Event::Kind kind, int stream) {
    int rc = avcodec_send_packet(decoder, packet);
    // The decoder takes no input while its output waits, so the frames are collected first and the
    // same packet is sent again; otherwise it would be lost.
    if (rc == AVERROR(EAGAIN)) {
        Receive(decoder, kind, stream);
        rc = avcodec_send_packet(decoder, packet);
    }
    // A damaged packet is skipped, as players do.
    if (rc < 0 && rc != AVERROR_EOF && packet) {
        CountDecodingError();
        VLOG(1) << "skipping a packet the decoder refused: " << AvError(rc);
    }
    Receive(decoder, kind, stream);
}

// Holds at most one picture and one tone frame ahead and queues the earlier of the two, one event
// per call.
void Input::FillTest() {
    // An interrupt only stops new frames from being made; those already held are still handed out
    // before the end.
    if (Interrupted())
        testVideoDone_ = testAudioDone_ = true;
    if (!nextTestVideo_ && !testVideoDone_) {
        nextTestVideo_ = test_->Next();
        testVideoDone_ = !nextTestVideo_;
    }
    if (!nextTestAudio_ && !testAudioDone_) {
        nextTestAudio_ = testAudio_->Next();
        testAudioDone_ = !nextTestAudio_;
    }
    if (!nextTestVideo_ && !nextTestAudio_) {
        ended_ = true;
        return;
    }
    bool video = nextTestVideo_ != nullptr;
    if (nextTestVideo_ && nextTestAudio_) {
        // The two graphs have different time bases, so the raw pts cannot be compared directly.
        // With a picture at 40 ms and a tone frame at 21 ms the tone goes first; on a tie the
        // picture does.
        video = av_compare_ts(nextTestVideo_->pts, test_->TimeBase(), nextTestAudio_->pts,
                              testAudio_->TimeBase()) <= 0;
    }
    Event e;
    e.kind = video ? Event::VIDEO : Event::AUDIO_FRAME;
    e.stream = video ? 0 : 1;
    // Moving empties just the slot that was used, so the next call refills that one and keeps the
    // other waiting.
    e.frame = std::move(video ? nextTestVideo_ : nextTestAudio_);
    // VideoTimeUs looks at this field before pts, so both are made to agree.
    e.frame->best_effort_timestamp = e.frame->pts;
    pending_.push_back(std::move(e));
}

void Input::Fill() {
    if (test_) {
        FillTest();
        return;
    }
    PacketPtr packet = NewPacket();
    // An interrupt is treated as the end of the input: no further packet is read, but the decoders
    // are still flushed below.
    int const rc = Interrupted() ? AVERROR_EXIT : av_read_frame(format_.get(), packet.get());
    if (rc < 0) {
        // End of input, a read error or an interrupt: flush what is decoded.
        if (rc != AVERROR_EOF && rc != AVERROR_EXIT) {
            LOG(WARNING) << "input ended early: " << AvError(rc);
        }
        if (video_)
            Send(video_.get(), nullptr, Event::VIDEO, videoIndex_);
        for (std::size_t i = 0; i < decoders_.size(); ++i)
            if (decoders_[i])
                Send(decoders_[i].get(), nullptr, Event::AUDIO_FRAME, static_cast<int>(i));
        // Set only after the flush has queued its frames.
        ended_ = true;
        return;
    }
    // Taken now because the packet may be moved into an event below.
    int const index = packet->stream_index;
    if (index == videoIndex_) {
        Send(video_.get(), packet.get(), Event::VIDEO, index);
    } else if (index >= 0 && index < static_cast<int>(kept_.size()) && kept_[index]) {
        if (decoders_[index]) {
            Send(decoders_[index].get(), packet.get(), Event::AUDIO_FRAME, index);
        } else {
            Event e;
            e.kind = streams_[index].type == AVMEDIA_TYPE_SUBTITLE ? Event::SUBTITLE
                                                                   : Event::AUDIO_PACKET;
            e.packet = std::move(packet);
            e.stream = index;
            pending_.push_back(std::move(e));
        }
    }
}

// For a file, a video stream must have been chosen. Queued events belong to the old position and
// are dropped, and clearing ended_ lets Next read again even after END.
void Input::SeekVideo(int64_t timeUs) {
    pending_.clear();
    ended_ = false;
    nextVideoUs_ = 0;
    if (test_) {
        nextTestVideo_.reset();
        nextTestAudio_.reset();
        // The graphs only run forward, so they are built anew from the start, whatever `timeUs`
        // is.
        OpenTest(testPath_);
        // By the end of a clip both done flags are true, so they are set again from what ReadVideo
        // and Keep asked for.
        testVideoDone_ = !testReadsVideo_;
        testAudioDone_ = !testReadsAudio_;
        return;
    }
    AVStream const* stream = format_->streams[videoIndex_];
    int64_t const ts = av_rescale_q(timeUs + startUs_, MICROSECONDS, stream->time_base);
    int const rc = av_seek_frame(format_.get(), videoIndex_, ts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0)
        throw UsageError{"cannot seek in the input: " + AvError(rc)};
    FlushDecoders();
}

// Only looks in the index and leaves the reading position alone. The time goes to the stream's own
// clock for the search and back for the answer.
std::optional<int64_t> Input::KeyFrameAtOrBeforeUs(int64_t timeUs) const {
    if (!format_ || videoIndex_ < 0)
        return std::nullopt;
    AVStream* stream = format_->streams[videoIndex_];
    int64_t const ts = av_rescale_q(timeUs + startUs_, MICROSECONDS, stream->time_base);
    int const index = av_index_search_timestamp(stream, ts, AVSEEK_FLAG_BACKWARD);
    AVIndexEntry const* entry = index >= 0 ? avformat_index_get_entry(stream, index) : nullptr;
    if (!entry)
        return std::nullopt;
    return av_rescale_q(entry->timestamp, stream->time_base, MICROSECONDS) - startUs_;
}

void Input::ReadOrientation(AVFrame const& first) {
    // Set first, so that later pictures do not repeat the search even when no matrix is found.
    orientationRead_ = true;
    DisplayMatrix m{};
    if (AVFrameSideData const* sd = av_frame_get_side_data(&first, AV_FRAME_DATA_DISPLAYMATRIX);
        sd && sd->size >= sizeof m) {
        std::memcpy(m.data(), sd->data, sizeof m);
        matrix_ = m;
    } else if (AVStream const* stream = VideoStream()) {
        std::size_t size = 0;
        uint8_t const* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
        if (data && size >= sizeof m) {
            std::memcpy(m.data(), data, sizeof m);
            matrix_ = m;
        }
    }
    // The matrix is kept for PicturesMatrix even without autorotation; only the filter depends on
    // the option. An empty filter makes PrepareVideoFrame skip the turn.
    if (matrix_ && autorotate_)
        uprightFilter_ = UprightOf(*matrix_).filter;
}

FramePtr Input::TurnUpright(FramePtr frame) {
    try {
        // The graph is fixed to one picture size and format, so it is reused while these hold and
        // rebuilt when they change in mid-stream.
        if (!upright_ || upright_->width != frame->width || upright_->height != frame->height ||
            upright_->format != frame->format) {
            upright_.reset();
            upright_.emplace(
                UprightGraph{FilterGraph::Fed(uprightFilter_, BufferSourceArguments(*frame)),
                             frame->width, frame->height, frame->format});
        }
        FilterGraph& graph = upright_->graph;
        graph.Push(frame.get());
        FramePtr turned = graph.Next();
        // This goes to the handler below, which adds the filter to the message.
        if (!turned)
            throw UsageError{"no picture came out"};
        // The times and field marks stay the decoder's.
        turned->pts = frame->pts;
        turned->best_effort_timestamp = frame->best_effort_timestamp;
        turned->pkt_dts = frame->pkt_dts;
        turned->pkt_duration = frame->pkt_duration;
        turned->interlaced_frame = frame->interlaced_frame;
        turned->top_field_first = frame->top_field_first;
        // The pixels are upright now; a matrix left on the frame would ask for a second turn.
        av_frame_remove_side_data(turned.get(), AV_FRAME_DATA_DISPLAYMATRIX);
        return turned;
    } catch (UsageError const& e) {
        throw UsageError{"cannot turn the pictures upright (" + uprightFilter_ + "): " + e.message};
    }
}

FramePtr Input::PrepareVideoFrame(FramePtr frame) {
    // Read from the decoder's own frame, before a conversion can replace it.
    if (!orientationRead_)
        ReadOrientation(*frame);
    // Many codecs leave the pixel aspect to the container.
    if (frame->sample_aspect_ratio.num <= 0 || frame->sample_aspect_ratio.den <= 0)
        frame->sample_aspect_ratio = GuessAspect(*frame);
    // If the container does not know either, the pixels count as square.
    if (frame->sample_aspect_ratio.num <= 0 || frame->sample_aspect_ratio.den <= 0)
        frame->sample_aspect_ratio = AVRational{1, 1};
    auto const format = static_cast<AVPixelFormat>(frame->format);
    if (Tramid::Proc::PixelFormatTramidFromFFMPEGSafe(format) == Tramid::Proc::PixFmt::NONE) {
        AVPixFmtDescriptor const* d = av_pix_fmt_desc_get(format);
        // Transparency is kept by choosing RGBA; formats without alpha, or without a descriptor,
        // become YUV420P.
        bool const alpha = d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
        FramePtr converted = scaler_.Convert(*frame, alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_YUV420P,
                                             frame->width, frame->height);
        // The field order is the decoder's word, whatever the pixels' format.
        converted->interlaced_frame = frame->interlaced_frame;
        converted->top_field_first = frame->top_field_first;
        frame = std::move(converted);
    }
    if (!uprightFilter_.empty())
        frame = TurnUpright(std::move(frame));
    return frame;
}

}  // namespace effectsff
