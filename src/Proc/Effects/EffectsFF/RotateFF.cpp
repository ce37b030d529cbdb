#include "Proc/Effects/EffectsFF/RotateFF.h"

#include <cmath>
#include <map>
#include <utility>

#include <boost/assign/list_of.hpp>
#include <boost/format.hpp>

extern "C" {
#include <libavutil/eval.h>
}

#include "Proc/Effects/EffectsFF/PunctFacet.h"
#include "Proc/Settings/SettingsEffectTranspose.h"

namespace Tramid::Proc {

namespace {

std::string const MAIN_EFFECT_TAG = "rotate=";

double const PI = 3.141592653589793;
double const HALF_PI = 1.5707963267948966;
double const QUARTER_PI = 0.7853981633974483;
double const TWO_PI = 6.283185307179586;
double const RIGHT_ANGLE_TOLERANCE = 1e-7;

// The alpha layout a frame is rotated in when the fill is translucent; the
// graph converts back to the input's format afterwards.
std::map<PixFmt, std::string> const g_formatMap = boost::assign::map_list_of(PixFmt::RGB24, "rgba")(
    PixFmt::BGR24, "bgra")(PixFmt::ARGB, "argb")(PixFmt::RGBA, "rgba")(PixFmt::ABGR, "abgr")(
    PixFmt::BGRA, "bgra")(PixFmt::RGB0, "rgba")(PixFmt::BGR0, "bgra");

RotateFF::Point Rotated(RotateFF::Point p, double angle) {
    double const c = std::cos(angle), s = std::sin(angle);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

RotateFF::Point Swapped(RotateFF::Point p) {
    return {p.y, p.x};
}

double Radians(double degrees) {
    return degrees * PI / 180;
}

int RoundUpToEven(double value) {
    int const n = static_cast<int>(value + 0.5);
    return n + (n & 1);
}

int RoundDownToEven(double value) {
    return static_cast<int>(value + 0.5) & ~1;
}

// Bounding box of the rotated frame.
std::pair<int, int> PadSize(double w, double h, double angle) {
    RotateFF::Point const p00 = Rotated({0, 0}, angle), p0h = Rotated({0, h}, angle),
                          pw0 = Rotated({w, 0}, angle), pwh = Rotated({w, h}, angle);
    double const width = std::max(std::fabs(p0h.x - pw0.x), std::fabs(p00.x - pwh.x));
    double const height = std::max(std::fabs(p0h.y - pw0.y), std::fabs(p00.y - pwh.y));
    return {RoundUpToEven(width), RoundUpToEven(height)};
}

// The largest centred rectangle of the frame's aspect inside the rotated frame.
std::pair<int, int> CropSize(double w, double h, double angle) {
    double const hw = w * 0.5, hh = h * 0.5;
    RotateFF::Point d{hw, hh};
    RotateFF::Point const p0 = Rotated({0, hh}, angle), p1 = Rotated({hw, 0}, angle),
                          p2 = Rotated({hw, hh}, angle);
    if (std::tan(angle + QUARTER_PI) < 0)
        d = Swapped(d);
    RotateFF::Point const c1 = RotateFF::ComputePointCrop(d, p0, p2);
    RotateFF::Point const c2 = RotateFF::ComputePointCrop(d, p1, p2);
    RotateFF::Point const c = c2.x > c1.x ? c1 : c2;
    return {RoundDownToEven(2 * c.x), RoundDownToEven(2 * c.y)};
}

}  // namespace

RotateFF::RotateFF(boost::intrusive_ptr<IEffectFactory const> const& factory_)
    : EffectVideoFF<IEffectRotate>(MAIN_EFFECT_TAG), factory(factory_) {}

boost::intrusive_ptr<IEffectRotate> RotateFF::Create(
    boost::intrusive_ptr<IEffectFactory const> const& factory) {
    return new RotateFF(factory);
}

// Locked, unlike the plain getters: the frame step writes computed sizes
// into the settings.
Core::Property RotateFF::GetSettings() const {
    Lock lock(mutex);
    return IEffectRotate::Settings2Property(rotateSettings);
}

// The frame step rewrites the description when the frame changes.
Core::Property RotateFF::GetStatistic() const {
    Lock lock(mutex);
    return EffectVideoFF<IEffectRotate>::GetStatistic();
}

void RotateFF::SetSettings(Core::Property const& tree) {
    SetSettings(IEffectRotate::Property2Settings(tree));
}

void RotateFF::SetSettings(Settings const& settings) {
    SetSettings(dynamic_cast<SettingsEffectRotate const&>(settings));
}

void RotateFF::SetSettings(SettingsEffectRotate const& settings) {
    // The size rules would convert what this makes of it to integers.
    if (!std::isfinite(Radians(settings.angle))) {
        TRAMID_THROW(EffectException, "The rotation angle must be a finite number");
    }
    Lock lock(mutex);
    if (rotateSettings == settings)
        return;
    Reset();
    rotateSettings = settings;
    ParseSettings();
}

void RotateFF::Reset() {
    Lock lock(mutex);
    transpose.reset();
    lastFrameInfo = Conf::FrameInfo{0, 0, 0, 0};
}

void RotateFF::Process(boost::intrusive_ptr<IDataVideo>& frame) {
    Lock lock(mutex);
    if (!transpose && frame) {
        Conf::FrameInfo const info = frame->GetFrameInfo();
        PixFmt const format = frame->GetPixelFormat();
        if (info != lastFrameInfo || format != lastPixelFormat) {
            lastFrameInfo = info;
            lastPixelFormat = format;
            try {
                ParseSettings();
            } catch (...) {
                // Not written for this frame: the next one tries again.
                lastFrameInfo = Conf::FrameInfo{0, 0, 0, 0};
                throw;
            }
        }
    }
    // Checked again: the first frame of an object never given settings is
    // where its zero angle finds out it is a quarter-turn multiple.
    if (transpose) {
        transpose->Process(frame);
        return;
    }
    if (direct.Process(frame)) {
        VLOG(30) << IEffectRotate::CLASS_ID << " apply with: " << filterDescription;
        ++processedCount;
        return;
    }
    ProcessInternal(frame);
    ++processedCount;
}

void RotateFF::UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecVideo>& format) {
    Lock lock(mutex);
    // A Reset drops the transpose effect of a quarter-turn angle; the answer
    // must still be the turned geometry the next frame will have.
    if (!transpose) {
        double radians = Radians(rotateSettings.angle);
        AnalyzeAngle(radians);
    }
    if (transpose) {
        transpose->UpdateFormatCodec(format);
    } else {
        EffectVideoFF<IEffectRotate>::UpdateFormatCodec(format);
    }
}

std::string RotateFF::DescriptionFor(PixFmt format, Conf::FrameInfo const&) const {
    // In the crop and pad modes the settings hold the size computed for the
    // frame this description was written for, once there was one.
    using SizeMode = SettingsEffectRotate::SizeMode;
    auto const mode = rotateSettings.sizeMode;
    bool const computed = (mode == SizeMode::CROP || mode == SizeMode::PAD) &&
                          lastFrameInfo.width != 0 && lastFrameInfo.height != 0;
    if (mode == SizeMode::SIZE || computed) {
        EffectFFMPEGVideo::CheckOutputSize(rotateSettings.outWidth, rotateSettings.outHeight,
                                           PixelFormatFFMPEGFromTramid(format));
    }
    return filterDescription;
}

bool RotateFF::AnalyzeAngle(double& angle) {
    double const x = angle / HALF_PI;
    // Beyond this no fraction of a turn is left to tell apart, and the
    // integer conversion below would overflow.
    if (!std::isfinite(x) || std::fabs(x) > 1e15)
        return false;
    long long const k = static_cast<long long>(std::floor(x + 0.5));
    long long const t = k / 4;
    long long const q = k - 4 * t;
    angle -= static_cast<double>(t) * TWO_PI;
    if (std::fabs(angle - static_cast<double>(q) * HALF_PI) > RIGHT_ANGLE_TOLERANCE)
        return false;

    SettingsEffectTranspose turns;
    for (long long i = 0; i < q; ++i)
        turns.AddAngle90();
    for (long long i = 0; i < -q; ++i)
        turns.SubAngle90();
    if (!factory) {
        TRAMID_THROW(EffectException, "No effect factory to create the transpose effect");
    }
    // Kept only once configured: a transpose effect that refused its settings
    // would otherwise pass every frame unturned.
    transpose.reset();
    boost::intrusive_ptr<IOneInputEffectVideo> const created =
        factory->CreateEffect(SettingsEffectTranspose::CLASS_ID, ImplNames::DEFAULT);
    if (!created) {
        TRAMID_THROW(EffectException, "The effect factory gave no transpose effect");
    }
    created->SetSettings(static_cast<Settings const&>(turns));
    transpose = created;
    return true;
}

void RotateFF::ParseSettings() {
    direct.Disable();
    double radians = Radians(rotateSettings.angle);
    if (AnalyzeAngle(radians))
        return;
    auto const mode = rotateSettings.sizeMode;
    bool const sized =
        mode == SettingsEffectRotate::SizeMode::CROP || mode == SettingsEffectRotate::SizeMode::PAD;
    if (sized && (lastFrameInfo.width == 0 || lastFrameInfo.height == 0))
        return;

    Color const& fill = rotateSettings.fillColor;
    DescriptionStream description;
    std::locale const locale = description.getloc();
    bool const converted = mode != SettingsEffectRotate::SizeMode::CROP && fill.alpha != 255;
    if (converted) {
        auto const it = g_formatMap.find(lastPixelFormat);
        description << "format=" << (it != g_formatMap.end() ? it->second : "bgra") << ",";
    }
    std::string const angle = (boost::format("%.3f", locale) % radians).str();
    description << filterName << "angle=" << angle
                << boost::format(":fillcolor=0x%02x%02x%02x%02x", locale) % unsigned(fill.red) %
                       unsigned(fill.green) % unsigned(fill.blue) % unsigned(fill.alpha);
    if (rotateSettings.bilinear)
        description << ":bilinear=1";
    // Interpolated either way: the filter's `bilinear` defaults to 1.
    RotateDirect::Rotation kernel{av_strtod(angle.c_str(), nullptr), 0, 0, fill};
    if (sized) {
        double const w = lastFrameInfo.width, h = lastFrameInfo.height;
        std::pair<int, int> const size = mode == SettingsEffectRotate::SizeMode::PAD
                                             ? PadSize(w, h, radians)
                                             : CropSize(w, h, radians);
        rotateSettings.outWidth = size.first;
        rotateSettings.outHeight = size.second;
        description << boost::format(":out_w=%d:out_h=%d", locale) % size.first % size.second;
        kernel.outWidth = size.first;
        kernel.outHeight = size.second;
    } else if (mode == SettingsEffectRotate::SizeMode::SIZE) {
        description << ":out_w=" << rotateSettings.outWidth
                    << ":out_h=" << rotateSettings.outHeight;
        kernel.outWidth = rotateSettings.outWidth;
        kernel.outHeight = rotateSettings.outHeight;
    }
    filterDescription = description.str();
    // Sizes of 0 or less stay with the graph, which refuses them with its own
    // message; so does the conversion a translucent fill puts in front.
    bool const refused = (sized || mode == SettingsEffectRotate::SizeMode::SIZE) &&
                         (kernel.outWidth <= 0 || kernel.outHeight <= 0);
    if (!converted && !refused)
        direct.Configure(kernel);
}

RotateFF::Point RotateFF::ComputePointCrop(Point d, Point a, Point b) {
    double const dx = b.x - a.x, dy = b.y - a.y;
    if (std::fabs(dy) > std::fabs(dx)) {
        return Swapped(ComputePointCrop(Swapped(d), Swapped(a), Swapped(b)));
    }
    double const s = dy / dx;
    double const r = std::fabs(d.y / d.x);
    double const x = std::fabs(a.y - a.x * s) / (std::fabs(s) + r);
    return {x, r * x};
}

}  // namespace Tramid::Proc
