// effectsff apply: decode a file, run every frame through a chain of effects
// created through the factory, encode the result. This is the encoding
// thread's loop; the stages before it, chains, output, encoders and progress
// live in their own files.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <variant>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <glog/logging.h>

#include "AudioTrim.h"
#include "Chain.h"
#include "Conf/Interfaces/IFormatCodec.h"
#include "Core/Interfaces/Exception.h"
#include "Encode.h"
#include "Input.h"
#include "LogLines.h"
#include "Media.h"
#include "Negotiate.h"
#include "Output.h"
#include "Pipeline.h"
#include "Progress.h"
#include "Proc/Data/DataVideoFF.h"
#include "Proc/Threads/EffectThreads.h"
#include "Stabilize.h"
#include "Tool.h"

namespace effectsff {

using namespace Tramid;
using namespace Tramid::Proc;

namespace {

// Bytes of pictures each stage's queue holds: four 1080p 4:2:0 pictures,
// enough to ride out uneven frame times there; larger pictures queue fewer
// (2160p: one), so memory in flight does not grow with the picture.
constexpr std::size_t PIPELINE_BYTES = 4 * 1920 * 1080 * 3 / 2;

class ApplyRun {
public:
    ApplyRun(Options const& options, ApplyArgs args)
        : options_(options),
          args_(std::move(args)),
          outputPath_(OutputPath(args_.output)),
          kind_(KindOf(outputPath_, args_.format)) {
        // Below info, ffmpeg shows no statistics either.
        quiet_ = options_.quiet || args_.quiet || args_.logLevel < AV_LOG_INFO;
        QuietLogLines(quiet_);
        // The window on the input's timeline. After -i, the output's
        // timeline starts at -ss whichever side it is on.
        trimStartUs_ = std::max<int64_t>(args_.startUs, 0);
        if (args_.endUs >= 0) {
            trimEndUs_ =
                args_.endOnInput || !args_.seekInput ? args_.endUs : trimStartUs_ + args_.endUs;
        }
        if (args_.durationUs >= 0) {
            trimEndUs_ = args_.durationOnInput && !args_.seekInput
                             ? args_.durationUs
                             : trimStartUs_ + args_.durationUs;
        }
        if (trimEndUs_ >= 0 && trimEndUs_ <= trimStartUs_)
            throw UsageError{"-t or -to leaves nothing after -ss"};
    }

    int Run() {
        InstallInterruptHandler();
        if (OverwritesInput(args_.input, outputPath_, kind_)) {
            throw UsageError{"the output '" + args_.output + "' is the input; choose another name"};
        }
        if (OutputExists(outputPath_, kind_) && !MayOverwrite())
            return EXIT_OK;
        EffectFactory& factory = Factory(options_);
        chains_ = BuildChains(factory, args_);
        // An audio-only output (.wav, or -vn) reads no pictures at all.
        audioOnly_ = kind_.videoCodec.empty() || args_.noVideo;
        if (args_.noAudio && kind_.videoCodec.empty())
            throw UsageError{"'" + args_.output + "' holds only audio, and -an takes it away"};
        if (args_.noAudio)
            kind_.audioCodec.clear();
        if (audioOnly_ &&
            (!chains_.video.empty() || args_.stabilize || !args_.videoCodec.empty())) {
            throw UsageError{"'" + args_.output + "' takes no video, but video options were given"};
        }
        if (!audioOnly_) {
            videoCodec_ =
                FindEncoder(args_.videoCodec.empty() ? kind_.videoCodec : args_.videoCodec);
        }
        if (!args_.pixFmt.empty() && av_get_pix_fmt(args_.pixFmt.c_str()) == AV_PIX_FMT_NONE) {
            throw UsageError{"unknown pixel format '" + args_.pixFmt + "'"};
        }
        if (!chains_.audio.empty() && kind_.audioCodec.empty()) {
            throw UsageError{"'" + args_.output + "' takes no audio, but audio effects were given"};
        }
        if (!args_.audioCodec.empty() && args_.audioCodec != "copy") {
            FindEncoder(args_.audioCodec);
            kind_.audioCodec = args_.audioCodec;
        }
        if (args_.audioCodec == "copy" && !chains_.audio.empty())
            throw UsageError{"-c:a copy takes no audio effects"};

        output_ = std::make_unique<Output>(outputPath_, kind_);
        if (args_.stabilize) {
            transforms_ = std::make_unique<TransformsFile>();
            if (!AnalyseMotion(options_, args_.input, transforms_->Path(), quiet_)) {
                if (TerminatingSignal())
                    return ReportTerminated();
                std::fprintf(
                    stderr, "effectsff: interrupted during the motion analysis; nothing written\n");
                return EXIT_INTERRUPTED;
            }
            // The correction comes first: the transforms describe the input.
            chains_.video.insert(chains_.video.begin(),
                                 CreateCorrectionStep(options_, transforms_->Path()));
        }
        AddCopies(factory, chains_.video, EffectCopies());
        input_ = std::make_unique<Input>(args_.input, !chains_.audio.empty(), !audioOnly_,
                                         args_.framerate);
        if (args_.seekInput)
            input_->Seek(trimStartUs_);
        if (args_.audioCodec == "copy" && input_->AudioParameters() &&
            !HoldsAsItIs(*output_->Context()->oformat, input_->AudioParameters()->codec_id)) {
            throw UsageError{std::string("-c:a copy: ") +
                             avcodec_get_name(input_->AudioParameters()->codec_id) +
                             " audio cannot go into " + kind_.muxer + " as it is"};
        }
        // Everything is known to be usable: what deserves a word is said now.
        HoldWarnings(false);
        int64_t duration = input_->DurationUs();
        if (trimEndUs_ >= 0)
            duration = std::min(duration > 0 ? duration : trimEndUs_, trimEndUs_);
        progress_ = std::make_unique<Progress>(
            quiet_, std::max<int64_t>(duration - trimStartUs_, 0), args_.output, args_.progress);
        if (audioOnly_) {
            OpenAudio();
            CarryMetadata();
            output_->Open();
        }

        // The reading thread owns the audio decoder from now on.
        audioKept_ = input_->HasAudio() && !kind_.audioCodec.empty();
        if (DecodesAudio()) {
            input_->DecodeAudio(args_.input);
            // As ffmpeg's: a seeked input's times start at -ss.
            int64_t const shift = args_.seekInput ? trimStartUs_ : 0;
            audioTrim_ =
                std::make_unique<AudioTrim>(input_->AudioTimeBase(), input_->StartUs() + shift,
                                            args_.startUs >= 0 ? trimStartUs_ - shift : -1,
                                            trimEndUs_ >= 0 ? trimEndUs_ - trimStartUs_ : -1);
        }
        Pipeline pipeline(chains_.video, PIPELINE_BYTES);
        pipeline.Start([this](Pipeline& p) { Read(p); });
        while (std::optional<Delivery> delivery = pipeline.Next()) {
            if (Interrupted())
                interrupted_ = true;
            if (TerminatingSignal())
                break;
            if (auto* picture = std::get_if<Picture>(&*delivery)) {
                if (picture->error)
                    std::rethrow_exception(picture->error);
                OnPicture(*picture);
                // A still needs nothing past its picture, nor a run past -frames:v.
                if (StillDone() || PicturesDone())
                    break;
                continue;
            }
            Event& audio = std::get<Event>(*delivery);
            if (audio.kind == Event::AUDIO_FRAME) {
                OnAudioFrame(std::move(audio.frame));
            } else {
                OnAudioPacket(std::move(audio.packet));
            }
        }
        pipeline.Stop();
        if (Interrupted())
            interrupted_ = true;
        if (long const errors = DecodingErrors()) {
            Warn(std::to_string(errors) + " decoding error" + (errors == 1 ? "" : "s") + " in '" +
                 args_.input + "': the output may show damage (-v 1 shows FFmpeg's messages)");
        }
        // Nothing is committed: the output and the transforms go with this run.
        if (TerminatingSignal())
            return ReportTerminated();
        if (!audioOnly_ && !negotiated_)
            throw UsageError{"'" + args_.input + "' holds no video frames"};
        if (videoEncoder_)
            videoEncoder_->Finish();
        if (!output_->IsOpen())
            throw UsageError{"the effects gave no frames for '" + args_.input + "'"};
        if (audioEncoder_) {
            for (auto& held : heldAudioFrames_)
                ProcessAudio(std::move(held));
            heldAudioFrames_.clear();
            if (!chains_.audio.empty()) {
                GuardFrame(frameNumber_, frameTimeUs_, [&] {
                    RunChain(chains_.audio, 0, boost::intrusive_ptr<IDataAudio>(),
                             [&](boost::intrusive_ptr<IDataAudio>& b) { EncodeAudio(*b); });
                });
            }
            audioEncoder_->Finish();
        }
        if (TerminatingSignal())
            return ReportTerminated();
        output_->Commit();
        progress_->Done(interrupted_);
        return interrupted_ ? EXIT_INTERRUPTED : EXIT_OK;
    }

private:
    // As ffmpeg: -y overwrites, -n leaves the file (the run is skipped: a
    // batch resumes where it stopped), and otherwise a terminal is asked;
    // with no one to ask the run is refused. False: skip the run.
    bool MayOverwrite() const {
        std::string const name = "'" + args_.output + "'";
        switch (args_.overwrite) {
            case Overwrite::YES:
                return true;
            case Overwrite::NEVER:
                if (!quiet_)
                    std::fprintf(stderr, "effectsff: %s exists; left as it is (-n)\n",
                                 name.c_str());
                return false;
            case Overwrite::ASK:
                break;
        }
        // Standard input may be the media itself.
        if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO) || args_.input == "pipe:0")
            throw UsageError{name + " exists; -y overwrites it, -n leaves it"};
        std::fprintf(stderr, "effectsff: %s exists. Overwrite? [y/N] ", name.c_str());
        std::string answer;
        std::getline(std::cin, answer);
        if (answer != "y" && answer != "Y" && answer != "yes")
            throw UsageError{name + " not overwritten"};
        return true;
    }

    // The reading thread: demuxing and decoding, the input's frames made
    // ready for the chain, audio passed on as it comes.
    //
    // -ss and -t / -to: what lies outside is read and dropped. Pictures are
    // kept by their times, decoded audio is cut to the sample, and copied
    // audio goes by whole packets as ffmpeg copies it: with -ss after -i
    // from the first packet at or after it, otherwise from where reading
    // starts (the seek's landing, or the encoder's priming packets: times
    // before the start stay in step with the pictures); either way up to
    // the packet holding the end. Reading stops once every kept stream
    // is past the end.
    void Read(Pipeline& pipeline) {
        int64_t pictures = 0;
        bool videoEnded = audioOnly_, audioEnded = !audioKept_;
        for (;;) {
            if (trimEndUs_ >= 0 && videoEnded && audioEnded)
                return;
            Event e = input_->Next();
            if (e.kind == Event::END)
                return;
            bool onward = true;
            if (e.kind == Event::VIDEO) {
                int64_t const t = input_->VideoTimeUs(*e.frame);
                // For pictures that carry no time.
                input_->NoteVideo(t, input_->VideoDurationUs(*e.frame));
                if (t < trimStartUs_)
                    continue;
                if (trimEndUs_ >= 0 && t >= trimEndUs_) {
                    videoEnded = true;
                    continue;
                }
                onward = pipeline.SendPicture(PreparePicture(std::move(e.frame), pictures++));
            } else if (!audioKept_) {
                continue;
            } else if (e.kind == Event::AUDIO_FRAME) {
                e.frame = audioTrim_->Cut(std::move(e.frame));
                audioEnded = audioTrim_->Ended();
                if (!e.frame)
                    continue;
                onward = pipeline.SendAudio(std::move(e));
            } else {
                int64_t const t = PacketTimeUs(*e.packet);
                if (args_.startUs >= 0 && !args_.seekInput && t < trimStartUs_)
                    continue;
                if (trimEndUs_ >= 0 && t >= trimEndUs_) {
                    audioEnded = true;
                    continue;
                }
                onward = pipeline.SendAudio(std::move(e));
            }
            if (!onward)
                return;
        }
    }

    // A copied packet's time in microseconds from the input's start: its
    // decoding time, as ffmpeg's copies go by.
    int64_t PacketTimeUs(AVPacket const& packet) const {
        int64_t const ts = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
        if (ts == AV_NOPTS_VALUE)
            return trimStartUs_;
        return av_rescale_q(ts, input_->AudioTimeBase(), MICROSECONDS) - input_->StartUs();
    }

    Picture PreparePicture(FramePtr frame, int64_t number) {
        frame = input_->PrepareVideoFrame(std::move(frame));
        int64_t const timeUs = input_->VideoTimeUs(*frame) - trimStartUs_;
        int64_t const durationUs = input_->VideoDurationUs(*frame);
        if (!negotiated_)
            Negotiate(*frame, timeUs);

        boost::intrusive_ptr<IDataVideo> data = DataVideoFF::CreateShared(frame.get());
        data->SetTime(timeUs);
        data->SetDuration(durationUs);
        if (!args_.interlaced.empty()) {
            data->SetInterlaced(true);
            data->SetTopFieldFirst(args_.interlaced == "tff");
        }
        Picture picture;
        picture.data = std::move(data);
        picture.frame = number;
        picture.timeUs = timeUs;
        return picture;
    }

    void OnPicture(Picture const& picture) {
        // An encoder failure names the frame, as an effect's does.
        GuardFrame(picture.frame, picture.timeUs, [&] { EncodeVideo(*picture.data); });
        frameNumber_ = picture.frame + 1;
        frameTimeUs_ = picture.timeUs;
    }

    // On the reading thread, before the first picture reaches any effect.
    void Negotiate(AVFrame const& first, int64_t timeUs) {
        // Each effect in turn writes what it will give.
        AVRational const rate = input_->FrameRate();
        VideoFormatPtr format = FormatOfFrame(first, rate);
        // An effect refusing the input fails on the first frame.
        GuardFrame(0, timeUs, [&] {
            for (auto& v : chains_.video)
                NegotiateEffect(v, format);
        });
        // The double-rate deinterlacer announces twice the rate whatever
        // comes, but doubles only interlaced frames: progressive input keeps
        // its rate, so that the stream declares the pictures it holds.
        if (!first.interlaced_frame && args_.interlaced.empty())
            format->SetFps(Core::Ratio(rate.num, rate.den));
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

        VideoEncoderSetup setup;
        setup.width = out.width ? static_cast<int>(out.width) : produced.width;
        setup.height = out.height ? static_cast<int>(out.height) : produced.height;
        setup.format = wanted;
        if (out.aspectNumerator > 0 && out.aspectDenominator > 0) {
            setup.sampleAspect = AVRational{static_cast<int>(out.aspectNumerator),
                                            static_cast<int>(out.aspectDenominator)};
        }
        setup.frameRate =
            AVRational{static_cast<int>(fps.numerator()), static_cast<int>(fps.denominator())};
        if (setup.frameRate.num <= 0 || setup.frameRate.den <= 0)
            setup.frameRate = rate;
        setup.crf = args_.crf;
        setup.options = args_.videoOptions;
        videoEncoder_ = std::make_unique<VideoEncoder>(videoCodec_, setup, *output_);

        OpenAudio();
        CarryMetadata();
        output_->Open();
        // Audio read before the first picture: copied now, or decoded.
        for (auto& packet : heldAudio_)
            WriteAudioPacket(packet.get());
        heldAudio_.clear();
    }

    void OpenAudio() {
        if (!input_->HasAudio() || kind_.audioCodec.empty())
            return;
        AVFormatContext* oc = output_->Context();
        AVCodecParameters const* par = input_->AudioParameters();
        if (CopiesAudio()) {
            copyStream_ = avformat_new_stream(oc, nullptr);
            if (!copyStream_)
                throw std::bad_alloc();
            int const rc = avcodec_parameters_copy(copyStream_->codecpar, par);
            if (rc < 0)
                throw UsageError{"cannot copy the audio: " + AvError(rc)};
            copyStream_->codecpar->codec_tag = 0;
            copyStream_->time_base = input_->AudioTimeBase();
            return;
        }
        if (par && chains_.audio.empty() && args_.audioCodec.empty() && !StoresAgain()) {
            Warn(std::string(avcodec_get_name(par->codec_id)) +
                 " audio cannot be copied into this container; encoding " + kind_.audioCodec);
        }
        input_->DecodeAudio(args_.input);
        AudioFormat decoded = input_->DecodedAudioFormat();
        Conf::SampleInfo info;
        info.Init(SampleFormatTramidFromFFMPEG(decoded.format), decoded.rate,
                  ChannelLayoutTramidFromFFMPEG(
                      decoded.layout.order == AV_CHANNEL_ORDER_NATIVE ? decoded.layout.u.mask : 0));
        auto format = Conf::IFormatCodecAudio::Create(info);
        GuardFrame(frameNumber_, frameTimeUs_, [&] {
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
        // A PCM container stores what the chain gives as it is; decoded
        // audio no effect touched is stored as ffmpeg would.
        std::string const codec = StoresAgain() ? avcodec_find_encoder(par->codec_id)->name
                                  : kind_.muxer == "wav" && !chains_.audio.empty()
                                      ? PcmEncoderFor(encoded.format)
                                      : kind_.audioCodec;
        audioEncoder_ =
            std::make_unique<AudioEncoder>(codec, encoded, *output_, args_.audioOptions);
        av_channel_layout_uninit(&decoded.layout);
        av_channel_layout_uninit(&encoded.layout);
    }

    // As ffmpeg does: the container's tags, each kept stream's tags, and the
    // chapters (moved by -ss, those before it dropped) go to the output.
    void CarryMetadata() {
        AVFormatContext const* in = input_->Format();
        AVFormatContext* out = output_->Context();
        if (!in)
            return;
        av_dict_copy(&out->metadata, in->metadata, 0);
        // The muxer writes its own; the input's would name the wrong one.
        av_dict_set(&out->metadata, "encoder", nullptr, 0);
        for (unsigned i = 0; i < out->nb_streams; ++i) {
            AVStream* s = out->streams[i];
            AVStream const* from = s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                                       ? input_->VideoStream()
                                       : input_->AudioStream();
            if (from) {
                av_dict_copy(&s->metadata, from->metadata, 0);
                av_dict_set(&s->metadata, "encoder", nullptr, 0);
            }
        }
        if (out->oformat->flags & AVFMT_NOFILE || in->nb_chapters == 0)
            return;
        for (unsigned i = 0; i < in->nb_chapters; ++i) {
            AVChapter const* c = in->chapters[i];
            int64_t const shift =
                av_rescale_q(trimStartUs_ + input_->StartUs(), MICROSECONDS, c->time_base);
            if (c->end != AV_NOPTS_VALUE && c->end <= shift)
                continue;
            auto* copy = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
            if (!copy)
                throw std::bad_alloc();
            copy->id = c->id;
            copy->time_base = c->time_base;
            copy->start = std::max<int64_t>(c->start - shift, 0);
            copy->end = c->end - shift;
            av_dict_copy(&copy->metadata, c->metadata, 0);
            // Held by the output from here on (avformat_free_context frees it).
            if (av_dynarray_add_nofree(&out->chapters, reinterpret_cast<int*>(&out->nb_chapters),
                                       copy) < 0) {
                av_dict_free(&copy->metadata);
                av_free(copy);
                throw std::bad_alloc();
            }
        }
    }

    // Audio comes as packets only when it is copied (or not kept at all).
    void OnAudioPacket(PacketPtr packet) {
        if (!output_->IsOpen()) {
            heldAudio_.push_back(std::move(packet));
            return;
        }
        WriteAudioPacket(packet.get());
    }

    // Copied as it is where the container takes it and no effect changes it.
    bool CopiesAudio() const {
        AVCodecParameters const* par = input_->AudioParameters();
        // -c:a ENCODER encodes, as ffmpeg's does.
        return par && chains_.audio.empty() &&
               (args_.audioCodec.empty() || args_.audioCodec == "copy") &&
               HoldsAsItIs(*output_->Context()->oformat, par->codec_id) && !StoresAgain();
    }
    // Trimmed audio is cut to the sample only once decoded. A lossless codec
    // (PCM, FLAC) is then encoded again as it was, which loses nothing; a
    // lossy one is copied, cut where its packets are, unless -c:a names an
    // encoder.
    bool StoresAgain() const {
        AVCodecParameters const* par = input_->AudioParameters();
        AVCodecDescriptor const* d = par ? avcodec_descriptor_get(par->codec_id) : nullptr;
        return (args_.startUs >= 0 || trimEndUs_ >= 0) && chains_.audio.empty() &&
               args_.audioCodec.empty() && d && (d->props & AV_CODEC_PROP_LOSSLESS) &&
               avcodec_find_encoder(par->codec_id) &&
               HoldsAsItIs(*output_->Context()->oformat, par->codec_id);
    }
    bool DecodesAudio() const {
        return input_->HasAudio() && !kind_.audioCodec.empty() && !CopiesAudio();
    }

    void WriteAudioPacket(AVPacket* packet) {
        if (!copyStream_)
            return;
        AVRational const in = input_->AudioTimeBase();
        int64_t const shift = av_rescale_q(input_->StartUs() + trimStartUs_, MICROSECONDS, in);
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
        // Cut frames count their time in samples from the output's start.
        data->SetTime(av_rescale_q(frame->pts, frame->time_base, MICROSECONDS));
        data->SetDuration(av_rescale(frame->nb_samples, 1000000, frame->sample_rate));
        GuardFrame(frameNumber_, frameTimeUs_, [&] {
            RunChain(chains_.audio, 0, data,
                     [&](boost::intrusive_ptr<IDataAudio>& b) { EncodeAudio(*b); });
        });
    }

    void EncodeAudio(IDataAudio& buffer) {
        audioEncoder_->Add(buffer.GetAVFrame(), buffer.GetTime());
        if (audioOnly_)
            progress_->Frame(buffer.GetTime());
    }

    void EncodeVideo(IDataVideo& data) {
        if (StillDone() || PicturesDone())
            return;
        AVFrame const* src = data.GetAVFrame();
        if (!videoEncoder_)
            OpenOutput(*src);
        videoEncoder_->Encode(*src, data.GetTime());
        progress_->Frame(data.GetTime());
    }

    // A still needs nothing past its picture.
    bool StillDone() const { return kind_.still && videoEncoder_ && videoEncoder_->Encoded() > 0; }
    bool PicturesDone() const {
        return args_.maxPictures >= 0 && videoEncoder_ &&
               videoEncoder_->Encoded() >= args_.maxPictures;
    }

    Options const& options_;
    ApplyArgs args_;
    std::string outputPath_;
    std::unique_ptr<TransformsFile> transforms_;
    OutputKind kind_;
    Chains chains_;
    AVCodec const* videoCodec_ = nullptr;
    std::unique_ptr<Input> input_;
    std::unique_ptr<Output> output_;
    std::unique_ptr<Progress> progress_;
    boost::intrusive_ptr<Conf::IFormatCodecVideo> negotiated_;
    AVRational inputRate_{25, 1};
    std::unique_ptr<VideoEncoder> videoEncoder_;
    AVStream* copyStream_ = nullptr;
    std::unique_ptr<AudioEncoder> audioEncoder_;
    std::unique_ptr<AudioTrim> audioTrim_;
    bool audioKept_ = false;
    std::vector<PacketPtr> heldAudio_;
    std::vector<FramePtr> heldAudioFrames_;
    int64_t frameNumber_ = 0, frameTimeUs_ = 0;
    bool interrupted_ = false;
    bool quiet_ = false;
    bool audioOnly_ = false;
    int64_t trimStartUs_ = 0, trimEndUs_ = -1;
};

}  // namespace

int RunApply(Options const& options, ParsedOptions const& args) {
    HoldWarnings(true);
    ApplyArgs parsed = ParseApplyArgs(args);
    // Standard input, as ffmpeg names it.
    if (parsed.input == "-")
        parsed.input = "pipe:0";
    if (parsed.progress == "pipe:1" && KindOf(OutputPath(parsed.output), parsed.format).pipe)
        throw UsageError{"-progress pipe:1 and -o - cannot share standard output"};
    if (parsed.logLevel >= AV_LOG_VERBOSE) {
        FLAGS_v = std::max(FLAGS_v, 1);
        SetFFmpegLogLevel(parsed.logLevel);
    }
    SetEffectThreads(parsed.threads);
    if (parsed.quiet || options.quiet || parsed.logLevel < AV_LOG_WARNING)
        ShowWarnings(false);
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
