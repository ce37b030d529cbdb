// effectsff apply: decode a file, run every frame through a chain of effects
// created through the factory, encode the result.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <glog/logging.h>

#include "Conf/Interfaces/IFormatCodec.h"
#include "Core/Interfaces/Exception.h"
#include "Input.h"
#include "Media.h"
#include "Stabilize.h"
#include "Proc/Data/DataVideoFF.h"
#include "Tool.h"

namespace effectsff {

using namespace Tramid;
using namespace Tramid::Proc;

namespace {

// An effect that threw on a frame: exit status 3.
struct FrameError {
    std::string message;
    int64_t frame;
    int64_t timeUs;
};

struct EffectArgument {
    std::string name;
    std::vector<std::string> keyValues;
};

EffectArgument ParseEffectArgument(std::string const& text) {
    EffectArgument effect;
    std::stringstream in(text);
    std::string part;
    std::getline(in, effect.name, ':');
    while (std::getline(in, part, ':'))
        if (!part.empty())
            effect.keyValues.push_back(part);
    if (effect.name.empty())
        throw UsageError{"empty effect name in '" + text + "'"};
    return effect;
}

struct ApplyArgs {
    std::string input, output, preset, videoCodec, crf, pixFmt;
    std::vector<EffectArgument> video, audio;
    bool quiet = false;
    bool stabilize = false;
};

ApplyArgs ParseArgs(std::vector<std::string> const& args) {
    ApplyArgs a;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string const& o = args[i];
        auto value = [&]() -> std::string const& {
            if (i + 1 >= args.size())
                throw UsageError{o + " needs a value"};
            return args[++i];
        };
        if (o == "-i") {
            a.input = value();
        } else if (o == "-o") {
            a.output = value();
        } else if (o == "-e") {
            a.video.push_back(ParseEffectArgument(value()));
        } else if (o == "--audio") {
            a.audio.push_back(ParseEffectArgument(value()));
        } else if (o == "--preset") {
            a.preset = value();
        } else if (o == "-c:v") {
            a.videoCodec = value();
        } else if (o == "-crf") {
            a.crf = value();
        } else if (o == "-pix_fmt") {
            a.pixFmt = value();
        } else if (o == "-q") {
            a.quiet = true;
        } else if (o == "--stabilize") {
            a.stabilize = true;
        } else {
            throw UsageError{"apply: unknown option '" + o + "'"};
        }
    }
    if (a.input.empty())
        throw UsageError{"apply needs -i INPUT"};
    if (a.output.empty())
        throw UsageError{"apply needs -o OUTPUT"};
    return a;
}

// ---------------------------------------------------------------- chains

struct Chains {
    std::vector<VideoEffect> video;
    std::vector<AudioEffect> audio;
};

void LoadPreset(EffectFactory& factory, std::string const& path, Chains& chains) {
    std::ifstream in(path);
    if (!in)
        throw UsageError{"cannot read preset '" + path + "': " + LastOsError()};
    Core::Json json;
    try {
        json = Core::Json::parse(in);
    } catch (std::exception const& e) {
        throw UsageError{"preset '" + path + "' is not valid JSON: " + e.what()};
    }
    if (json.is_object() && json.contains("effects"))
        json = json["effects"];
    if (json.is_object())
        json = Core::Json::array({json});
    if (!json.is_array())
        throw UsageError{"preset '" + path + "' holds no effects"};
    for (auto const& entry : json) {
        if (!entry.is_object())
            throw UsageError{"preset '" + path + "': an entry is no object"};
        std::string name;
        if (entry.contains("classId") && entry["classId"].is_string()) {
            name = entry["classId"].get<std::string>();
        } else if (entry.contains("effect") && entry["effect"].is_string()) {
            name = entry["effect"].get<std::string>();
        } else {
            throw UsageError{"preset '" + path + "': an entry names no effect"};
        }
        EffectRequest request = ResolveEffect(factory, name);
        if (entry.contains("implName") && entry["implName"].is_string()) {
            request.implName = entry["implName"].get<std::string>();
        }
        Core::Property tree(request.classId);
        if (entry.contains("settings")) {
            if (!entry["settings"].is_object()) {
                throw UsageError{"preset '" + path + "': settings of " + name + " are no object"};
            }
            tree = Core::PropertyFromJson(request.classId, entry["settings"]);
            CheckSettingsKeys(request.classId, tree);
        }
        if (request.audio) {
            AudioEffect a = CreateAudioEffect(factory, request, {});
            a.effect->SetSettings(tree);
            chains.audio.push_back(std::move(a));
        } else {
            VideoEffect v = CreateVideoEffect(factory, request, {});
            v.effect->SetSettings(tree);
            chains.video.push_back(std::move(v));
        }
    }
}

Chains BuildChains(EffectFactory& factory, ApplyArgs const& args) {
    Chains chains;
    if (!args.preset.empty())
        LoadPreset(factory, args.preset, chains);
    for (auto const& effect : args.video)
        chains.video.push_back(
            CreateVideoEffect(factory, ResolveEffect(factory, effect.name), effect.keyValues));
    for (auto const& effect : args.audio)
        chains.audio.push_back(
            CreateAudioEffect(factory, ResolveEffect(factory, effect.name), effect.keyValues));
    return chains;
}

// Runs one object through effects [first, end) of a chain; `sink` takes
// what comes out of the last one. A null object drains: every effect is
// called with null until it gives nothing more, and what it gives flows on.
template <class Ref, class Effect, class Sink>
void RunChain(std::vector<Effect>& chain, std::size_t first, Ref object, Sink const& sink) {
    if (first == chain.size()) {
        if (object)
            sink(object);
        return;
    }
    auto& effect = *chain[first].effect;
    if (object) {
        effect.Process(object);
        if (object)
            RunChain(chain, first + 1, object, sink);
        return;
    }
    // Bounded: an effect holds back only a few frames.
    for (int i = 0; i < 1000; ++i) {
        Ref held;
        effect.Process(held);
        if (!held)
            break;
        RunChain(chain, first + 1, held, sink);
    }
    RunChain(chain, first + 1, Ref(), sink);
}

// ---------------------------------------------------------------- output

struct OutputKind {
    std::string muxer;
    std::string videoCodec;
    std::string audioCodec;  // empty: the container takes no audio from us
    bool sequence = false;   // %d pattern
    bool still = false;      // one picture
    bool discard = false;    // nothing is written: timing runs
};

bool EndsWith(std::string const& s, std::string const& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

OutputKind KindOf(std::string const& path) {
    OutputKind k;
    std::string lower = path;
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (path == "null") {
        // As ffmpeg's "-f null": frames are encoded as references and dropped.
        k.muxer = "null";
        k.videoCodec = "wrapped_avframe";
        k.discard = true;
    } else if (EndsWith(lower, ".mkv") || EndsWith(lower, ".mp4")) {
        k.muxer = EndsWith(lower, ".mkv") ? "matroska" : "mp4";
        k.videoCodec = avcodec_find_encoder_by_name("libx264") ? "libx264" : "mpeg4";
        k.audioCodec = "aac";
    } else if (EndsWith(lower, ".nut")) {
        k.muxer = "nut";
        k.videoCodec = "ffv1";
        k.audioCodec = "pcm_s16le";
    } else if (EndsWith(lower, ".y4m")) {
        k.muxer = "yuv4mpegpipe";
        k.videoCodec = "wrapped_avframe";
    } else if (EndsWith(lower, ".png")) {
        k.muxer = "image2";
        k.videoCodec = "png";
        k.sequence = path.find('%') != std::string::npos;
        k.still = !k.sequence;
    } else {
        throw UsageError{"cannot tell the output format from '" + path +
                         "' (use .mkv, .mp4, .nut, .y4m, .png, a %d.png pattern or null)"};
    }
    return k;
}

std::string FrameFileName(std::string const& pattern, int number) {
    char name[4096];
    if (av_get_frame_filename(name, sizeof name, pattern.c_str(), number) < 0)
        return pattern;
    return name;
}

// The output file under a temporary name until Commit; removed otherwise.
class Output {
public:
    Output(std::string finalPath, OutputKind kind) : final_(std::move(finalPath)), kind_(kind) {
        auto const slash = final_.rfind('/');
        std::string const dir = slash == std::string::npos ? "" : final_.substr(0, slash + 1);
        std::string const base = slash == std::string::npos ? final_ : final_.substr(slash + 1);
        temp_ = dir + "." + base + ".part-" + std::to_string(getpid());
        // Known before any work is done, not at the first picture.
        if (!kind_.discard && access(dir.empty() ? "." : dir.c_str(), W_OK) != 0)
            throw UsageError{"cannot write '" + final_ + "': " + LastOsError()};
        int const rc =
            avformat_alloc_output_context2(&context_, nullptr, kind_.muxer.c_str(), temp_.c_str());
        if (rc < 0 || !context_)
            throw UsageError{"cannot create '" + final_ + "': " + AvError(rc)};
    }
    ~Output() {
        if (!committed_)
            Discard();
        if (context_)
            avformat_free_context(context_);
    }

    AVFormatContext* Context() const { return context_; }

    void Open() {
        if (!(context_->oformat->flags & AVFMT_NOFILE)) {
            int const rc = avio_open(&context_->pb, temp_.c_str(), AVIO_FLAG_WRITE);
            if (rc < 0)
                throw UsageError{"cannot write '" + final_ + "': " + AvError(rc)};
        }
        AVDictionary* options = nullptr;
        if (kind_.still)
            av_dict_set(&options, "update", "1", 0);
        int const rc = avformat_write_header(context_, &options);
        av_dict_free(&options);
        if (rc < 0)
            throw UsageError{"cannot write '" + final_ + "': " + AvError(rc)};
        headerWritten_ = true;
    }
    bool IsOpen() const { return headerWritten_; }

    void Write(AVPacket* packet) {
        if (kind_.sequence || kind_.still)
            ++pictures_;
        int const rc = av_interleaved_write_frame(context_, packet);
        if (rc < 0)
            throw UsageError{"cannot write '" + final_ + "': " + AvError(rc)};
    }

    void Commit() {
        int rc = av_write_trailer(context_);
        if (rc < 0)
            throw UsageError{"cannot finish '" + final_ + "': " + AvError(rc)};
        if (context_->pb) {
            rc = avio_closep(&context_->pb);
            if (rc < 0)
                throw UsageError{"cannot finish '" + final_ + "': " + AvError(rc)};
        }
        if (kind_.sequence) {
            for (int i = 1; i <= pictures_; ++i)
                Rename(FrameFileName(temp_, i), FrameFileName(final_, i));
        } else if (!kind_.discard) {
            Rename(temp_, final_);
        }
        committed_ = true;
    }

private:
    void Rename(std::string const& from, std::string const& to) {
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            throw UsageError{"cannot write '" + to + "': " + LastOsError()};
        }
    }
    void Discard() {
        if (context_ && context_->pb)
            avio_closep(&context_->pb);
        if (kind_.discard)
            return;
        if (kind_.sequence) {
            for (int i = 1; i <= pictures_ + 1; ++i)
                std::remove(FrameFileName(temp_, i).c_str());
        } else {
            std::remove(temp_.c_str());
        }
    }

    std::string final_, temp_;
    OutputKind kind_;
    AVFormatContext* context_ = nullptr;
    bool headerWritten_ = false, committed_ = false;
    int pictures_ = 0;
};

// ---------------------------------------------------------------- encoders

AVCodec const* FindEncoder(std::string const& name) {
    AVCodec const* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec)
        throw UsageError{"unknown encoder '" + name + "'"};
    return codec;
}

// Drains an encoder into the output, packets rescaled to the stream.
void WritePackets(AVCodecContext* encoder, AVStream* stream, Output& output) {
    PacketPtr packet = NewPacket();
    for (;;) {
        int const rc = avcodec_receive_packet(encoder, packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc < 0)
            throw UsageError{"encoding failed: " + AvError(rc)};
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        output.Write(packet.get());
    }
}

void SendFrame(AVCodecContext* encoder, AVFrame const* frame, AVStream* stream, Output& output) {
    int rc = avcodec_send_frame(encoder, frame);
    if (rc == AVERROR(EAGAIN)) {
        WritePackets(encoder, stream, output);
        rc = avcodec_send_frame(encoder, frame);
    }
    if (rc < 0 && !(rc == AVERROR_EOF && !frame)) {
        throw UsageError{"encoding failed: " + AvError(rc)};
    }
    WritePackets(encoder, stream, output);
}

AVPixelFormat ChooseEncoderFormat(AVCodec const* codec, OutputKind const& kind,
                                  AVPixelFormat wanted) {
    static AVPixelFormat const y4m[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P,
                                        AV_PIX_FMT_GRAY8,   AV_PIX_FMT_YUV411P, AV_PIX_FMT_NONE};
    AVPixelFormat const* list = kind.muxer == "yuv4mpegpipe" ? y4m : codec->pix_fmts;
    if (!list)
        return wanted;
    for (auto const* p = list; *p != AV_PIX_FMT_NONE; ++p)
        if (*p == wanted)
            return wanted;
    AVPixFmtDescriptor const* d = av_pix_fmt_desc_get(wanted);
    int const alpha = d && (d->flags & AV_PIX_FMT_FLAG_ALPHA) ? 1 : 0;
    return avcodec_find_best_pix_fmt_of_list(list, wanted, alpha, nullptr);
}

class AudioEncoder {
public:
    AudioEncoder(std::string const& codecName, AudioFormat const& decoder, Output& output) {
        AVCodec const* codec = FindEncoder(codecName);
        encoder_.reset(avcodec_alloc_context3(codec));
        if (!encoder_)
            throw std::bad_alloc();
        encoder_->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : decoder.format;
        encoder_->sample_rate = decoder.rate;
        if (av_channel_layout_copy(&encoder_->ch_layout, &decoder.layout) < 0) {
            throw std::bad_alloc();
        }
        if (encoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&encoder_->ch_layout, encoder_->ch_layout.nb_channels);
        }
        encoder_->time_base = AVRational{1, decoder.rate};
        if (output.Context()->oformat->flags & AVFMT_GLOBALHEADER) {
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        int rc = avcodec_open2(encoder_.get(), codec, nullptr);
        if (rc < 0)
            throw UsageError{"cannot open the audio encoder " + codecName + ": " + AvError(rc)};
        stream_ = avformat_new_stream(output.Context(), nullptr);
        if (!stream_)
            throw std::bad_alloc();
        rc = avcodec_parameters_from_context(stream_->codecpar, encoder_.get());
        if (rc < 0)
            throw UsageError{"cannot configure the audio stream: " + AvError(rc)};
        stream_->time_base = encoder_->time_base;
        fifo_ = av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, 4096);
        if (!fifo_)
            throw std::bad_alloc();
    }
    ~AudioEncoder() { av_audio_fifo_free(fifo_); }

    void Add(AVFrame const* frame, int64_t timeUs, Output& output) {
        if (!swr_) {
            SwrContext* swr = nullptr;
            int rc = swr_alloc_set_opts2(
                &swr, &encoder_->ch_layout, encoder_->sample_fmt, encoder_->sample_rate,
                const_cast<AVChannelLayout*>(&frame->ch_layout),
                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
            swr_.reset(swr);
            if (rc >= 0)
                rc = swr_init(swr_.get());
            if (rc < 0)
                throw UsageError{"cannot convert the audio: " + AvError(rc)};
            next_ = av_rescale_q(timeUs, MICROSECONDS, encoder_->time_base);
        }
        int const room = swr_get_out_samples(swr_.get(), frame->nb_samples);
        FramePtr converted = NewFrame();
        converted->format = encoder_->sample_fmt;
        converted->sample_rate = encoder_->sample_rate;
        converted->nb_samples = std::max(room, 1);
        av_channel_layout_copy(&converted->ch_layout, &encoder_->ch_layout);
        if (av_frame_get_buffer(converted.get(), 0) < 0)
            throw std::bad_alloc();
        int const got =
            swr_convert(swr_.get(), converted->data, room,
                        const_cast<uint8_t const**>(frame->extended_data), frame->nb_samples);
        if (got < 0)
            throw UsageError{"cannot convert the audio: " + AvError(got)};
        if (got > 0)
            av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted->data), got);
        Drain(output, false);
    }

    void Finish(Output& output) {
        Drain(output, true);
        SendFrame(encoder_.get(), nullptr, stream_, output);
    }

private:
    void Drain(Output& output, bool all) {
        int const size = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
        while (av_audio_fifo_size(fifo_) >= size || (all && av_audio_fifo_size(fifo_) > 0)) {
            int const n = std::min(size, av_audio_fifo_size(fifo_));
            FramePtr frame = NewFrame();
            frame->format = encoder_->sample_fmt;
            frame->sample_rate = encoder_->sample_rate;
            frame->nb_samples = n;
            av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout);
            if (av_frame_get_buffer(frame.get(), 0) < 0)
                throw std::bad_alloc();
            av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame->data), n);
            frame->pts = next_;
            next_ += n;
            SendFrame(encoder_.get(), frame.get(), stream_, output);
        }
    }

    CodecPtr encoder_;
    SwrPtr swr_;
    AVAudioFifo* fifo_ = nullptr;
    AVStream* stream_ = nullptr;
    int64_t next_ = 0;
};

// ---------------------------------------------------------------- progress

class Progress {
public:
    Progress(bool quiet, int64_t durationUs, std::string output)
        : quiet_(quiet),
          tty_(isatty(2) != 0),
          durationUs_(durationUs),
          output_(std::move(output)),
          start_(Clock::now()) {}

    void Frame(int64_t timeUs) {
        ++frames_;
        lastUs_ = timeUs;
        if (quiet_ || !tty_)
            return;
        auto const now = Clock::now();
        if (now - drawn_ < std::chrono::milliseconds(100))
            return;
        drawn_ = now;
        Draw(false);
    }

    void Done(bool interrupted) {
        if (quiet_)
            return;
        if (tty_)
            Draw(true);
        double const seconds = Elapsed();
        std::fprintf(stderr, "effectsff: %lld frames in %.2f s (%.1f fps) -> %s%s\n",
                     static_cast<long long>(frames_), seconds,
                     seconds > 0 ? static_cast<double>(frames_) / seconds : 0.0, output_.c_str(),
                     interrupted ? " (interrupted)" : "");
    }
    int64_t Frames() const { return frames_; }

private:
    using Clock = std::chrono::steady_clock;
    double Elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

    void Draw(bool last) {
        double const seconds = Elapsed();
        double const fps = seconds > 0 ? static_cast<double>(frames_) / seconds : 0.0;
        double fraction = durationUs_ > 0 ? static_cast<double>(lastUs_) / durationUs_ : 0.0;
        if (last && !Interrupted())
            fraction = 1.0;
        fraction = std::clamp(fraction, 0.0, 1.0);
        constexpr int WIDTH = 30;
        std::string bar(WIDTH, ' ');
        for (int i = 0; i < static_cast<int>(fraction * WIDTH); ++i)
            bar[i] = '=';
        double const eta = fraction > 0 ? seconds * (1 - fraction) / fraction : 0.0;
        std::fprintf(stderr, "\r[%s] %3d%%  frame %6lld  %6.1f fps  eta %d:%02d ", bar.c_str(),
                     static_cast<int>(fraction * 100), static_cast<long long>(frames_), fps,
                     static_cast<int>(eta) / 60, static_cast<int>(eta) % 60);
        if (last)
            std::fputc('\n', stderr);
    }

    bool quiet_, tty_;
    int64_t durationUs_;
    std::string output_;
    Clock::time_point start_, drawn_{};
    int64_t frames_ = 0, lastUs_ = 0;
};

bool SameFile(std::string const& a, std::string const& b) {
    if (a == b)
        return true;
    struct stat sa {
    }, sb{};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// ---------------------------------------------------------------- the run

class ApplyRun {
public:
    ApplyRun(Options const& options, ApplyArgs args)
        : options_(options), args_(std::move(args)), kind_(KindOf(args_.output)) {
        quiet_ = options_.quiet || args_.quiet;
    }

    int Run() {
        if (SameFile(args_.input, args_.output)) {
            throw UsageError{"the output '" + args_.output + "' is the input; choose another name"};
        }
        EffectFactory& factory = Factory(options_);
        chains_ = BuildChains(factory, args_);
        videoCodec_ = FindEncoder(args_.videoCodec.empty() ? kind_.videoCodec : args_.videoCodec);
        if (!args_.pixFmt.empty() && av_get_pix_fmt(args_.pixFmt.c_str()) == AV_PIX_FMT_NONE) {
            throw UsageError{"unknown pixel format '" + args_.pixFmt + "'"};
        }
        if (!chains_.audio.empty() && kind_.audioCodec.empty()) {
            throw UsageError{"'" + args_.output + "' takes no audio, but audio effects were given"};
        }

        output_ = std::make_unique<Output>(args_.output, kind_);
        InstallInterruptHandler();
        if (args_.stabilize) {
            transforms_ = std::make_unique<TransformsFile>();
            if (!AnalyseMotion(options_, args_.input, transforms_->Path(), quiet_)) {
                std::fprintf(
                    stderr, "effectsff: interrupted during the motion analysis; nothing written\n");
                return EXIT_INTERRUPTED;
            }
            // The correction comes first: the transforms describe the input.
            chains_.video.insert(chains_.video.begin(),
                                 CreateCorrectionStep(options_, transforms_->Path()));
        }
        input_ = std::make_unique<Input>(args_.input, !chains_.audio.empty());
        progress_ = std::make_unique<Progress>(quiet_, input_->DurationUs(), args_.output);

        bool stop = false;
        for (;;) {
            if (Interrupted())
                interrupted_ = true;
            // A still needs nothing past its picture.
            if (stop)
                break;
            Event e = input_->Next();
            if (e.kind == Event::END)
                break;
            switch (e.kind) {
                case Event::VIDEO:
                    stop = OnVideo(std::move(e.frame));
                    break;
                case Event::AUDIO_FRAME:
                    OnAudioFrame(std::move(e.frame));
                    break;
                case Event::AUDIO_PACKET:
                    OnAudioPacket(std::move(e.packet));
                    break;
                case Event::END:
                    break;
            }
        }
        if (Interrupted())
            interrupted_ = true;
        if (!negotiated_)
            throw UsageError{"'" + args_.input + "' holds no video frames"};
        DrainVideo();
        if (!output_->IsOpen())
            throw UsageError{"the effects gave no frames for '" + args_.input + "'"};
        if (audioEncoder_) {
            for (auto& held : heldAudioFrames_)
                ProcessAudio(std::move(held));
            heldAudioFrames_.clear();
            if (!chains_.audio.empty()) {
                Guard([&] {
                    RunChain(chains_.audio, 0, boost::intrusive_ptr<IDataAudio>(),
                             [&](boost::intrusive_ptr<IDataAudio>& b) { EncodeAudio(*b); });
                });
            }
            audioEncoder_->Finish(*output_);
        }
        output_->Commit();
        progress_->Done(interrupted_);
        return interrupted_ ? EXIT_INTERRUPTED : EXIT_OK;
    }

private:
    // Effect failures become frame errors naming the frame being worked on.
    template <class F>
    void Guard(F const& call) {
        TakeLastFFmpegError();
        try {
            call();
        } catch (UsageError const&) {
            throw;
        } catch (std::exception const& e) {
            std::string message = DescriptionOf(e);
            std::string const detail = TakeLastFFmpegError();
            if (!detail.empty())
                message += " (" + detail + ")";
            throw FrameError{message, frameNumber_, frameTimeUs_};
        }
    }

    bool OnVideo(FramePtr frame) {
        frame = PrepareVideoFrame(*input_, std::move(frame));
        int64_t const timeUs = input_->VideoTimeUs(*frame);
        int64_t const durationUs = input_->VideoDurationUs(*frame);
        input_->NoteVideo(timeUs, durationUs);
        frameTimeUs_ = timeUs;
        if (!negotiated_)
            Negotiate(*frame);

        boost::intrusive_ptr<IDataVideo> data = DataVideoFF::CreateShared(frame.get());
        data->SetTime(timeUs);
        data->SetDuration(durationUs);
        frameTimeUs_ = timeUs;
        Guard([&] {
            RunChain(chains_.video, 0, data,
                     [&](boost::intrusive_ptr<IDataVideo>& out) { EncodeVideo(*out); });
        });
        ++frameNumber_;
        return kind_.still && encoded_ > 0;
    }

    void DrainVideo() {
        if (!(kind_.still && encoded_ > 0)) {
            Guard([&] {
                RunChain(chains_.video, 0, boost::intrusive_ptr<IDataVideo>(),
                         [&](boost::intrusive_ptr<IDataVideo>& out) { EncodeVideo(*out); });
            });
        }
        if (videoEncoder_)
            SendFrame(videoEncoder_.get(), nullptr, videoStream_, *output_);
    }

    void Negotiate(AVFrame const& first) {
        // Each effect in turn writes what it will give.
        Conf::FrameInfo info;
        info.width = static_cast<uint32_t>(first.width);
        info.height = static_cast<uint32_t>(first.height);
        info.aspectNumerator = static_cast<uint32_t>(first.sample_aspect_ratio.num);
        info.aspectDenominator = static_cast<uint32_t>(first.sample_aspect_ratio.den);
        AVRational const rate = input_->FrameRate();
        auto format = Conf::IFormatCodecVideo::Create(
            PixelFormatTramidFromFFMPEGSafe(static_cast<AVPixelFormat>(first.format)), info,
            Core::Ratio(rate.num, rate.den));
        // An effect refusing the input fails on the first frame.
        Guard([&] {
            for (auto& v : chains_.video)
                v.effect->UpdateFormatCodec(format);
        });
        negotiated_ = format;
        inputRate_ = rate;
    }

    // The encoder follows the negotiated format. An effect whose first frame
    // contradicts what it negotiated (one whose description follows the
    // frame answers before it has seen one) is taken at its frame's word, so
    // that its pictures are not squeezed into the wrong size.
    void OpenOutput(AVFrame const& produced) {
        Conf::FrameInfo out = negotiated_->GetFrameInfo();
        AVPixelFormat format = PixelFormatFFMPEGFromTramid(negotiated_->GetPixelFormat());
        AVRational const sar = produced.sample_aspect_ratio;
        if (static_cast<int>(out.width) != produced.width ||
            static_cast<int>(out.height) != produced.height || format != produced.format) {
            VLOG(1) << "the chain negotiated " << out.width << "x" << out.height << " "
                    << (av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "none")
                    << " and gave " << produced.width << "x" << produced.height << " "
                    << av_get_pix_fmt_name(static_cast<AVPixelFormat>(produced.format))
                    << "; encoding what it gave";
            out.width = static_cast<uint32_t>(produced.width);
            out.height = static_cast<uint32_t>(produced.height);
            format = static_cast<AVPixelFormat>(produced.format);
            if (sar.num > 0 && sar.den > 0) {
                out.aspectNumerator = static_cast<uint32_t>(sar.num);
                out.aspectDenominator = static_cast<uint32_t>(sar.den);
            }
        }
        Core::Ratio const fps = negotiated_->GetFps();
        AVRational const rate = inputRate_;
        AVPixelFormat wanted = args_.pixFmt.empty() ? format : av_get_pix_fmt(args_.pixFmt.c_str());
        if (wanted == AV_PIX_FMT_NONE)
            wanted = static_cast<AVPixelFormat>(produced.format);

        videoEncoder_.reset(avcodec_alloc_context3(videoCodec_));
        if (!videoEncoder_)
            throw std::bad_alloc();
        AVCodecContext& enc = *videoEncoder_;
        enc.width = out.width ? static_cast<int>(out.width) : produced.width;
        enc.height = out.height ? static_cast<int>(out.height) : produced.height;
        enc.pix_fmt = ChooseEncoderFormat(videoCodec_, kind_, wanted);
        enc.sample_aspect_ratio = out.aspectNumerator > 0 && out.aspectDenominator > 0
                                      ? AVRational{static_cast<int>(out.aspectNumerator),
                                                   static_cast<int>(out.aspectDenominator)}
                                      : AVRational{1, 1};
        AVRational frameRate{static_cast<int>(fps.numerator()),
                             static_cast<int>(fps.denominator())};
        if (frameRate.num <= 0 || frameRate.den <= 0)
            frameRate = rate;
        enc.framerate = frameRate;
        enc.time_base = av_inv_q(frameRate);
        if (output_->Context()->oformat->flags & AVFMT_GLOBALHEADER) {
            enc.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (std::string(videoCodec_->name) != "ffv1")
            enc.thread_count = 0;
        if (std::string(videoCodec_->name) == "mpeg4" && args_.crf.empty()) {
            enc.flags |= AV_CODEC_FLAG_QSCALE;
            enc.global_quality = FF_QP2LAMBDA * 3;
        }
        if (!args_.crf.empty() && av_opt_set(enc.priv_data, "crf", args_.crf.c_str(), 0) < 0) {
            throw UsageError{std::string("encoder '") + videoCodec_->name + "' takes no -crf " +
                             args_.crf};
        }
        int rc = avcodec_open2(&enc, videoCodec_, nullptr);
        if (rc < 0) {
            throw UsageError{std::string("cannot open the encoder ") + videoCodec_->name + " for " +
                             av_get_pix_fmt_name(enc.pix_fmt) + " " + std::to_string(enc.width) +
                             "x" + std::to_string(enc.height) + ": " + AvError(rc)};
        }
        videoStream_ = avformat_new_stream(output_->Context(), nullptr);
        if (!videoStream_)
            throw std::bad_alloc();
        rc = avcodec_parameters_from_context(videoStream_->codecpar, &enc);
        if (rc < 0)
            throw UsageError{"cannot configure the video stream: " + AvError(rc)};
        videoStream_->time_base = enc.time_base;
        videoStream_->avg_frame_rate = frameRate;
        videoStream_->sample_aspect_ratio = enc.sample_aspect_ratio;

        OpenAudio();
        output_->Open();
        // Audio read before the first picture: copied now, or decoded.
        for (auto& packet : heldAudio_) {
            if (copyStream_) {
                WriteAudioPacket(packet.get());
            } else if (audioEncoder_) {
                input_->SendAudioPacket(packet.get());
            }
        }
        heldAudio_.clear();
    }

    void OpenAudio() {
        if (!input_->HasAudio() || kind_.audioCodec.empty())
            return;
        AVFormatContext* oc = output_->Context();
        AVCodecParameters const* par =
            input_->CanCopyAudio() ? input_->AudioStream()->codecpar : nullptr;
        if (par && chains_.audio.empty() &&
            avformat_query_codec(oc->oformat, par->codec_id, FF_COMPLIANCE_NORMAL) == 1) {
            copyStream_ = avformat_new_stream(oc, nullptr);
            if (!copyStream_)
                throw std::bad_alloc();
            int const rc = avcodec_parameters_copy(copyStream_->codecpar, par);
            if (rc < 0)
                throw UsageError{"cannot copy the audio: " + AvError(rc)};
            copyStream_->codecpar->codec_tag = 0;
            copyStream_->time_base = input_->AudioStream()->time_base;
            return;
        }
        if (par && chains_.audio.empty() && !quiet_) {
            std::cerr << "effectsff: " << avcodec_get_name(par->codec_id) << " audio cannot be "
                      << "copied into this container; encoding " << kind_.audioCodec << "\n";
        }
        input_->DecodeAudio(args_.input);
        AudioFormat decoded = input_->DecodedAudioFormat();
        Conf::SampleInfo info;
        info.Init(SampleFormatTramidFromFFMPEG(decoded.format), decoded.rate,
                  ChannelLayoutTramidFromFFMPEG(
                      decoded.layout.order == AV_CHANNEL_ORDER_NATIVE ? decoded.layout.u.mask : 0));
        auto format = Conf::IFormatCodecAudio::Create(info);
        Guard([&] {
            for (auto& a : chains_.audio)
                a.effect->UpdateFormatCodec(format);
        });
        // The encoder takes what the chain gives; what it leaves open stays
        // as decoded.
        Conf::SampleInfo const out = format->GetSampleInfo();
        AudioFormat encoded;
        encoded.format = out.format != SampleFmt::NONE ? SampleFormatFFMPEGFromTramid(out.format)
                                                       : decoded.format;
        encoded.rate = out.rate > 0 ? out.rate : decoded.rate;
        uint64_t const mask = ChannelLayoutFFMPEGFromTramid(out.layout);
        if (mask) {
            av_channel_layout_from_mask(&encoded.layout, mask);
        } else {
            av_channel_layout_copy(&encoded.layout, &decoded.layout);
        }
        audioEncoder_ = std::make_unique<AudioEncoder>(kind_.audioCodec, encoded, *output_);
        av_channel_layout_uninit(&decoded.layout);
        av_channel_layout_uninit(&encoded.layout);
    }

    void OnAudioPacket(PacketPtr packet) {
        if (!output_->IsOpen()) {
            heldAudio_.push_back(std::move(packet));
            return;
        }
        // Read before the decoder was opened: decoded now.
        if (copyStream_) {
            WriteAudioPacket(packet.get());
        } else if (audioEncoder_) {
            input_->SendAudioPacket(packet.get());
        }
    }

    void WriteAudioPacket(AVPacket* packet) {
        if (!copyStream_)
            return;
        AVRational const in = input_->AudioStream()->time_base;
        int64_t const shift = av_rescale_q(input_->StartUs(), MICROSECONDS, in);
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts -= shift;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts -= shift;
        av_packet_rescale_ts(packet, in, copyStream_->time_base);
        packet->stream_index = copyStream_->index;
        packet->pos = -1;
        output_->Write(packet);
    }

    void OnAudioFrame(FramePtr frame) {
        if (!output_->IsOpen()) {
            heldAudioFrames_.push_back(std::move(frame));
            return;
        }
        for (auto& held : heldAudioFrames_)
            ProcessAudio(std::move(held));
        heldAudioFrames_.clear();
        ProcessAudio(std::move(frame));
    }

    void ProcessAudio(FramePtr frame) {
        if (!audioEncoder_)
            return;
        boost::intrusive_ptr<IDataAudio> data = DataAudioFF::CreateShared(frame.get());
        data->SetTime(input_->AudioTimeUs(*frame));
        data->SetDuration(av_rescale(frame->nb_samples, 1000000, frame->sample_rate));
        Guard([&] {
            RunChain(chains_.audio, 0, data,
                     [&](boost::intrusive_ptr<IDataAudio>& b) { EncodeAudio(*b); });
        });
    }

    void EncodeAudio(IDataAudio& buffer) {
        audioEncoder_->Add(buffer.GetAVFrame(), buffer.GetTime(), *output_);
    }

    void EncodeVideo(IDataVideo& data) {
        if (kind_.still && encoded_ > 0)
            return;
        AVFrame const* src = data.GetAVFrame();
        if (!videoEncoder_)
            OpenOutput(*src);
        AVCodecContext& enc = *videoEncoder_;
        FramePtr frame;
        if (src->format != enc.pix_fmt || src->width != enc.width || src->height != enc.height) {
            frame = ConvertFrame(*src, enc.pix_fmt, enc.width, enc.height);
        } else {
            frame = NewFrame();
            if (av_frame_ref(frame.get(), src) < 0)
                throw std::bad_alloc();
        }
        int64_t pts = av_rescale_q(data.GetTime(), MICROSECONDS, enc.time_base);
        // Encoders need rising time stamps.
        if (encoded_ > 0 && pts <= lastPts_)
            pts = lastPts_ + 1;
        lastPts_ = pts;
        frame->pts = pts;
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        frame->sample_aspect_ratio = enc.sample_aspect_ratio;
        SendFrame(&enc, frame.get(), videoStream_, *output_);
        ++encoded_;
        progress_->Frame(data.GetTime());
    }

    Options const& options_;
    ApplyArgs args_;
    std::unique_ptr<TransformsFile> transforms_;
    OutputKind kind_;
    Chains chains_;
    AVCodec const* videoCodec_ = nullptr;
    std::unique_ptr<Input> input_;
    std::unique_ptr<Output> output_;
    std::unique_ptr<Progress> progress_;
    boost::intrusive_ptr<Conf::IFormatCodecVideo> negotiated_;
    AVRational inputRate_{25, 1};
    CodecPtr videoEncoder_;
    AVStream* videoStream_ = nullptr;
    AVStream* copyStream_ = nullptr;
    std::unique_ptr<AudioEncoder> audioEncoder_;
    std::vector<PacketPtr> heldAudio_;
    std::vector<FramePtr> heldAudioFrames_;
    int64_t frameNumber_ = 0, frameTimeUs_ = 0, encoded_ = 0, lastPts_ = 0;
    bool interrupted_ = false;
    bool quiet_ = false;
};

}  // namespace

int RunApply(Options const& options, std::vector<std::string> const& args) {
    ApplyArgs parsed = ParseArgs(args);
    try {
        ApplyRun run(options, std::move(parsed));
        return run.Run();
    } catch (FrameError const& e) {
        std::fprintf(stderr, "effectsff: frame %lld at %.3f s: %s\n",
                     static_cast<long long>(e.frame), static_cast<double>(e.timeUs) / 1e6,
                     e.message.c_str());
        return EXIT_FRAME_FAILED;
    }
}

}  // namespace effectsff
