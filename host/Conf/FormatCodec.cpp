/*
 * Stores video and audio format descriptions as children of a property tree and rebuilds plain
 * values from them on request. Setters write one child per TAG_ key and getters look it up again
 * on each call, so an entry changed directly in the tree shows up in the next read. A missing
 * entry yields a fallback, while an entry of another type makes the typed getter throw. The video
 * pixel format is kept as a number; audio formats and layouts are kept as names translated through
 * record tables.
 */
#include "Conf/Interfaces/IFormatCodec.h"

namespace Tramid::Conf {

std::string const IPreset::KEY_TYPE_ID = "TypeId";

// The strings are the lookup keys of the tree itself. After renaming one, trees filled under the
// old key read as if the entry were missing.
std::string const IFormatCodecVideo::TAG_WIDTH = "Width";
std::string const IFormatCodecVideo::TAG_HEIGHT = "Height";
std::string const IFormatCodecVideo::TAG_ASPECT = "PixelAspect";
std::string const IFormatCodecVideo::TAG_PIXEL_FORMAT = "PixelFormat";
std::string const IFormatCodecVideo::TAG_FPS = "Fps";
std::string const IFormatCodecVideo::TAG_IMAGE_FLAG = "Image";

std::string const IFormatCodecAudio::TAG_LAYOUT = "Layout";
std::string const IFormatCodecAudio::TAG_SAMPLE_FORMAT = "SampleFormat";
std::string const IFormatCodecAudio::TAG_SAMPLE_RATE = "SampleRate";

namespace {
// The fallback covers only a missing key. A child that holds, say, a string still makes GetInt64
// throw.
long long IntOr(Core::Property const& p, std::string const& key, long long fallback) {
    auto it = p.FindChild(key);
    return it == p.end() ? fallback : it->GetInt64();
}
}  // namespace

// Gives all six video tags a starting value. Virtual calls made from a constructor resolve to this
// class's versions, so an override in a derived class has no effect on these defaults.
IFormatCodecVideo::IFormatCodecVideo() : Core::Property("FormatCodecVideo") {
    InitByPixelAspect(0, 0, 1, 1);
    SetPixelFormat(Proc::PixFmt::NONE);
    SetFps(Core::Ratio(25));
    SetChildT(TAG_IMAGE_FLAG, false);
}

boost::intrusive_ptr<IFormatCodecVideo> IFormatCodecVideo::Create() {
    // The raw pointer converts to an intrusive_ptr, which takes the reference that keeps the new
    // object alive.
    return new RefCounted<IFormatCodecVideo>();
}

boost::intrusive_ptr<IFormatCodecVideo> IFormatCodecVideo::Create(Proc::PixFmt format,
                                                                  FrameInfo const& info,
                                                                  Core::Ratio fps) {
    // The image flag has no parameter here and keeps the constructor's false.
    auto result = Create();
    result->InitByPixelAspect(info.width, info.height, info.aspectNumerator,
                              info.aspectDenominator);
    result->SetPixelFormat(format);
    result->SetFps(fps);
    return result;
}

FrameInfo IFormatCodecVideo::GetFrameInfo() const {
    FrameInfo info;
    info.width = static_cast<uint32_t>(IntOr(*this, TAG_WIDTH, 0));
    info.height = static_cast<uint32_t>(IntOr(*this, TAG_HEIGHT, 0));
    auto it = FindChild(TAG_ASPECT);
    // A tree without an aspect entry is read as square pixels, matching what InitByPixelAspect
    // stores for an unknown aspect.
    Core::Ratio const aspect = it == end() ? Core::Ratio(1) : it->GetRatio();
    info.aspectNumerator = static_cast<uint32_t>(aspect.numerator());
    info.aspectDenominator = static_cast<uint32_t>(aspect.denominator());
    return info;
}

Proc::PixFmt IFormatCodecVideo::GetPixelFormat() const {
    // The stored number is cast without checking that it names a known format; a missing entry
    // becomes the enum value -1.
    return static_cast<Proc::PixFmt>(IntOr(*this, TAG_PIXEL_FORMAT, -1));
}

void IFormatCodecVideo::SetPixelFormat(Proc::PixFmt format) {
    SetChildT(TAG_PIXEL_FORMAT, static_cast<long long>(format));
}

void IFormatCodecVideo::InitByPixelAspect(uint32_t width, uint32_t height, uint32_t num,
                                          uint32_t den) {
    // The tree's integer type is long long, which holds the full uint32_t range without loss.
    SetChildT(TAG_WIDTH, static_cast<long long>(width));
    SetChildT(TAG_HEIGHT, static_cast<long long>(height));
    // An unknown aspect (0/x or x/0) is kept as square pixels.
    Core::Ratio const aspect = (num == 0 || den == 0) ? Core::Ratio(1) : Core::Ratio(num, den);
    SetChildT(TAG_ASPECT, aspect);
}

Core::Ratio IFormatCodecVideo::GetFps() const {
    auto it = FindChild(TAG_FPS);
    // Zero marks a missing rate, unlike the constructor's 25, so check for it before dividing by
    // the result.
    return it == end() ? Core::Ratio(0) : it->GetRatio();
}

void IFormatCodecVideo::SetFps(Core::Ratio fps) {
    SetChildT(TAG_FPS, fps);
}

bool IFormatCodecVideo::IsImage() const {
    auto it = FindChild(TAG_IMAGE_FLAG);
    // The end() test must come first, since a missing flag leaves nothing to dereference; it
    // counts as not an image.
    return it != end() && it->GetBool();
}

IFormatCodecAudio::IFormatCodecAudio() : Core::Property("FormatCodecAudio") {
    SetSampleInfo(SampleInfo());
}

boost::intrusive_ptr<IFormatCodecAudio> IFormatCodecAudio::Create() {
    return new RefCounted<IFormatCodecAudio>();
}

boost::intrusive_ptr<IFormatCodecAudio> IFormatCodecAudio::Create(SampleInfo const& info) {
    auto result = Create();
    result->SetSampleInfo(info);
    return result;
}

// Starts from an unspecified SampleInfo and fills in what the tree holds. A name without a record
// gives NONE or layout 0, the same as a missing entry, so ReplaceDefaultsForm can later fill it
// from another SampleInfo.
SampleInfo IFormatCodecAudio::GetSampleInfo() const {
    SampleInfo info;
    if (auto it = FindChild(TAG_SAMPLE_FORMAT); it != end()) {
        auto const* r = Proc::SampleFmtRecord::Find(it->GetString());
        info.format = r ? r->format : Proc::SampleFmt::NONE;
    }
    info.rate = static_cast<int32_t>(IntOr(*this, TAG_SAMPLE_RATE, -1));
    if (auto it = FindChild(TAG_LAYOUT); it != end()) {
        auto const* r = Proc::LayoutRecord::Find(it->GetString());
        info.layout = r ? r->value : 0;
    }
    return info;
}

void IFormatCodecAudio::SetSampleInfo(SampleInfo const& info) {
    SetSampleFormat(info.format);
    SetChildT(TAG_SAMPLE_RATE, static_cast<long long>(info.rate));
    SetChannelLayout(info.layout);
}

void IFormatCodecAudio::SetSampleFormat(Proc::SampleFmt format) {
    auto const* r = Proc::SampleFmtRecord::Find(format);
    // A format without a record is stored as "none", so its numeric value cannot be read back.
    SetChildT(TAG_SAMPLE_FORMAT, std::string(r ? r->name : "none"));
}

void IFormatCodecAudio::SetChannelLayout(Proc::ChannelLayout layout) {
    auto const* r = Proc::LayoutRecord::Find(layout);
    // As with formats, a layout without a record keeps only the placeholder name, not its value.
    SetChildT(TAG_LAYOUT, std::string(r ? r->name : "unspecified"));
}

}  // namespace Tramid::Conf
