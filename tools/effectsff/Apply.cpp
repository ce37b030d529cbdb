// effectsff apply: decode a file, run every frame through a chain of effects
// created through the factory, encode the result. This is the encoding
// thread's loop; the stages before it, chains, output, encoders and progress
// live in their own files.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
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
#include "Orientation.h"
#include "Output.h"
#include "Pipeline.h"
#include "Progress.h"
#include "Proc/Data/DataVideoFF.h"
#include "Proc/Threads/EffectThreads.h"
#include "Stabilize.h"
#include "StreamMap.h"
#include "Tool.h"

namespace effectsff {

using namespace Tramid;
using namespace Tramid::Proc;

namespace {

// Bytes of pictures and audio waiting for the encoder: one 1080p 4:2:0
// picture (a larger one waits alone). Every picture waiting anywhere holds a
// buffer of the pool it came from, and pools keep what they once held.
constexpr std::size_t PIPELINE_BYTES = 1920 * 1080 * 3 / 2;

// One stream of the output, in the order mapped, and what feeds it.
struct OutStream {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    int input = -1;              // the input stream
    AVStream* stream = nullptr;  // in the output, once made
    bool copies = false;         // packets written as they are
    bool storesAgain = false;    // trimmed lossless audio, encoded again in its own codec
    // Audio decoded, run through a chain of its own and encoded.
    std::vector<AudioEffect> chain;
    std::unique_ptr<AudioEncoder> audio;
    // Subtitles converted into this codec (none: copied).
    AVCodecID convertTo = AV_CODEC_ID_NONE;
    std::unique_ptr<SubtitleEncoder> subtitle;
};

std::string StreamName(int index) {
    return "0:" + std::to_string(index);
}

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
        if (OverwritesInput(args_.input, outputPath_, kind_, args_.inputFormat)) {
            throw UsageError{"the output '" + args_.output + "' is the input; choose another name"};
        }
        if (OutputExists(outputPath_, kind_) && !MayOverwrite())
            return EXIT_OK;
        EffectFactory& factory = Factory(options_);
        chains_ = BuildChains(factory, args_);
        if (args_.noAudio && kind_.videoCodec.empty())
            throw UsageError{"'" + args_.output + "' holds only audio, and -an takes it away"};
        if (args_.noAudio)
            kind_.audioCodec.clear();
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

        InputOptions inputOptions;
        inputOptions.video = false;
        inputOptions.framerate = args_.framerate;
        inputOptions.format = args_.inputFormat;
        inputOptions.autorotate = !args_.noAutorotate;
        input_ = std::make_unique<Input>(args_.input, inputOptions);
        muxer_ = av_guess_format(kind_.muxer.c_str(), nullptr, nullptr);
        if (!muxer_)
            throw UsageError{"unknown output format '" + kind_.muxer + "'"};
        PlanStreams(factory);
        // An audio-only output (.wav, -vn, a map without video) reads no pictures at all.
        if (audioOnly_ &&
            (!chains_.video.empty() || args_.stabilize || !args_.videoCodec.empty())) {
            throw UsageError{kind_.videoCodec.empty()
                                 ? "'" + args_.output +
                                       "' takes no video, but video options were given"
                                 : "no video stream is written, but video options were given"};
        }
        if (!audioOnly_) {
            videoCodec_ =
                FindEncoder(args_.videoCodec.empty() ? kind_.videoCodec : args_.videoCodec);
        }

        output_ = std::make_unique<Output>(outputPath_, kind_);
        if (args_.stabilize) {
            transforms_ = std::make_unique<TransformsFile>();
            if (!AnalyseMotion(options_, args_.input, transforms_->Path(), quiet_, inputOptions,
                               VideoInput())) {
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
        if (args_.seekInput)
            input_->Seek(trimStartUs_);
        // Everything is known to be usable: what deserves a word is said now.
        HoldWarnings(false);
        int64_t duration = input_->DurationUs();
        if (trimEndUs_ >= 0)
            duration = std::min(duration > 0 ? duration : trimEndUs_, trimEndUs_);
        progress_ = std::make_unique<Progress>(
            quiet_, std::max<int64_t>(duration - trimStartUs_, 0), args_.output, args_.progress);
        progress_->CountBytes([this] { return output_ ? output_->Bytes() : -1; });
        if (audioOnly_)
            OpenStreams(nullptr);

        // The reading thread owns the decoders from now on. Decoded audio is
        // cut to the sample, each stream on its own; as ffmpeg's, a seeked
        // input's times start at -ss.
        int64_t const shift = args_.seekInput ? trimStartUs_ : 0;
        trims_.resize(input_->Streams().size());
        for (auto const& out : outs_) {
            if (out.type != AVMEDIA_TYPE_AUDIO || out.copies || trims_[out.input])
                continue;
            trims_[out.input] = std::make_unique<AudioTrim>(
                input_->Streams()[out.input].timeBase, input_->StartUs() + shift,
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
            OnEvent(std::move(std::get<Event>(*delivery)));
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
        if (!audioOnly_ && !negotiated_) {
            if (args_.startUs > 0 && input_->DurationUs() > 0 &&
                args_.startUs >= input_->DurationUs()) {
                char length[32];
                std::snprintf(length, sizeof length, "%.2f s",
                              static_cast<double>(input_->DurationUs()) / 1e6);
                throw UsageError{"-ss is past the end of '" + args_.input + "', which lasts " +
                                 length};
            }
            throw UsageError{"'" + args_.input + "' holds no video frames"};
        }
        if (videoEncoder_)
            videoEncoder_->Finish();
        if (!output_->IsOpen())
            throw UsageError{"the effects gave no frames for '" + args_.input + "'"};
        for (auto& out : outs_) {
            if (!out.audio)
                continue;
            if (!out.chain.empty()) {
                GuardFrame(frameNumber_, frameTimeUs_, [&] {
                    RunChain(out.chain, 0, boost::intrusive_ptr<IDataAudio>(),
                             [&](boost::intrusive_ptr<IDataAudio>& b) { EncodeAudio(out, *b); });
                });
            }
            out.audio->Finish();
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
        bool videoEnded = audioOnly_;
        // Audio streams past the end, by input stream.
        std::vector<bool> ended(input_->Streams().size(), false);
        std::size_t endedCount = 0;
        auto audioEnded = [&](int stream) {
            if (!ended[stream]) {
                ended[stream] = true;
                ++endedCount;
            }
        };
        for (;;) {
            if (trimEndUs_ >= 0 && videoEnded && endedCount == audioInputs_)
                return;
            // A decoded picture taken early holds one more of the decoder's
            // buffers; its threads decode ahead meanwhile all the same.
            if (!pipeline.AwaitDemand())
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
            } else if (e.kind == Event::SUBTITLE) {
                if (!SubtitleInRange(*e.packet, e.stream))
                    continue;
                onward = pipeline.SendAudio(std::move(e));
            } else if (e.kind == Event::AUDIO_FRAME) {
                AudioTrim& trim = *trims_[e.stream];
                e.frame = trim.Cut(std::move(e.frame));
                if (trim.Ended())
                    audioEnded(e.stream);
                if (!e.frame)
                    continue;
                onward = pipeline.SendAudio(std::move(e));
            } else {
                int64_t const t = input_->PacketTimeUs(*e.packet, e.stream, trimStartUs_);
                if (args_.startUs >= 0 && !args_.seekInput && t < trimStartUs_)
                    continue;
                if (trimEndUs_ >= 0 && t >= trimEndUs_) {
                    audioEnded(e.stream);
                    continue;
                }
                onward = pipeline.SendAudio(std::move(e));
            }
            if (!onward)
                return;
        }
    }

    // A subtitle event's start, from the input's start.
    int64_t SubtitleStartUs(AVPacket const& packet, int stream) const {
        return av_rescale_q(packet.pts, input_->Streams()[stream].timeBase, MICROSECONDS) -
               input_->StartUs();
    }

    // A subtitle event is kept when some of it is shown within -ss and -t /
    // -to (one with no duration: when it starts there).
    bool SubtitleInRange(AVPacket const& packet, int stream) const {
        if (packet.pts == AV_NOPTS_VALUE)
            return false;
        int64_t const start = SubtitleStartUs(packet, stream);
        int64_t const shown =
            av_rescale_q(packet.duration, input_->Streams()[stream].timeBase, MICROSECONDS);
        bool const afterStart = shown > 0 ? start + shown > trimStartUs_ : start >= trimStartUs_;
        return afterStart && (trimEndUs_ < 0 || start < trimEndUs_);
    }

    // Into the output's time, in the input stream's time base: what lies
    // before -ss or past the end is cut off the event.
    void ShiftSubtitle(AVPacket& packet, int stream) const {
        AVRational const tb = input_->Streams()[stream].timeBase;
        int64_t const start = SubtitleStartUs(packet, stream);
        int64_t const end = start + av_rescale_q(packet.duration, tb, MICROSECONDS);
        int64_t const from = std::max(start, trimStartUs_);
        if (packet.duration > 0) {
            int64_t const to = trimEndUs_ >= 0 ? std::min(end, trimEndUs_) : end;
            packet.duration = std::max<int64_t>(av_rescale_q(to - from, MICROSECONDS, tb), 1);
        }
        packet.pts = packet.dts = av_rescale_q(from - trimStartUs_, MICROSECONDS, tb);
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
        OpenStreams(&setup);
    }

    // Every stream in the order mapped, then the header; what came before
    // (audio and subtitles read before the first picture) follows.
    void OpenStreams(VideoEncoderSetup const* video) {
        for (auto& out : outs_) {
            if (out.type == AVMEDIA_TYPE_VIDEO) {
                videoEncoder_ = std::make_unique<VideoEncoder>(videoCodec_, *video, *output_);
                out.stream = videoEncoder_->Stream();
            } else if (out.type == AVMEDIA_TYPE_AUDIO) {
                OpenAudio(out);
            } else {
                OpenSubtitle(out);
            }
        }
        CarryMetadata();
        output_->Open();
        std::vector<Event> held;
        held.swap(held_);
        for (auto& e : held)
            OnEvent(std::move(e));
    }

    // Which input streams go where: -map's, or the best video, every audio
    // stream and every subtitle stream; then what the container can take.
    // Everything that makes the run unusable is said here, before any
    // output exists.
    void PlanStreams(EffectFactory& factory) {
        auto const& streams = input_->Streams();
        bool const mapped = !args_.maps.empty();
        std::vector<int> chosen;
        if (mapped) {
            std::vector<StreamKind> kinds;
            for (int i = 0; i < static_cast<int>(streams.size()); ++i) {
                AVStream const* st = input_->Stream(i);
                kinds.push_back(StreamKind{streams[i].type, streams[i].attachedPicture,
                                           st ? st->metadata : nullptr});
            }
            chosen = SelectStreams(args_.maps, kinds, args_.input);
        } else {
            // As ffmpeg, an input without video gives an output without
            // it, unless something was asked of the video.
            if (!kind_.videoCodec.empty() && !args_.noVideo) {
                if (input_->BestVideo() >= 0)
                    chosen.push_back(input_->BestVideo());
                else if (!chains_.video.empty() || args_.stabilize || !args_.videoCodec.empty())
                    throw UsageError{"'" + args_.input + "' has no video stream"};
            }
            for (AVMediaType type : {AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE})
                for (int i = 0; i < static_cast<int>(streams.size()); ++i)
                    if (streams[i].type == type &&
                        (type != AVMEDIA_TYPE_AUDIO || !kind_.audioCodec.empty()))
                        chosen.push_back(i);
        }
        std::vector<int> video, audio, subtitles;
        for (int i : chosen) {
            AVMediaType const type = streams[i].type;
            if (type == AVMEDIA_TYPE_VIDEO && !args_.noVideo) {
                video.push_back(i);
            } else if (type == AVMEDIA_TYPE_AUDIO && !args_.noAudio) {
                audio.push_back(i);
            } else if (type == AVMEDIA_TYPE_SUBTITLE && !args_.noSubtitles) {
                subtitles.push_back(i);
            } else if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO &&
                       type != AVMEDIA_TYPE_SUBTITLE) {
                Warn("stream " + StreamName(i) + " (" + TypeName(type) +
                     ") is left out: apply writes video, audio and subtitle streams");
            }
        }
        auto names = [](std::vector<int> const& list) {
            std::string text;
            for (int i : list)
                text += (text.empty() ? "" : ", ") + StreamName(i);
            return text;
        };
        if (video.size() > 1) {
            throw UsageError{"the effects run on one video stream, and -map selects " +
                             std::to_string(video.size()) + " (" + names(video) +
                             "); -map 0:v:N picks one"};
        }
        if (!video.empty() && kind_.videoCodec.empty())
            throw UsageError{"'" + args_.output + "' takes no video, but -map selects " +
                             names(video)};
        if (!audio.empty() && kind_.audioCodec.empty())
            throw UsageError{"'" + args_.output + "' takes no audio, but -map selects " +
                             names(audio)};
        if (audio.size() > 1 && HoldsOneAudioStream(*muxer_)) {
            if (mapped) {
                throw UsageError{
                    "'" + args_.output + "' holds one audio stream, and -map selects " +
                    std::to_string(audio.size()) + " (" + names(audio) + "); -map 0:a:N picks one"};
            }
            // As ffmpeg chooses when a container takes one.
            int const best =
                av_find_best_stream(const_cast<AVFormatContext*>(input_->Format()),
                                    AVMEDIA_TYPE_AUDIO, -1, input_->BestVideo(), nullptr, 0);
            int const kept = best >= 0 ? best : audio.front();
            std::vector<int> left;
            for (int i : audio)
                if (i != kept)
                    left.push_back(i);
            Warn("'" + args_.output + "' holds one audio stream: " + StreamName(kept) + " kept, " +
                 names(left) + " left out (-map 0:a:N picks another)");
            audio = {kept};
        }
        if (video.empty() && audio.empty()) {
            if (!mapped && kind_.videoCodec.empty() && !kind_.audioCodec.empty())
                throw UsageError{"'" + args_.input + "' has no audio stream"};
            throw UsageError{"no video or audio stream to write into '" + args_.output +
                             "' (-map, -an, -vn and -sn leave none)"};
        }
        audioOnly_ = video.empty();
        audioEffects_ = !chains_.audio.empty();

        // In the order mapped.
        std::vector<std::string> dropped;
        for (int i : chosen) {
            OutStream out;
            out.type = streams[i].type;
            out.input = i;
            AVCodecParameters const* par = streams[i].parameters.get();
            if (out.type == AVMEDIA_TYPE_VIDEO) {
                if (std::find(video.begin(), video.end(), i) == video.end())
                    continue;
                input_->ReadVideo(i);
            } else if (out.type == AVMEDIA_TYPE_AUDIO) {
                if (std::find(audio.begin(), audio.end(), i) == audio.end())
                    continue;
                // -c:a ENCODER encodes, as ffmpeg's does.
                // Writes a header into memory: once per stream.
                bool const holds = par && HoldsAsItIs(*muxer_, *par);
                out.storesAgain = StoresAgain(par, holds);
                out.copies = par && !audioEffects_ &&
                             (args_.audioCodec.empty() || args_.audioCodec == "copy") && holds &&
                             !out.storesAgain;
                if (args_.audioCodec == "copy" && par && !out.copies) {
                    throw UsageError{std::string("-c:a copy: ") + avcodec_get_name(par->codec_id) +
                                     " audio cannot go into " + kind_.muxer + " as it is"};
                }
                input_->Keep(i, !out.copies);
            } else if (out.type == AVMEDIA_TYPE_SUBTITLE) {
                if (std::find(subtitles.begin(), subtitles.end(), i) == subtitles.end())
                    continue;
                AVCodecID const codec = par->codec_id;
                out.copies = HoldsAsItIs(*muxer_, codec);
                if (!out.copies && IsTextSubtitle(codec) && avcodec_find_decoder(codec))
                    out.convertTo = TextSubtitleCodec(*muxer_);
                if (!out.copies && out.convertTo == AV_CODEC_ID_NONE) {
                    dropped.push_back(StreamName(i) + " " + avcodec_get_name(codec));
                    continue;
                }
                input_->Keep(i, false);
            } else {
                continue;
            }
            outs_.push_back(std::move(out));
        }
        // Said once, whatever the number: a timing run (null) has no use for them.
        if (!dropped.empty() && !kind_.discard) {
            std::string list;
            for (auto const& d : dropped)
                list += (list.empty() ? "" : ", ") + d;
            Warn("subtitles left out (" + list + "): '" + args_.output +
                 "' cannot hold them (-sn leaves them out without a word)");
        }
        // Each audio stream runs effects of its own.
        bool first = true;
        std::vector<int> audioInputs;
        for (auto& out : outs_) {
            if (out.type != AVMEDIA_TYPE_AUDIO)
                continue;
            if (std::find(audioInputs.begin(), audioInputs.end(), out.input) == audioInputs.end())
                audioInputs.push_back(out.input);
            if (first) {
                first = false;
                continue;
            }
            out.chain = CopyChain(factory, chains_.audio);
        }
        for (auto& out : outs_) {
            if (out.type == AVMEDIA_TYPE_AUDIO) {
                out.chain = std::move(chains_.audio);
                break;
            }
        }
        audioInputs_ = audioInputs.size();
    }

    // Trimmed audio is cut to the sample only once decoded. A lossless codec
    // (PCM, FLAC) is then encoded again as it was, which loses nothing; a
    // lossy one is copied, cut where its packets are, unless -c:a names an
    // encoder.
    // `holds`: whether the container takes the stream as it is.
    bool StoresAgain(AVCodecParameters const* par, bool holds) const {
        AVCodecDescriptor const* d = par ? avcodec_descriptor_get(par->codec_id) : nullptr;
        return (args_.startUs >= 0 || trimEndUs_ >= 0) && !audioEffects_ &&
               args_.audioCodec.empty() && d && (d->props & AV_CODEC_PROP_LOSSLESS) &&
               avcodec_find_encoder(par->codec_id) && holds;
    }

    void OpenSubtitle(OutStream& out) {
        InputStream const& in = input_->Streams()[out.input];
        if (out.copies) {
            out.stream = output_->AddCopiedStream(*in.parameters, in.timeBase);
            return;
        }
        // The picture the text is laid out on, where the codec keeps it.
        int width = 0, height = 0;
        if (AVStream const* video = input_->Stream(input_->BestVideo())) {
            width = video->codecpar->width;
            height = video->codecpar->height;
        }
        out.subtitle = std::make_unique<SubtitleEncoder>(*in.parameters, in.timeBase, out.convertTo,
                                                         width, height, *output_);
        out.stream = out.subtitle->Stream();
    }

    void OpenAudio(OutStream& out) {
        InputStream const& in = input_->Streams()[out.input];
        AVCodecParameters const* par = in.parameters.get();
        if (out.copies) {
            out.stream = output_->AddCopiedStream(*par, in.timeBase);
            return;
        }
        if (par && !audioEffects_ && args_.audioCodec.empty() && !out.storesAgain) {
            Warn(std::string(avcodec_get_name(par->codec_id)) +
                 " audio cannot be copied into this container; encoding " + kind_.audioCodec);
        }
        AudioFormat decoded = input_->DecodedAudioFormat(out.input);
        Conf::SampleInfo info;
        info.Init(SampleFormatTramidFromFFMPEG(decoded.format), decoded.rate,
                  ChannelLayoutTramidFromFFMPEG(
                      decoded.layout.order == AV_CHANNEL_ORDER_NATIVE ? decoded.layout.u.mask : 0));
        auto format = Conf::IFormatCodecAudio::Create(info);
        GuardFrame(frameNumber_, frameTimeUs_, [&] {
            for (auto& a : out.chain)
                a.effect->UpdateFormatCodec(format);
        });
        // The encoder takes what the chain gives; what it leaves open stays
        // as decoded.
        Conf::SampleInfo const given = format->GetSampleInfo();
        AudioFormat encoded;
        encoded.format = given.format != SampleFmt::NONE
                             ? SampleFormatFFMPEGFromTramid(given.format)
                             : decoded.format;
        encoded.rate = given.rate > 0 ? given.rate : decoded.rate;
        uint64_t const mask = ChannelLayoutFFMPEGFromTramid(given.layout);
        if (mask) {
            av_channel_layout_from_mask(&encoded.layout, mask);
        } else {
            av_channel_layout_copy(&encoded.layout, &decoded.layout);
        }
        // A PCM container stores what the chain gives as it is; decoded
        // audio no effect touched is stored as ffmpeg would.
        std::string const codec = out.storesAgain ? avcodec_find_encoder(par->codec_id)->name
                                  : kind_.muxer == "wav" && audioEffects_
                                      ? PcmEncoderFor(encoded.format)
                                      : kind_.audioCodec;
        out.audio = std::make_unique<AudioEncoder>(codec, encoded, *output_, args_.audioOptions);
        out.stream = out.audio->Stream();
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
        for (auto const& o : outs_) {
            AVStream const* from = input_->Stream(o.input);
            if (!from || !o.stream)
                continue;
            av_dict_copy(&o.stream->metadata, from->metadata, 0);
            av_dict_set(&o.stream->metadata, "encoder", nullptr, 0);
            // Which track plays first, forced subtitles...; a picture made
            // from the video is no cover.
            o.stream->disposition = from->disposition & ~AV_DISPOSITION_ATTACHED_PIC;
        }
        CarryOrientation();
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

    // With -noautorotate the pictures stay as stored, and the output's
    // display matrix shows them as the chain would show on the upright
    // picture: the chain's flips and quarter turns as the viewer sees them.
    void CarryOrientation() {
        std::optional<DisplayMatrix> const& input = input_->PicturesMatrix();
        if (!args_.noAutorotate || !input)
            return;
        DisplayMatrix const matrix = ComposeDisplayMatrix(*input, TurnsOf(chains_.video));
        if (!videoEncoder_)
            return;
        auto* data = reinterpret_cast<int32_t*>(av_stream_new_side_data(
            videoEncoder_->Stream(), AV_PKT_DATA_DISPLAYMATRIX, sizeof matrix));
        if (!data)
            throw std::bad_alloc();
        std::memcpy(data, matrix.data(), sizeof matrix);
        // Only the QuickTime family of muxers writes the matrix.
        static char const* const KEEPERS[] = {"mov", "mp4", "ipod", "ismv",
                                              "3gp", "3g2", "psp",  "f4v"};
        bool const kept = std::any_of(std::begin(KEEPERS), std::end(KEEPERS),
                                      [&](char const* m) { return kind_.muxer == m; });
        if (!kept && UprightOf(matrix).filter != "") {
            Warn("-noautorotate: " + kind_.muxer +
                 " keeps no display matrix, so players will show the pictures as stored");
        }
    }

    // Audio and subtitles as the reading thread passes them on; held until
    // the header is written (at the first picture).
    void OnEvent(Event e) {
        if (!output_->IsOpen()) {
            held_.push_back(std::move(e));
            return;
        }
        for (auto& out : outs_) {
            if (out.input != e.stream || out.type == AVMEDIA_TYPE_VIDEO)
                continue;
            if (e.kind == Event::AUDIO_FRAME) {
                ProcessAudio(out, *e.frame);
                continue;
            }
            // Each output stream writes a reference of its own.
            PacketPtr packet = NewPacket();
            if (av_packet_ref(packet.get(), e.packet.get()) < 0)
                throw std::bad_alloc();
            if (e.kind == Event::SUBTITLE) {
                ShiftSubtitle(*packet, e.stream);
                if (out.subtitle) {
                    out.subtitle->Add(*packet);
                } else {
                    WriteCopied(*packet, out);
                }
            } else if (out.copies) {
                AVRational const tb = input_->Streams()[e.stream].timeBase;
                int64_t const shift =
                    av_rescale_q(input_->StartUs() + trimStartUs_, MICROSECONDS, tb);
                if (packet->pts != AV_NOPTS_VALUE)
                    packet->pts -= shift;
                if (packet->dts != AV_NOPTS_VALUE)
                    packet->dts -= shift;
                if (audioOnly_ && &out == FirstAudio())
                    progress_->Frame(input_->PacketTimeUs(*packet, e.stream, 0) +
                                     input_->StartUs());
                WriteCopied(*packet, out);
            }
        }
    }

    // A packet whose times are the output's, in its input stream's time base.
    void WriteCopied(AVPacket& packet, OutStream const& out) {
        av_packet_rescale_ts(&packet, input_->Streams()[out.input].timeBase, out.stream->time_base);
        packet.stream_index = out.stream->index;
        packet.pos = -1;
        output_->Write(&packet);
    }

    void ProcessAudio(OutStream& out, AVFrame const& frame) {
        if (!out.audio)
            return;
        boost::intrusive_ptr<IDataAudio> data = DataAudioFF::CreateShared(&frame);
        // Cut frames count their time in samples from the output's start.
        data->SetTime(av_rescale_q(frame.pts, frame.time_base, MICROSECONDS));
        data->SetDuration(av_rescale(frame.nb_samples, 1000000, frame.sample_rate));
        GuardFrame(frameNumber_, frameTimeUs_, [&] {
            RunChain(out.chain, 0, data,
                     [&](boost::intrusive_ptr<IDataAudio>& b) { EncodeAudio(out, *b); });
        });
    }

    void EncodeAudio(OutStream& out, IDataAudio& buffer) {
        out.audio->Add(buffer.GetAVFrame(), buffer.GetTime());
        // The first audio stream stands for the run's progress.
        if (audioOnly_ && &out == FirstAudio())
            progress_->Frame(buffer.GetTime());
    }

    int VideoInput() const {
        for (auto const& out : outs_)
            if (out.type == AVMEDIA_TYPE_VIDEO)
                return out.input;
        return -1;
    }

    OutStream const* FirstAudio() const {
        for (auto const& out : outs_)
            if (out.type == AVMEDIA_TYPE_AUDIO)
                return &out;
        return nullptr;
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
    AVOutputFormat const* muxer_ = nullptr;
    std::vector<OutStream> outs_;
    std::size_t audioInputs_ = 0;  // input audio streams written
    bool audioEffects_ = false;
    std::vector<Event> held_;
    std::vector<std::unique_ptr<AudioTrim>> trims_;  // by input stream, for decoded audio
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
