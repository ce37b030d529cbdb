/*
 * Turns pictures, sound and text subtitles into encoded packets of one output through libavcodec.
 * Each constructor settles on a format the codec takes, opens the codec context and only then adds
 * the stream, because the stream's parameters are copied from the opened context. Video and audio
 * frames are converted where needed, then go through SendFrame and WritePackets to the shared
 * Output. Both must end with Finish, or the frames inside the encoder and the samples in the audio
 * FIFO never reach the output. Subtitles use libavcodec's one-call API instead, so each event is
 * written at once and nothing is left to flush.
 */
#include "Encode.h"

#include <algorithm>
#include <new>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "Tool.h"

namespace effectsff {

namespace {

// Drains an encoder into the output, packets rescaled to the stream.
void WritePackets(AVCodecContext* encoder, AVStream* stream, Output& output) {
    // One packet serves the whole loop: avcodec_receive_packet drops its old contents before
    // filling it again.
    PacketPtr packet = NewPacket();
    for (;;) {
        int const rc = avcodec_receive_packet(encoder, packet.get());
        // EAGAIN means the encoder wants more input, EOF that a flush is complete. Both are the
        // normal end of draining.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc < 0)
            throw UsageError{"encoding failed: " + AvError(rc)};
        // The stream's time base is read for each packet because the muxer may replace the one
        // AddStream set when it writes the header. With 1/25 in the encoder and 1/12800 in the
        // stream, time 3 becomes 1536.
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        output.Write(packet.get());
    }
}

// Sends one frame and writes every packet that is ready. A null `frame` starts the flush; after
// that the encoder accepts no more frames.
void SendFrame(AVCodecContext* encoder, AVFrame const* frame, AVStream* stream, Output& output) {
    int rc = avcodec_send_frame(encoder, frame);
    // EAGAIN means the encoder did not take the frame because its output is waiting. The same
    // frame has to be sent again after draining, or it would be missing from the result.
    if (rc == AVERROR(EAGAIN)) {
        WritePackets(encoder, stream, output);
        rc = avcodec_send_frame(encoder, frame);
    }
    // EOF answers a null frame when the encoder was already flushed, which does no harm. EOF for a
    // real frame means it came after the flush and is an error.
    if (rc < 0 && !(rc == AVERROR_EOF && !frame)) {
        throw UsageError{"encoding failed: " + AvError(rc)};
    }
    WritePackets(encoder, stream, output);
}

// Returns `wanted` when the list that applies contains it, otherwise the entry of that list that
// loses least in conversion.
AVPixelFormat ChooseEncoderFormat(AVCodec const* codec, OutputKind const& kind,
                                  AVPixelFormat wanted) {
    static AVPixelFormat const y4m[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P,
                                        AV_PIX_FMT_GRAY8,   AV_PIX_FMT_YUV411P, AV_PIX_FMT_NONE};
    // JPEG pictures are full range: the J formats, converted to as needed.
    static AVPixelFormat const jpeg[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P,
                                         AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_NONE};
    // The muxer is tested before the codec, so the y4m list applies whatever codec is used with
    // that container.
    AVPixelFormat const* list = kind.muxer == "yuv4mpegpipe"     ? y4m
                                : codec->id == AV_CODEC_ID_MJPEG ? jpeg
                                                                 : codec->pix_fmts;
    // A codec without a list states no limits, so the wanted format goes through and opening the
    // encoder decides.
    if (!list)
        return wanted;
    for (auto const* p = list; *p != AV_PIX_FMT_NONE; ++p)
        if (*p == wanted)
            return wanted;
    AVPixFmtDescriptor const* d = av_pix_fmt_desc_get(wanted);
    // Losing transparency should weigh in the choice only when the wanted format has an alpha
    // channel.
    int const alpha = d && (d->flags & AV_PIX_FMT_FLAG_ALPHA) ? 1 : 0;
    return avcodec_find_best_pix_fmt_of_list(list, wanted, alpha, nullptr);
}

// A stream of the output carrying what `encoder` gives.
AVStream* AddStream(AVCodecContext const& encoder, Output& output, char const* what) {
    // The format context owns the new stream, so callers keep a plain pointer and must not free
    // it.
    AVStream* stream = avformat_new_stream(output.Context(), nullptr);
    if (!stream)
        throw std::bad_alloc();
    int const rc = avcodec_parameters_from_context(stream->codecpar, &encoder);
    if (rc < 0)
        throw UsageError{std::string("cannot configure the ") + what + " stream: " + AvError(rc)};
    stream->time_base = encoder.time_base;
    return stream;
}

// Opens `encoder` with the options given; one the encoder does not know is
// bad input naming the option that gave it.
int OpenWith(AVCodecContext& encoder, AVCodec const* codec,
             std::vector<ApplyArgs::EncoderOption> const& options) {
    AVDictionary* dict = nullptr;
    // A key given twice keeps its last value, as av_dict_set replaces the earlier entry.
    for (auto const& o : options)
        av_dict_set(&dict, o.key.c_str(), o.value.c_str(), 0);
    // avcodec_open2 takes the entries it recognises out of `dict`; whatever is left was known to
    // neither the context nor the codec.
    int const rc = avcodec_open2(&encoder, codec, &dict);
    AVDictionaryEntry const* left = av_dict_get(dict, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    // The key is copied because `left` points into the dictionary freed on the next line.
    std::string const unknown = left ? left->key : "";
    av_dict_free(&dict);
    // Leftovers are reported before `rc` is looked at, so a misspelt option is named even when
    // opening failed as well.
    if (!unknown.empty()) {
        std::string given = unknown;
        // An option whose `given` starts with "-opt:" carries its key separately, so the key is
        // appended: "-opt:v" with key "foo" reads "-opt:v foo". Other options are named by `given`
        // alone. The last match wins, which is also the one whose value was used.
        for (auto const& o : options) {
            if (o.key == unknown)
                given = o.given.rfind("-opt:", 0) == 0 ? o.given + " " + unknown : o.given;
        }
        throw UsageError{std::string("encoder '") + codec->name + "' takes no " + given};
    }
    return rc;
}

// The rate nearest above `rate` the codec takes (the highest below
// otherwise); `rate` itself when the codec takes any.
int SupportedRate(AVCodec const* codec, int rate) {
    if (!codec->supported_samplerates)
        return rate;
    int above = 0, below = 0;
    // The list ends with 0 and need not be sorted, so the nearest rate on each side is tracked to
    // the end. For 48000, 24000, 16000, 12000 and 8000, a rate of 44100 gives 48000, 22050 gives
    // 24000, and 96000 has nothing above it and gives 48000.
    for (int const* r = codec->supported_samplerates; *r; ++r) {
        if (*r == rate)
            return rate;
        if (*r > rate && (!above || *r < above))
            above = *r;
        if (*r<rate&& * r> below)
            below = *r;
    }
    return above ? above : below ? below : rate;
}

// The layout itself where the codec takes it, else one of as many
// channels, else the codec's first.
void ChooseLayout(AVCodec const* codec, AVChannelLayout& layout) {
    if (!codec->ch_layouts)
        return;
    AVChannelLayout const* sameCount = nullptr;
    // A layout with no channels ends the list. The comparison gives 0 for equal layouts, in which
    // case the caller's layout stays as it is.
    for (auto const* l = codec->ch_layouts; l->nb_channels; ++l) {
        if (!av_channel_layout_compare(l, &layout))
            return;
        if (!sameCount && l->nb_channels == layout.nb_channels)
            sameCount = l;
    }
    // Keeping the channel count avoids a mix-down: six channels stay six even if their positions
    // are named differently. Only when no entry has that count does the codec's first layout
    // decide, and the resampler then mixes to it.
    AVChannelLayout const* chosen = sameCount ? sameCount : codec->ch_layouts;
    av_channel_layout_uninit(&layout);
    if (av_channel_layout_copy(&layout, chosen) < 0)
        throw std::bad_alloc();
}

}  // namespace

// Applies the choice VideoEncoder makes, but without a real output or an opened encoder.
AVPixelFormat PngFormatFor(AVPixelFormat wanted) {
    return ChooseEncoderFormat(FindEncoder("png"), OutputKind{}, wanted);
}

AVCodec const* FindEncoder(std::string const& name) {
    AVCodec const* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec)
        throw UsageError{"unknown encoder '" + name + "'"};
    return codec;
}

VideoEncoder::VideoEncoder(AVCodec const* codec, VideoEncoderSetup const& setup, Output& output)
    : output_(output), encoder_(avcodec_alloc_context3(codec)) {
    if (!encoder_)
        throw std::bad_alloc();
    AVCodecContext& enc = *encoder_;
    enc.width = setup.width;
    enc.height = setup.height;
    enc.pix_fmt = ChooseEncoderFormat(codec, output.Kind(), setup.format);
    enc.sample_aspect_ratio = setup.sampleAspect;
    enc.framerate = setup.frameRate;
    // One tick lasts one frame: 25/1 gives a time base of 1/25. Encode relies on this when it
    // moves a time stamp on by 1.
    enc.time_base = av_inv_q(setup.frameRate);
    // Such containers keep the codec's headers once in the stream instead of in the packets. The
    // flag has to be set before opening, when the encoder produces them.
    if (output.Context()->oformat->flags & AVFMT_GLOBALHEADER)
        enc.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Zero lets libavcodec pick the number of threads; ffv1 keeps the context's default.
    if (std::string(codec->name) != "ffv1")
        enc.thread_count = 0;
    // Without a quality setting mpeg4 would aim at libavcodec's low default bit rate whatever the
    // picture size. A fixed quantizer of 3 is used instead, given in lambda units: 118 * 3 = 354.
    if (std::string(codec->name) == "mpeg4" && setup.crf.empty()) {
        enc.flags |= AV_CODEC_FLAG_QSCALE;
        enc.global_quality = FF_QP2LAMBDA * 3;
    }
    // `crf` is a private option of some encoders, so setting it fails both for encoders without it
    // and for values they reject. It is set before OpenWith, so a `crf` among the options replaces
    // it.
    if (!setup.crf.empty() && av_opt_set(enc.priv_data, "crf", setup.crf.c_str(), 0) < 0) {
        throw UsageError{std::string("encoder '") + codec->name + "' takes no -crf " + setup.crf};
    }
    int const rc = OpenWith(enc, codec, setup.options);
    if (rc < 0) {
        throw UsageError{std::string("cannot open the encoder ") + codec->name + " for " +
                         av_get_pix_fmt_name(enc.pix_fmt) + " " + std::to_string(enc.width) + "x" +
                         std::to_string(enc.height) + ": " + AvError(rc)};
    }
    stream_ = AddStream(enc, output, "video");
    stream_->avg_frame_rate = setup.frameRate;
    stream_->sample_aspect_ratio = enc.sample_aspect_ratio;
}

// `picture` may have any size or format. Times should rise from call to call; those that do not
// are moved forward.
void VideoEncoder::Encode(AVFrame const& picture, int64_t timeUs) {
    AVCodecContext& enc = *encoder_;
    FramePtr frame;
    if (picture.format != enc.pix_fmt || picture.width != enc.width ||
        picture.height != enc.height) {
        frame = scaler_.Convert(picture, enc.pix_fmt, enc.width, enc.height);
    } else {
        frame = NewFrame();
        // A new reference shares the pixels but has its own fields, so the time and type set below
        // do not touch the caller's picture.
        if (av_frame_ref(frame.get(), &picture) < 0)
            throw std::bad_alloc();
    }
    int64_t pts = av_rescale_q(timeUs, MICROSECONDS, enc.time_base);
    // Encoders need rising time stamps.
    if (encoded_ > 0 && pts <= lastPts_)
        pts = lastPts_ + 1;
    lastPts_ = pts;
    frame->pts = pts;
    // A decoded picture still carries the I, P or B type of its source, which some encoders would
    // take as an order. Clearing it leaves the choice to the encoder.
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    frame->sample_aspect_ratio = enc.sample_aspect_ratio;
    SendFrame(&enc, frame.get(), stream_, output_);
    ++encoded_;
}

// To be called once, after the last picture: a later Encode would throw.
void VideoEncoder::Finish() {
    SendFrame(encoder_.get(), nullptr, stream_, output_);
}

std::string PcmEncoderFor(AVSampleFormat format) {
    // Planar formats are folded into their packed twins first, so FLTP and FLT both give
    // pcm_f32le.
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            return "pcm_u8";
        case AV_SAMPLE_FMT_S32:
            return "pcm_s32le";
        case AV_SAMPLE_FMT_FLT:
            return "pcm_f32le";
        case AV_SAMPLE_FMT_DBL:
            return "pcm_f64le";
        case AV_SAMPLE_FMT_S64:
            return "pcm_s64le";
        // S16 ends here, along with formats that have no case above.
        default:
            return "pcm_s16le";
    }
}

AudioEncoder::AudioEncoder(std::string const& codecName, AudioFormat const& format, Output& output,
                           std::vector<ApplyArgs::EncoderOption> const& options)
    : output_(output) {
    AVCodec const* codec = FindEncoder(codecName);
    encoder_.reset(avcodec_alloc_context3(codec));
    if (!encoder_)
        throw std::bad_alloc();
    // The codec's first format is the fallback; the loop below replaces it when the requested one
    // is listed. Planar and packed count as different: S16 for a codec that lists only FLTP
    // becomes FLTP, and Add converts the samples.
    encoder_->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : format.format;
    for (auto const* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == format.format)
            encoder_->sample_fmt = format.format;
    // Opus takes 48 kHz and its divisions, MP3 mono or stereo: the samples
    // are converted to what the encoder takes.
    encoder_->sample_rate = SupportedRate(codec, format.rate);
    if (av_channel_layout_copy(&encoder_->ch_layout, &format.layout) < 0)
        throw std::bad_alloc();
    // An unspecified order gives only a channel count. It is turned into the usual layout for that
    // count, such as stereo for 2, so that it can match the codec's list.
    if (encoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&encoder_->ch_layout, encoder_->ch_layout.nb_channels);
    ChooseLayout(codec, encoder_->ch_layout);
    // One tick is one sample at the encoder's final rate, which is why Drain can advance `next_`
    // by sample counts.
    encoder_->time_base = AVRational{1, encoder_->sample_rate};
    if (output.Context()->oformat->flags & AVFMT_GLOBALHEADER)
        encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int const rc = OpenWith(*encoder_, codec, options);
    if (rc < 0)
        throw UsageError{"cannot open the audio encoder " + codecName + ": " + AvError(rc)};
    stream_ = AddStream(*encoder_, output, "audio");
    // The FIFO holds samples already converted to the encoder's format. 4096 is only its starting
    // size, as writing enlarges it when needed.
    fifo_.reset(av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, 4096));
    if (!fifo_)
        throw std::bad_alloc();
}

void AudioEncoder::Add(AVFrame const* frame, int64_t timeUs) {
    // The resampler is set up from the first frame, so later frames must have the same format,
    // rate and layout. Only the first frame's `timeUs` is used: the sound is expected to follow on
    // without gaps, and later times come from counting samples.
    if (!swr_) {
        SwrContext* swr = nullptr;
        int rc = swr_alloc_set_opts2(
            &swr, &encoder_->ch_layout, encoder_->sample_fmt, encoder_->sample_rate,
            const_cast<AVChannelLayout*>(&frame->ch_layout),
            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        // Ownership is taken before `rc` is tested, so the context is freed whichever way this
        // ends.
        swr_.reset(swr);
        if (rc >= 0)
            rc = swr_init(swr_.get());
        if (rc < 0)
            throw UsageError{"cannot convert the audio: " + AvError(rc)};
        next_ = av_rescale_q(timeUs, MICROSECONDS, encoder_->time_base);
    }
    // An upper bound that includes samples the resampler still holds from earlier calls; `got`
    // tells how many really came out.
    int const room = swr_get_out_samples(swr_.get(), frame->nb_samples);
    FramePtr converted = NewFrame();
    converted->format = encoder_->sample_fmt;
    converted->sample_rate = encoder_->sample_rate;
    // A frame buffer cannot be allocated for 0 samples, so at least one is asked for. The
    // conversion itself is still limited to `room`.
    converted->nb_samples = std::max(room, 1);
    av_channel_layout_copy(&converted->ch_layout, &encoder_->ch_layout);
    if (av_frame_get_buffer(converted.get(), 0) < 0)
        throw std::bad_alloc();
    int const got =
        swr_convert(swr_.get(), converted->data, room,
                    const_cast<uint8_t const**>(frame->extended_data), frame->nb_samples);
    if (got < 0)
        throw UsageError{"cannot convert the audio: " + AvError(got)};
    // Nothing may come out when the resampler keeps a short input for the next call.
    if (got > 0)
        av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(converted->data), got);
    Drain(false);
}

void AudioEncoder::Finish() {
    // The FIFO has to be emptied before the null frame, after which the encoder takes no more
    // samples.
    Drain(true);
    SendFrame(encoder_.get(), nullptr, stream_, output_);
}

void AudioEncoder::Drain(bool all) {
    // A frame size of 0 means the encoder takes any number of samples, as PCM does; 1024 then
    // serves as the block size.
    int const size = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
    // With 2500 samples and a size of 1024, Drain(false) sends two frames and keeps 452 for the
    // next Add. Drain(true) sends those 452 too, as the one short frame, which encoders with a
    // fixed size accept only at the end.
    while (av_audio_fifo_size(fifo_.get()) >= size ||
           (all && av_audio_fifo_size(fifo_.get()) > 0)) {
        int const n = std::min(size, av_audio_fifo_size(fifo_.get()));
        FramePtr frame = NewFrame();
        frame->format = encoder_->sample_fmt;
        frame->sample_rate = encoder_->sample_rate;
        frame->nb_samples = n;
        av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            throw std::bad_alloc();
        av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), n);
        frame->pts = next_;
        next_ += n;
        SendFrame(encoder_.get(), frame.get(), stream_, output_);
    }
}

namespace {

// Frees what a decoded subtitle holds, whatever happens to it.
struct SubtitleHolder {
    // Starts zeroed, so the destructor has nothing to free when decoding fails or gives no event.
    AVSubtitle sub{};
    ~SubtitleHolder() { avsubtitle_free(&sub); }
};

// Subtitle events are small; ffmpeg gives its encoders this much room.
constexpr int SUBTITLE_BYTES = 1024 * 1024;

}  // namespace

SubtitleEncoder::SubtitleEncoder(AVCodecParameters const& from, AVRational fromTimeBase,
                                 AVCodecID to, int width, int height, Output& output)
    : output_(output), bytes_(SUBTITLE_BYTES) {
    AVCodec const* decoder = avcodec_find_decoder(from.codec_id);
    AVCodec const* encoder = avcodec_find_encoder(to);
    if (!decoder || !encoder) {
        throw UsageError{std::string("cannot convert ") + avcodec_get_name(from.codec_id) +
                         " subtitles into " + avcodec_get_name(to)};
    }
    decoder_.reset(avcodec_alloc_context3(decoder));
    if (!decoder_)
        throw std::bad_alloc();
    int rc = avcodec_parameters_to_context(decoder_.get(), &from);
    // Set before opening so the decoder can interpret packet times; Add also reads it to convert
    // them.
    decoder_->pkt_timebase = fromTimeBase;
    if (rc >= 0)
        rc = avcodec_open2(decoder_.get(), decoder, nullptr);
    if (rc < 0)
        throw UsageError{"cannot open the subtitle decoder: " + AvError(rc)};
    encoder_.reset(avcodec_alloc_context3(encoder));
    if (!encoder_)
        throw std::bad_alloc();
    AVCodecContext& enc = *encoder_;
    enc.time_base = AVRational{1, AV_TIME_BASE};
    enc.width = width;
    enc.height = height;
    // The styles the text refers to, as the decoder describes them.
    if (decoder_->subtitle_header && decoder_->subtitle_header_size > 0) {
        // The codec context frees this buffer itself, so it must come from FFmpeg's allocator. The
        // extra zero byte ends the header as a C string and is not counted in its size. It has to
        // be in place before the encoder opens and reads the styles.
        enc.subtitle_header = static_cast<uint8_t*>(
            av_mallocz(static_cast<size_t>(decoder_->subtitle_header_size) + 1));
        if (!enc.subtitle_header)
            throw std::bad_alloc();
        std::copy_n(decoder_->subtitle_header, decoder_->subtitle_header_size, enc.subtitle_header);
        enc.subtitle_header_size = decoder_->subtitle_header_size;
    }
    if (output.Context()->oformat->flags & AVFMT_GLOBALHEADER)
        enc.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(&enc, encoder, nullptr);
    if (rc < 0)
        throw UsageError{std::string("cannot open the subtitle encoder ") + encoder->name + ": " +
                         AvError(rc)};
    stream_ = AddStream(enc, output, "subtitle");
}

void SubtitleEncoder::Add(AVPacket const& packet) {
    SubtitleHolder decoded;
    int got = 0;
    int const rc = avcodec_decode_subtitle2(decoder_.get(), &decoded.sub, &got,
                                            const_cast<AVPacket*>(&packet));
    // A damaged event is counted and skipped so that the rest still get through, whereas a failure
    // to encode ends the run.
    if (rc < 0) {
        CountDecodingError();
        return;
    }
    if (!got || decoded.sub.num_rects == 0)
        return;
    AVSubtitle& sub = decoded.sub;
    // As ffmpeg writes them: the event's own start folded into its time.
    int64_t const startUs = av_rescale_q(packet.pts, decoder_->pkt_timebase, MICROSECONDS) +
                            int64_t(sub.start_display_time) * 1000;
    // The times are unsigned, so an end at or before the start must give 0 rather than wrap to a
    // huge duration.
    uint32_t const shownMs = sub.end_display_time > sub.start_display_time
                                 ? sub.end_display_time - sub.start_display_time
                                 : 0;
    sub.pts = startUs;
    // avcodec_encode_subtitle refuses an event whose start is not 0, hence the folding above.
    sub.start_display_time = 0;
    sub.end_display_time = shownMs;
    int const size = avcodec_encode_subtitle(encoder_.get(), bytes_.data(),
                                             static_cast<int>(bytes_.size()), &sub);
    if (size < 0)
        throw UsageError{"encoding failed: " + AvError(size)};
    if (size == 0)
        return;
    PacketPtr out = NewPacket();
    if (av_new_packet(out.get(), size) < 0)
        throw std::bad_alloc();
    std::copy_n(bytes_.data(), size, out->data);
    // Events are not reordered, so decoding and presentation times are equal.
    out->pts = out->dts = av_rescale_q(startUs, MICROSECONDS, stream_->time_base);
    out->duration = av_rescale_q(shownMs, AVRational{1, 1000}, stream_->time_base);
    out->stream_index = stream_->index;
    output_.Write(out.get());
}

}  // namespace effectsff
