/*
 * Makes and inspects media files by calling FFmpeg's libraries directly, so that results can be
 * compared with content known in advance. The writing half turns a fill function or a ramp into a
 * clip or WAV file, or copies a file's packets into an mp4 with a matrix attached. The reading
 * half opens and probes a file, runs its packets through decoders and gathers plain structs that
 * hold no FFmpeg objects. A file that cannot be opened comes back from the readers with its opened
 * or read flag false, whereas errors passed to Check throw. Encoders and decoders follow the same
 * order: open, feed and drain in turn, then feed a null and drain once more for what was held
 * back.
 */
#include "ClipFiles.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace tooltest {

namespace {

// Only negative codes are errors: avformat_write_header, for one, may return 1 on success.
void Check(int rc, char const* what) {
    if (rc < 0)
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(rc));
}

// Owns one frame for a scope, so a throw from Check still frees it. Use it in place: a copy would
// hold the same pointer and free it again.
struct Frame {
    AVFrame* f = av_frame_alloc();
    ~Frame() { av_frame_free(&f); }
};
struct Packet {
    AVPacket* p = av_packet_alloc();
    ~Packet() { av_packet_free(&p); }
};
// Starts without a context, and avcodec_free_context accepts null, so a stream without a decoder
// needs no special case.
struct Codec {
    AVCodecContext* c = nullptr;
    ~Codec() { avcodec_free_context(&c); }
};

// The time base must be that of the stream the frame came from, as the frame's timestamp counts in
// its ticks.
Picture ToPicture(AVFrame const* frame, AVRational timeBase) {
    Picture p;
    p.width = frame->width;
    p.height = frame->height;
    // The decoder's best effort also draws on packet times, so it can be set where pts is missing.
    int64_t const ts =
        frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    // Timestamp 3 in a 1/25 time base becomes 120000 microseconds.
    p.timeUs = av_rescale_q(ts, timeBase, AVRational{1, 1000000});
    // The width is widened first so the product is computed as size_t. A 64x48 picture takes 12288
    // bytes.
    p.bgr0.resize(static_cast<std::size_t>(p.width) * p.height * 4);
    // Source and target have the same size, so point sampling changes the pixel format without
    // blending neighbours.
    SwsContext* sws = sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws)
        throw std::runtime_error("no conversion to bgr0");
    // bgr0 is a packed format: plane 0 holds everything and the other three stay null. Its stride
    // is exactly the row's bytes, which gives the packed rows Picture::At counts on.
    uint8_t* dst[4] = {p.bgr0.data(), nullptr, nullptr, nullptr};
    int dstLines[4] = {p.width * 4, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstLines);
    sws_freeContext(sws);
    return p;
}

}  // namespace

// The fill function is called by frame, row, column and channel, in that order. The container is
// nut whatever the path's extension says.
void WriteClip(std::string const& path, int frames, int width, int height, int sarNum, int sarDen,
               PictureFill const& fill) {
    AVFormatContext* out = nullptr;
    Check(avformat_alloc_output_context2(&out, nullptr, "nut", path.c_str()), "output");
    Codec enc;
    AVCodec const* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    enc.c = avcodec_alloc_context3(codec);
    enc.c->width = width;
    enc.c->height = height;
    enc.c->pix_fmt = AV_PIX_FMT_BGR0;
    // One tick is one frame, so a frame's index serves as its timestamp.
    enc.c->time_base = AVRational{1, 25};
    enc.c->framerate = AVRational{25, 1};
    enc.c->sample_aspect_ratio = AVRational{sarNum, sarDen};
    Check(avcodec_open2(enc.c, codec, nullptr), "ffv1");
    AVStream* st = avformat_new_stream(out, nullptr);
    // Comes after avcodec_open2, because opening the encoder may produce extradata that the
    // decoder needs from the file.
    Check(avcodec_parameters_from_context(st->codecpar, enc.c), "parameters");
    // This is only a wish: writing the header may set another time base, so drain converts from
    // the encoder's to the stream's.
    st->time_base = enc.c->time_base;
    st->sample_aspect_ratio = enc.c->sample_aspect_ratio;
    Check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), "open");
    Check(avformat_write_header(out, nullptr), "header");
    Packet pkt;
    // Takes every packet that is ready. The loop ends when the encoder wants another frame or,
    // after the flush, has nothing left.
    auto drain = [&] {
        while (avcodec_receive_packet(enc.c, pkt.p) == 0) {
            av_packet_rescale_ts(pkt.p, enc.c->time_base, st->time_base);
            pkt.p->stream_index = 0;
            // The call takes over the packet's data and leaves the packet blank, so it can be
            // filled again without an unref.
            Check(av_interleaved_write_frame(out, pkt.p), "write");
        }
    };
    for (int i = 0; i < frames; ++i) {
        // A new frame for each picture, since the encoder may still hold a reference to the buffer
        // of the one before.
        Frame frame;
        frame.f->format = AV_PIX_FMT_BGR0;
        frame.f->width = width;
        frame.f->height = height;
        frame.f->sample_aspect_ratio = enc.c->sample_aspect_ratio;
        Check(av_frame_get_buffer(frame.f, 0), "frame");
        for (int y = 0; y < height; ++y) {
            // linesize may exceed width * 4 because of alignment, so rows are found by it and not
            // by the width.
            uint8_t* row = frame.f->data[0] + y * frame.f->linesize[0];
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c)
                    row[x * 4 + c] = fill(i, x, y, c);
                // The unused fourth byte is set too, because av_frame_get_buffer does not clear
                // the memory.
                row[x * 4 + 3] = 0;
            }
        }
        frame.f->pts = i;
        Check(avcodec_send_frame(enc.c, frame.f), "encode");
        drain();
    }
    // A null frame tells the encoder that no more will come, which releases the packets it was
    // delaying.
    Check(avcodec_send_frame(enc.c, nullptr), "flush");
    drain();
    Check(av_write_trailer(out), "trailer");
    avio_closep(&out->pb);
    avformat_free_context(out);
}

// The integers are written as they lie in memory, so the little-endian order WAV requires comes
// from the host. The header is 44 bytes.
void WriteWav(std::string const& path, int sampleRate, int samples) {
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<char const*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<char const*>(&v), 2); };
    f.write("RIFF", 4);
    // Counts all bytes after this field: 36 of header and 2 per sample. 100 samples give 236, in a
    // file of 244 bytes.
    u32(36 + samples * 2);
    f.write("WAVEfmt ", 8);
    // The length of the fmt body, followed by tag 1 (integer PCM) and one channel.
    u32(16);
    u16(1);
    u16(1);
    u32(sampleRate);
    // Bytes per second, then bytes per sample frame (2) and bits per sample (16); the three must
    // agree.
    u32(sampleRate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(samples * 2);
    // A ramp in steps of 37 that wraps at 16384: sample 442 is 16354 and sample 443 is 7. No value
    // is negative, so Crossings finds none in it.
    for (int i = 0; i < samples; ++i)
        u16(static_cast<uint16_t>((i * 37) & 0x3FFF));
}

// Walks the chunks in file order and needs fmt ahead of data. read turns true only once a data
// chunk has been gone through to its end; an empty one counts.
Wav ReadWav(std::string const& path) {
    Wav wav;
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The detour over uint8_t matters where char is signed: a byte of 0x80 would otherwise spread
    // ones over the high bits.
    auto u16 = [&](size_t at) {
        return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
    };
    auto u32 = [&](size_t at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
    if (bytes.size() < 12 || std::string(bytes.data(), 4) != "RIFF" ||
        std::string(bytes.data() + 8, 4) != "WAVE")
        return wav;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        std::string const id(bytes.data() + at, 4);
        // The declared size is cut to what the file has left, so a truncated file, or one whose
        // size field was never filled in, gives the samples that are there.
        size_t const size = std::min<size_t>(u32(at + 4), bytes.size() - at - 8);
        size_t const body = at + 8;
        if (id == "fmt ") {
            // Offsets in the fmt body: tag 0, channels 2, rate 4, bits 14. In the extensible form
            // the sub-format starts at 24, after 16 basic bytes, 2 of extra size, 2 of valid bits
            // and 4 of channel mask, and its first two bytes are the plain tag.
            wav.formatTag = u16(body);
            wav.channels = u16(body + 2);
            wav.sampleRate = static_cast<int>(u32(body + 4));
            wav.bitsPerSample = u16(body + 14);
            // WAVE_FORMAT_EXTENSIBLE keeps the real tag in its sub-format.
            if (wav.formatTag == 0xFFFE && size >= 26)
                wav.formatTag = u16(body + 24);
        } else if (id == "data") {
            // With no fmt seen yet the sample size is 0 and the step too, but the tag check inside
            // then fails and returns at once.
            for (size_t i = body; i + wav.bitsPerSample / 8 <= body + size;
                 i += wav.bitsPerSample / 8) {
                if (wav.formatTag == 1 && wav.bitsPerSample == 16) {
                    // -32768 becomes -1 and 32767 lands just below 1.
                    wav.samples.push_back(int16_t(u16(i)) / 32768.0);
                } else if (wav.formatTag == 3 && wav.bitsPerSample == 32) {
                    // The bits are copied instead of cast, which avoids trouble with alignment and
                    // aliasing.
                    uint32_t const raw = u32(i);
                    float value;
                    std::memcpy(&value, &raw, 4);
                    wav.samples.push_back(value);
                } else {
                    return wav;
                }
            }
            wav.read = true;
        }
        // Chunks are padded to an even length that their size field leaves out: a body of 5 bytes
        // takes 6.
        at = body + size + (size & 1);
    }
    return wav;
}

namespace {

// Sign changes of a run of samples, near-silence skipped.
struct SignChanges {
    // last is the sign of the latest sample loud enough to count, 0 until there is one.
    int count = 0, last = 0;
    // Quiet samples leave last alone: 0.5, 0.005, -0.5 is one change, and 0.5, 0.005, 0.5 is none.
    void Add(double x) {
        int const sign = x > 0.01 ? 1 : x < -0.01 ? -1 : 0;
        if (sign != 0 && last != 0 && sign != last)
            ++count;
        if (sign != 0)
            last = sign;
    }
};

// The file opened and its streams probed; null if either fails.
AVFormatContext* OpenProbed(std::string const& path) {
    AVFormatContext* in = nullptr;
    // A failed open frees the context itself, so there is nothing to close.
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    // Closing also sets the pointer to null, which makes the return below report the failure.
    if (avformat_find_stream_info(in, nullptr) < 0)
        avformat_close_input(&in);
    return in;
}

}  // namespace

// In stereo, channel 1 takes samples 1, 3, 5 and so on. A default Wav has no samples, so its
// channel count of 0 is never used as a step.
int Crossings(Wav const& wav, int channel) {
    SignChanges changes;
    for (int64_t i = channel; i < int64_t(wav.samples.size()); i += wav.channels)
        changes.Add(wav.samples[i]);
    return changes.count;
}

void CopyWithDisplayMatrix(std::string const& from, std::string const& to, double degrees,
                           bool flipLeftRight, bool flipTopBottom) {
    AVFormatContext* in = nullptr;
    Check(avformat_open_input(&in, from.c_str(), nullptr, nullptr), "open");
    // Guards the input from here on, so each throw below closes it. The output gets its own guard
    // for the same reason.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
        in, [](AVFormatContext* c) { avformat_close_input(&c); });
    Check(avformat_find_stream_info(in, nullptr), "stream info");
    AVFormatContext* out = nullptr;
    Check(avformat_alloc_output_context2(&out, nullptr, "mp4", to.c_str()), "output");
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> output(
        out, [](AVFormatContext* c) {
            // Also runs after a throw that came before avio_open, when pb is still null;
            // avio_closep accepts that.
            avio_closep(&c->pb);
            avformat_free_context(c);
        });
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* s = avformat_new_stream(out, nullptr);
        if (!s)
            throw std::bad_alloc();
        Check(avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar), "parameters");
        // The tag belongs to the source container; 0 lets the mp4 muxer choose one it knows.
        s->codecpar->codec_tag = 0;
        s->time_base = in->streams[i]->time_base;
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            auto* m = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
            if (!m)
                throw std::bad_alloc();
            // This overwrites the whole matrix, so the flip has to come second or it would be
            // lost.
            av_display_rotation_set(m, degrees);
            av_display_matrix_flip(m, flipLeftRight, flipTopBottom);
        }
    }
    Check(avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE), "open");
    Check(avformat_write_header(out, nullptr), "header");
    Packet pkt;
    while (av_read_frame(in, pkt.p) >= 0) {
        // The same index fits both sides because one output stream was made per input stream, in
        // order.
        av_packet_rescale_ts(pkt.p, in->streams[pkt.p->stream_index]->time_base,
                             out->streams[pkt.p->stream_index]->time_base);
        // The byte position in the source file means nothing in the copy; -1 is unknown.
        pkt.p->pos = -1;
        Check(av_interleaved_write_frame(out, pkt.p), "write");
    }
    Check(av_write_trailer(out), "trailer");
}

// A packet the video decoder refuses throws here, whereas ReadStreams counts it and goes on.
Clip ReadClip(std::string const& path) {
    Clip clip;
    AVFormatContext* in = OpenProbed(path);
    if (!in)
        return clip;
    clip.opened = true;
    // Negative when there is no such stream, which no packet's stream_index equals, so the read
    // loop needs no further check.
    int const v = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int const a = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (v >= 0) {
        std::size_t size = 0;
        uint8_t const* m =
            av_stream_get_side_data(in->streams[v], AV_PKT_DATA_DISPLAYMATRIX, &size);
        if (m && size >= 9 * sizeof(int32_t))
            clip.displayMatrix.assign(reinterpret_cast<int32_t const*>(m),
                                      reinterpret_cast<int32_t const*>(m) + 9);
    }
    if (a >= 0) {
        clip.audioCodec = avcodec_get_name(in->streams[a]->codecpar->codec_id);
        clip.audioSampleRate = in->streams[a]->codecpar->sample_rate;
    }
    Codec dec;
    if (v >= 0) {
        AVStream* st = in->streams[v];
        AVCodec const* codec = avcodec_find_decoder(st->codecpar->codec_id);
        dec.c = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec.c, st->codecpar);
        dec.c->pkt_timebase = st->time_base;
        if (avcodec_open2(dec.c, codec, nullptr) < 0)
            throw std::runtime_error("decoder");
        clip.videoCodec = avcodec_get_name(st->codecpar->codec_id);
        clip.width = st->codecpar->width;
        clip.height = st->codecpar->height;
        // Weighs the container's value and the codec's, and gives 0/1 when neither is known.
        AVRational const sar = av_guess_sample_aspect_ratio(in, st, nullptr);
        clip.sarNum = sar.num;
        clip.sarDen = sar.den;
        clip.rateNum = st->avg_frame_rate.num;
        clip.rateDen = st->avg_frame_rate.den;
        char const* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(st->codecpar->format));
        // The name is null for an unknown format, which a std::string must not be given.
        clip.pixelFormat = name ? name : "";
    }
    Packet pkt;
    Frame frame;
    auto receive = [&] {
        while (avcodec_receive_frame(dec.c, frame.f) == 0) {
            clip.pictures.push_back(ToPicture(frame.f, in->streams[v]->time_base));
            av_frame_unref(frame.f);
        }
    };
    while (av_read_frame(in, pkt.p) >= 0) {
        if (pkt.p->stream_index == v) {
            if (avcodec_send_packet(dec.c, pkt.p) < 0)
                throw std::runtime_error("damaged packet");
            receive();
        } else if (pkt.p->stream_index == a) {
            // Only the first packet can set the time. If it has none, audioFirstUs stays 0, as the
            // count has moved on by the next.
            if (clip.audioPackets++ == 0 && pkt.p->pts != AV_NOPTS_VALUE)
                clip.audioFirstUs =
                    av_rescale_q(pkt.p->pts, in->streams[a]->time_base, AVRational{1, 1000000});
        }
        av_packet_unref(pkt.p);
    }
    // Pictures the decoder held back for reordering come out only after a null packet.
    if (v >= 0) {
        avcodec_send_packet(dec.c, nullptr);
        receive();
    }
    avformat_close_input(&in);
    return clip;
}

namespace {

// Channel 0 of a decoded frame as numbers in [-1, 1].
double SampleAt(AVFrame const* frame, int i) {
    auto const format = static_cast<AVSampleFormat>(frame->format);
    int const channels = frame->ch_layout.nb_channels;
    bool const planar = av_sample_fmt_is_planar(format);
    // Planar audio has one plane per channel; interleaved audio takes turns, so sample 3 of
    // channel 0 in stereo is at 6.
    int const at = planar ? i : i * channels;
    uint8_t const* data = frame->extended_data[0];
    // Folding planar formats into their packed twins lets one case serve both layouts.
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_S16:
            return reinterpret_cast<int16_t const*>(data)[at] / 32768.0;
        case AV_SAMPLE_FMT_S32:
            return reinterpret_cast<int32_t const*>(data)[at] / 2147483648.0;
        case AV_SAMPLE_FMT_FLT:
            return reinterpret_cast<float const*>(data)[at];
        case AV_SAMPLE_FMT_DBL:
            return reinterpret_cast<double const*>(data)[at];
        case AV_SAMPLE_FMT_U8:
            // Unsigned 8-bit audio has its silence at 128.
            return (data[at] - 128) / 128.0;
        default:
            throw std::runtime_error("sample format");
    }
}

// The text of an ASS dialogue line: what follows its eighth comma.
std::string DialogueText(char const* ass) {
    // "0,0,Default,,0,0,0,,Hello, you" gives "Hello, you": commas in the text survive. A line with
    // fewer than eight comes back whole, and null gives an empty text.
    std::string const line = ass ? ass : "";
    std::size_t at = 0;
    for (int comma = 0; comma < 8 && at != std::string::npos; ++comma) {
        at = line.find(',', at);
        if (at != std::string::npos)
            ++at;
    }
    std::string text = at == std::string::npos ? line : line.substr(at);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

}  // namespace

std::string Streams::Summary() const {
    std::string text;
    for (auto const& s : streams) {
        text += (text.empty() ? "" : " ") + s.type + ":" + s.codec;
        if (!s.language.empty())
            text += ":" + s.language;
    }
    return text;
}

// result.streams, decoders and changes share the demuxer's stream index. Video streams are
// described but not decoded.
Streams ReadStreams(std::string const& path) {
    Streams result;
    AVFormatContext* in = OpenProbed(path);
    if (!in)
        return result;
    result.opened = true;
    result.format = in->iformat->name;
    // Sized once for good: growing the vector would copy Codec objects and free their contexts
    // twice.
    std::vector<Codec> decoders(in->nb_streams);
    std::vector<SignChanges> changes(in->nb_streams);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream const* st = in->streams[i];
        StreamRead s;
        char const* type = av_get_media_type_string(st->codecpar->codec_type);
        s.type = type ? type : "unknown";
        s.codec = avcodec_get_name(st->codecpar->codec_id);
        // "und" stands for an undetermined language and is treated as none, so Summary does not
        // depend on whether a container writes it.
        if (AVDictionaryEntry const* e = av_dict_get(st->metadata, "language", nullptr, 0))
            s.language = std::string(e->value) == "und" ? "" : e->value;
        if (AVDictionaryEntry const* e = av_dict_get(st->metadata, "title", nullptr, 0))
            s.title = e->value;
        s.isDefault = (st->disposition & AV_DISPOSITION_DEFAULT) != 0;
        s.sampleRate = st->codecpar->sample_rate;
        s.channels = st->codecpar->ch_layout.nb_channels;
        // Added before the decoder is looked up, so skipping a stream below does not shift the
        // indexes.
        result.streams.push_back(s);
        AVMediaType const media = st->codecpar->codec_type;
        if (media != AVMEDIA_TYPE_AUDIO && media != AVMEDIA_TYPE_SUBTITLE)
            continue;
        AVCodec const* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec)
            continue;
        decoders[i].c = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[i].c, st->codecpar);
        decoders[i].c->pkt_timebase = st->time_base;
        // Freeing leaves the context null, and the loops below pass such a stream by.
        if (avcodec_open2(decoders[i].c, codec, nullptr) < 0)
            avcodec_free_context(&decoders[i].c);
    }
    Packet pkt;
    Frame frame;
    // The sign counter outlives the call, so a change between two frames or packets is counted
    // too.
    auto audio = [&](unsigned i) {
        StreamRead& s = result.streams[i];
        while (avcodec_receive_frame(decoders[i].c, frame.f) == 0) {
            for (int n = 0; n < frame.f->nb_samples; ++n)
                changes[i].Add(SampleAt(frame.f, n));
            s.crossings = changes[i].count;
            s.samples += frame.f->nb_samples;
            av_frame_unref(frame.f);
        }
    };
    while (av_read_frame(in, pkt.p) >= 0) {
        unsigned const i = static_cast<unsigned>(pkt.p->stream_index);
        // Some demuxers add streams while reading; those have no slot here and are ignored.
        if (i < decoders.size() && decoders[i].c) {
            StreamRead& s = result.streams[i];
            if (decoders[i].c->codec_type == AVMEDIA_TYPE_AUDIO) {
                if (avcodec_send_packet(decoders[i].c, pkt.p) < 0)
                    ++s.damaged;
                audio(i);
            } else {
                AVSubtitle sub{};
                int got = 0;
                if (avcodec_decode_subtitle2(decoders[i].c, &sub, &got, pkt.p) < 0) {
                    ++s.damaged;
                } else if (got) {
                    std::string text;
                    for (unsigned r = 0; r < sub.num_rects; ++r)
                        text += DialogueText(sub.rects[r]->ass);
                    // pts is in microseconds and the display times are milliseconds after it:
                    // 1500000 with 0 and 2000 gives an event from 1500 to 3500.
                    int64_t const start = sub.pts / 1000 + sub.start_display_time;
                    if (!text.empty())
                        s.events.push_back({start, sub.pts / 1000 + sub.end_display_time, text});
                    avsubtitle_free(&sub);
                }
            }
        }
        av_packet_unref(pkt.p);
    }
    // Audio decoders may hold back their last samples until the null packet; subtitles were
    // decoded whole, packet by packet.
    for (unsigned i = 0; i < decoders.size(); ++i) {
        if (decoders[i].c && decoders[i].c->codec_type == AVMEDIA_TYPE_AUDIO) {
            avcodec_send_packet(decoders[i].c, nullptr);
            audio(i);
        }
    }
    avformat_close_input(&in);
    return result;
}

}  // namespace tooltest
