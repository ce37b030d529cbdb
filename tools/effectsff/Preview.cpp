/*
 * Turns one moment of an input into a PNG, with a chain of effects applied, and redoes as little
 * as it can between calls. FrameSource::At finds the frame showing at a time, decoding on from the
 * frame it kept or seeking, and gives it a serial number. PreviewChain::Render compares that
 * serial, the source's format and the requested steps with what it holds, remakes effects from the
 * first difference on, runs those that have no picture yet and encodes the last picture. Failures
 * inside the chain are turned into PreviewError by ErrorOf. Nothing here locks, so calls on one
 * object must not overlap.
 */
#include "Preview.h"

#include <algorithm>
#include <cctype>

#include "Chain.h"
#include "Core/Interfaces/Exception.h"
#include "EffectCatalog.h"
#include "Encode.h"
#include "Pipeline.h"
#include "Proc/Data/DataVideoFF.h"
#include "Proc/Formats/PixFmt.h"

namespace effectsff {

using namespace Tramid;
using namespace Tramid::Proc;
using VideoRef = boost::intrusive_ptr<IDataVideo>;

namespace {

// Decoding on from the kept frame rather than seeking, where the file's
// index cannot say where key frames are: up to this far ahead.
constexpr int64_t DECODE_ON_US = 1000000;

// The message `apply` prints for a failure, and the key it names.
PreviewError ErrorOf(std::exception_ptr failure, int effect) {
    PreviewError error;
    error.effect = effect;
    // Rethrowing is how the type behind the pointer is reached. FrameError does not derive from
    // std::exception, so it needs its own clause. There is no catch-all: a type not listed here
    // leaves this function as it came.
    try {
        std::rethrow_exception(failure);
    } catch (UsageError const& e) {
        error.message = e.message;
    } catch (FrameError const& e) {
        error.message = e.message;
    } catch (std::exception const& e) {
        error.message = DescriptionOf(e);
        if (auto const* key = boost::get_error_info<Core::TagPropertyName>(e))
            error.key = *key;
    }
    return error;
}

// Cuts at the first '=': "a=b=c" gives "a". Without one, find returns npos and the whole word
// counts as the key.
std::string KeyOf(std::string const& classId, std::string const& keyValue) {
    return SettingsKey(classId, keyValue.substr(0, keyValue.find('=')));
}

// Settings that name files: `serve` opens no file but its inputs.
bool NamesFile(std::string const& key) {
    // Only the end of the key counts, in either case: "LutPath" matches, "PathMode" does not.
    // "filename" is tested separately because it does not end in "file".
    std::string lower = key;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto const endsWith = [&](std::string const& tail) {
        return lower.size() >= tail.size() &&
               lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith("path") || endsWith("file") || endsWith("filename");
}

// The limit is on the area, not on either side: 7680x4320 and 4320x7680 both make 33177600 pixels
// and pass. The 64-bit parameters keep the product of two int sizes from overflowing.
void CheckSize(int64_t width, int64_t height, std::string const& name) {
    if (width * height > MAX_PREVIEW_PIXELS) {
        throw UsageError{name + " makes " + std::to_string(width) + "x" + std::to_string(height) +
                         " pictures; previews stop at " + std::to_string(MAX_PREVIEW_PIXELS) +
                         " pixels"};
    }
}

// A new host record sharing `frame`'s pixels: an effect writing into it
// copies them first, so that kept frames and pictures stay as they are.
VideoRef Share(AVFrame const& frame, int64_t timeUs, int64_t durationUs) {
    VideoRef data = DataVideoFF::CreateShared(&frame);
    data->SetTime(timeUs);
    data->SetDuration(durationUs);
    return data;
}

}  // namespace

std::string PreviewPng(AVFrame const& picture, AVRational aspect, int maxWidth) {
    AVPixelFormat const format = PngFormatFor(static_cast<AVPixelFormat>(picture.format));
    if (maxWidth <= 0 || picture.width <= maxWidth)
        return EncodePngAs(picture, format, aspect);
    // Only for the page's view: fewer pixels to convert and compress.
    int const height =
        std::max(1, static_cast<int>(int64_t(picture.height) * maxWidth / picture.width));
    // Both sides shrink by the same ratio, so the pixel aspect still holds: 1920x1080 at a
    // maxWidth of 640 gives 1080 * 640 / 1920 = 360 lines. A 4000x2 strip would come to 0 lines,
    // which the lower bound raises to 1.
    FramePtr narrow = ConvertFrame(picture, format, maxWidth, height);
    return EncodePngAs(*narrow, format, aspect);
}

FrameSource::FrameSource(std::string path)
    : path_(std::move(path)), input_(std::make_unique<Input>(path_)) {
    // Decoding a frame at once also checks the input: At throws a UsageError when there is no
    // video. The reference points into the kept frame, so it must not be used after another call
    // of At.
    AVFrame const& first = *At(0).frame;
    width_ = first.width;
    height_ = first.height;
    durationUs_ = input_->DurationUs();
    rate_ = input_->FrameRate();
}

bool FrameSource::Shows(int64_t timeUs) const {
    if (!kept_.frame)
        return false;
    if (timeUs < kept_.timeUs)
        return false;
    // A frame's time span excludes its end: one at 40000 lasting 40000 shows up to 79999, and
    // 80000 belongs to the next. The last frame has no next one and shows for any later time.
    return atEnd_ || timeUs < kept_.timeUs + kept_.durationUs;
}

bool FrameSource::DecodesOnTo(int64_t timeUs) const {
    if (!kept_.frame || atEnd_ || timeUs < kept_.timeUs)
        return false;
    // A key frame no later than the kept frame means that a seek would only decode again what is
    // already behind. With 3.0 s kept and 4.5 s wanted, a key frame at 2.0 s means decoding on,
    // one at 4.0 s means seeking.
    if (std::optional<int64_t> const key = input_->KeyFrameAtOrBeforeUs(timeUs))
        return *key <= kept_.timeUs;
    return timeUs - kept_.timeUs <= DECODE_ON_US;
}

FrameSource::Frame const& FrameSource::At(int64_t timeUs) {
    timeUs = std::max<int64_t>(timeUs, 0);
    if (Shows(timeUs))
        return kept_;
    if (!DecodesOnTo(timeUs)) {
        input_->SeekVideo(timeUs);
        // After a seek the old frame no longer precedes what the decoder gives, so it must not be
        // returned as the frame before a gap.
        kept_ = Frame{};
    }
    // Left set after seeking back from the end, this would make Shows accept the first decoded
    // frame for any later time.
    atEnd_ = false;
    for (;;) {
        Event e = input_->Next();
        if (e.kind == Event::END) {
            if (!kept_.frame)
                throw UsageError{"'" + path_ + "' holds no video frames"};
            atEnd_ = true;
            return kept_;
        }
        if (e.kind != Event::VIDEO)
            continue;
        ++decoded_;
        Frame next;
        next.frame = input_->PrepareVideoFrame(std::move(e.frame));
        next.timeUs = input_->VideoTimeUs(*next.frame);
        next.durationUs = input_->VideoDurationUs(*next.frame);
        // Serials start at 1, so none equals the -1 a new PreviewChain holds. Each source counts
        // its own, so two inputs can reach the same number; the input in PreviewChain::Key tells
        // them apart.
        next.serial = ++serials_;
        input_->NoteVideo(next.timeUs, next.durationUs);
        // Past the time wanted: a gap or a time before the first frame;
        // the frame before holds when there is one.
        if (next.timeUs > timeUs && kept_.frame && kept_.timeUs <= timeUs)
            return kept_;
        kept_ = std::move(next);
        if (Shows(timeUs) || kept_.timeUs > timeUs)
            return kept_;
    }
}

// Ratios are compared by value, so 1/1 and 2/2 count as the same and do not cause the effects to
// be made again.
bool PreviewChain::Key::operator==(Key const& o) const {
    return input == o.input && width == o.width && height == o.height && format == o.format &&
           av_cmp_q(aspect, o.aspect) == 0 && av_cmp_q(rate, o.rate) == 0;
}

std::vector<VideoEffect> PreviewChain::Create(std::vector<StepRequest> const& steps) const {
    std::vector<VideoEffect> chain;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        int const index = static_cast<int>(i);
        StepRequest const& step = steps[i];
        EffectRequest request;
        try {
            request = ResolveEffect(factory_, step.name);
        } catch (...) {
            throw ErrorOf(std::current_exception(), index);
        }
        // Each value alone first, so that a refusal names its control.
        for (auto const& kv : step.keyValues) {
            std::string const key = KeyOf(request.classId, kv);
            try {
                // A fresh property for each value, thrown away afterwards: the effect itself is
                // configured below from all the values together.
                Core::Property scratch(request.classId);
                ApplyKeyValue(request.classId, kv, scratch);
            } catch (...) {
                PreviewError error = ErrorOf(std::current_exception(), index);
                error.key = key;
                throw error;
            }
            // Checked before the effect is created, so no effect is ever configured with such a
            // key.
            if (NamesFile(key)) {
                throw PreviewError{"'" + key + "' names a file; serve opens none but its inputs",
                                   index, key};
            }
        }
        try {
            CheckRequiredKeys(request, step.keyValues);
            chain.push_back(CreateVideoEffect(factory_, request, step.keyValues));
        } catch (...) {
            throw ErrorOf(std::current_exception(), index);
        }
    }
    return chain;
}

std::string PreviewChain::Render(std::vector<StepRequest> const& steps,
                                 FrameSource::Frame const& frame, int input, AVRational rate,
                                 int maxWidth) {
    AVFrame const& source = *frame.frame;
    Key const key{input, source.width, source.height, source.format, source.sample_aspect_ratio,
                  rate};
    // Effects are negotiated for one source format, so any change in it invalidates the whole
    // chain.
    if (!(key == key_)) {
        steps_.clear();
        key_ = key;
    }
    // A new frame of the same format costs only the pictures; the effects stay configured.
    if (frame.serial != serial_) {
        for (auto& s : steps_)
            s.picture.reset();
        serial_ = frame.serial;
    }
    // Kept: the leading effects asked for again. Every one after the first
    // change is made anew, since what it is given may differ.
    std::size_t same = 0;
    // With A, B, C kept and A, X, C asked for, this stops at 1: A stays, while X and C are made. A
    // spent effect ends the run even when its request is unchanged.
    while (same < steps.size() && same < steps_.size() && !steps_[same].spent &&
           steps_[same].request == steps[same])
        ++same;
    // Also entered when steps were only removed from the end: nothing is made then, and the resize
    // drops the surplus.
    if (same < steps_.size() || same < steps.size()) {
        std::vector<StepRequest> const fresh(steps.begin() + static_cast<long>(same), steps.end());
        std::vector<VideoEffect> made;
        try {
            made = Create(fresh);
        } catch (PreviewError& error) {
            // Create counts from the start of the part it was given; with two effects kept, its
            // index 0 is effect 2 of the chain. The kept steps are still whole here, as they are
            // cut only after Create succeeds.
            error.effect += static_cast<int>(same);
            throw;
        }
        steps_.resize(same);
        VideoFormatPtr format =
            same ? CopyFormat(*steps_[same - 1].format) : FormatOfFrame(source, rate);
        for (std::size_t i = 0; i < made.size(); ++i) {
            int const index = static_cast<int>(same + i);
            try {
                GuardFrame(0, frame.timeUs, [&] { NegotiateEffect(made[i], format); });
                Conf::FrameInfo const info = format->GetFrameInfo();
                CheckSize(info.width, info.height, made[i].request.displayName);
            } catch (...) {
                throw ErrorOf(std::current_exception(), index);
            }
            Step step;
            step.request = fresh[i];
            step.effect = std::move(made[i]);
            // A copy, because the same format object goes on to the next effect's negotiation.
            step.format = CopyFormat(*format);
            steps_.push_back(std::move(step));
        }
    }

    VideoRef current = Share(source, frame.timeUs, frame.durationUs);
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        Step& step = steps_[i];
        if (step.picture) {
            current = step.picture;
            continue;
        }
        VideoRef out;
        try {
            AVFrame const& in = *current->GetAVFrame();
            VideoRef given = Share(in, current->GetTime(), current->GetDuration());
            // A preview needs one picture, so the first one given is kept and the rest are
            // ignored.
            auto const take = [&](VideoRef& picture) {
                if (!out)
                    out = picture;
            };
            GuardFrame(0, frame.timeUs, [&] {
                RunChainStep(*step.effect.effect, step.effect.request.holdsPictures, given, take);
                if (!out) {
                    // It holds the frame back: drained, it gives it, and is
                    // made anew next time.
                    RunChainStep(*step.effect.effect, false, VideoRef(), take);
                    // The next Render treats this step as changed and remakes it together with all
                    // that follow it.
                    step.spent = true;
                }
            });
            if (!out)
                throw UsageError{step.effect.request.displayName +
                                 " gave no picture for this frame"};
            AVFrame const& made = *out->GetAVFrame();
            // Checked again on the actual picture, whose size may differ from the negotiated one.
            CheckSize(made.width, made.height, step.effect.request.displayName);
        } catch (...) {
            // The steps before the failing one keep their pictures, so another try on the same
            // frame resumes from there.
            PreviewError error = ErrorOf(std::current_exception(), static_cast<int>(i));
            // An effect that failed is not trusted with another frame.
            steps_.resize(i);
            throw error;
        }
        step.picture = out;
        current = out;
    }

    // The pixel aspect and format `apply` gives its encoder.
    AVFrame const& picture = *current->GetAVFrame();
    VideoFormatPtr const negotiated =
        steps_.empty() ? FormatOfFrame(source, rate) : steps_.back().format;
    Conf::FrameInfo const info = negotiated->GetFrameInfo();
    AVRational aspect{static_cast<int>(info.aspectNumerator),
                      static_cast<int>(info.aspectDenominator)};
    // The negotiated aspect describes pictures of the negotiated size and format. If 1440x1080 at
    // 4:3 was negotiated but the picture is 1920x1080 marked 1:1, the picture's own 1:1 is used.
    bool const asNegotiated =
        static_cast<int>(info.width) == picture.width &&
        static_cast<int>(info.height) == picture.height &&
        PixelFormatFFMPEGFromTramid(negotiated->GetPixelFormat()) == picture.format;
    if (!asNegotiated && picture.sample_aspect_ratio.num > 0 && picture.sample_aspect_ratio.den > 0)
        aspect = picture.sample_aspect_ratio;
    // An aspect that is still unknown, such as 0/1, becomes square pixels.
    if (aspect.num <= 0 || aspect.den <= 0)
        aspect = AVRational{1, 1};
    try {
        return PreviewPng(picture, aspect, maxWidth);
    } catch (...) {
        // No effect is to blame for a failed encoding, hence -1. The pictures are already kept, so
        // a repeated call only encodes again, unless a step was spent.
        throw ErrorOf(std::current_exception(), -1);
    }
}

}  // namespace effectsff
