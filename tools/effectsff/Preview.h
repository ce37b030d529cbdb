#pragma once
// Single pictures of a chain for `serve`: the frame showing at a time of an
// input, and that frame through a chain of effects. Both keep what they
// made while it still holds: the decoded frame while only the settings
// change, each effect and its picture while it and the ones before it stay
// the same.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Input.h"
#include "Media.h"
#include "Negotiate.h"
#include "Tool.h"

namespace effectsff {

// One input, read from the key frame before a time and decoded forward.
class FrameSource {
public:
    explicit FrameSource(std::string path);

    struct Frame {
        FramePtr frame;  // ready for the host (Input::PrepareVideoFrame)
        int64_t timeUs = 0, durationUs = 0;
        int64_t serial = 0;  // differs for every frame decoded
    };
    // The frame showing at `timeUs` (the last one past the end).
    Frame const& At(int64_t timeUs);

    std::string const& Path() const { return path_; }
    // Of the first frame.
    int Width() const { return width_; }
    int Height() const { return height_; }
    int64_t DurationUs() const { return input_->DurationUs(); }
    AVRational FrameRate() const { return input_->FrameRate(); }
    // Frames decoded since the source was opened.
    int64_t Decoded() const { return decoded_; }

private:
    bool Shows(int64_t timeUs) const;
    // Whether decoding on from the kept frame reaches `timeUs` without
    // passing a key frame a seek would start from.
    bool DecodesOnTo(int64_t timeUs) const;

    std::string path_;
    std::unique_ptr<Input> input_;
    Frame kept_;
    bool atEnd_ = false;  // the kept frame is the input's last
    int width_ = 0, height_ = 0;
    int64_t durationUs_ = 0;
    AVRational rate_{25, 1};
    int64_t decoded_ = 0, serials_ = 0;
};

// One effect of a preview as the page names it: the command line's words.
struct StepRequest {
    std::string name;
    std::vector<std::string> keyValues;
    bool operator==(StepRequest const& o) const {
        return name == o.name && keyValues == o.keyValues;
    }
};

// A chain refused or failing: the message as `apply` would print it, the
// effect (index in the chain, -1 for none) and the key it names, if any.
struct PreviewError {
    std::string message;
    int effect = -1;
    std::string key;
};

// A picture as a PNG in the format `apply` writes it in, with `aspect`,
// narrowed to `maxWidth` where wider (0: never), its height in proportion.
std::string PreviewPng(AVFrame const& picture, AVRational aspect, int maxWidth);

// Largest picture a preview makes, in pixels (8K UHD).
constexpr int64_t MAX_PREVIEW_PIXELS = 7680LL * 4320;

class PreviewChain {
public:
    explicit PreviewChain(Tramid::Proc::EffectFactory& factory) : factory_(factory) {}

    // The effects created and configured as `apply` would from the same
    // words; a PreviewError otherwise. Nothing kept changes.
    std::vector<VideoEffect> Create(std::vector<StepRequest> const& steps) const;

    // The PNG `apply` writes for `frame` through `steps`, as a still;
    // narrowed to `maxWidth` where wider (0: never). `input` names the
    // source the frame comes from. Throws PreviewError.
    std::string Render(std::vector<StepRequest> const& steps, FrameSource::Frame const& frame,
                       int input, AVRational rate, int maxWidth = 0);

private:
    struct Step {
        StepRequest request;
        VideoEffect effect;
        VideoFormatPtr format;  // what the effect gives, as it negotiated
        boost::intrusive_ptr<Tramid::Proc::IDataVideo> picture;  // for serial_
        bool spent = false;                                      // drained: takes no more frames
    };
    struct Key {
        int input = -1, width = 0, height = 0, format = -1;
        AVRational aspect{0, 1}, rate{0, 1};
        bool operator==(Key const& o) const;
    };

    Tramid::Proc::EffectFactory& factory_;
    std::vector<Step> steps_;
    Key key_;              // what the kept effects were negotiated for
    int64_t serial_ = -1;  // the frame the kept pictures come from
};

}  // namespace effectsff
