/*
 * Works out the target size and format for each frame, obtains a pooled output frame and has the
 * derived class scale into it. TargetFor serves both UpdateFormatCodec and Process, so the
 * announced format and the produced frames follow the same rules. A change of settings or of
 * target calls the virtual Reset before the next scaling, letting an implementation drop what it
 * built for the old one. The mutex is recursive because these methods call each other while
 * holding it.
 */
#include "Proc/Effects/Resize.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "Core/Interfaces/Statistics.h"
#include "Proc/Data/DataVideoFF.h"

namespace Tramid::Proc {

namespace {

using Lock = boost::unique_lock<boost::recursive_mutex>;

// `size` scaled by num/den, rounded to a multiple of the grid step (at least
// one step).
uint32_t Follow(uint32_t size, uint64_t num, uint64_t den, int log2Step) {
    uint64_t const step = uint64_t(1) << log2Step;
    // Adding den before dividing by 2 * den rounds to nearest. Height 480 from a 1920x1080 input
    // gives 853.33, so 853, which a step of 2 turns into 854. A zero den yields 0, which the clamp
    // raises to one step.
    uint64_t const exact = den ? (uint64_t(size) * num * 2 + den) / (2 * den) : 0;
    uint64_t const rounded = (exact + step / 2) / step * step;
    return uint32_t(std::clamp<uint64_t>(rounded, step, 32768));
}

}  // namespace

Resize::Target Resize::TargetFor(Conf::FrameInfo const& input, PixFmt inputFormat) const {
    Lock lock(mutex);
    Target t;
    t.format = outputPixelFormat == PixFmt::NONE ? inputFormat : outputPixelFormat;
    AVPixFmtDescriptor const* d = av_pix_fmt_desc_get(PixelFormatFFMPEGFromTramid(t.format));
    if (!d) {
        TRAMID_THROW(FilterException,
                     "Unsupported pixel format " + std::to_string(static_cast<int>(t.format)));
    }
    t.width = settings_.width;
    t.height = settings_.height;
    // Zero means unspecified: both zero keep the input size, and a single zero follows the input's
    // proportions on the target format's chroma grid. Two explicit sizes are used unrounded.
    if (t.width == 0 && t.height == 0) {
        t.width = input.width;
        t.height = input.height;
    } else if (t.width == 0) {
        t.width = Follow(t.height, input.width, input.height, d->log2_chroma_w);
    } else if (t.height == 0) {
        t.height = Follow(t.width, input.height, input.width, d->log2_chroma_h);
    }
    return t;
}

Core::Property Resize::GetSettings() const {
    Lock lock(mutex);
    return SettingsResizer::Table().ToProperty(settings_);
}

void Resize::SetSettings(Core::Property const& tree) {
    Lock lock(mutex);
    if (tree.GetName() == IResizeComplex::EXTENDED_CLASS_ID) {
        SettingsResizerComplex s;
        static_cast<SettingsResizer&>(s) = settings_;
        s.pixelFormat = outputPixelFormat;
        SettingsResizerComplex::Table().FromProperty(s, tree);
        // The cast selects the overload that looks at the dynamic type; passing s directly would
        // pick the SettingsResizer one and lose the pixel format.
        SetSettings(static_cast<Settings const&>(s));
        return;
    }
    if (tree.GetName() != IResize::CLASS_ID) {
        TRAMID_THROW(EffectException, IResize::CLASS_ID + " was initialized with incorrect class!");
    }
    SettingsResizer s = settings_;
    SettingsResizer::Table().FromProperty(s, tree);
    SetSettings(s);
}

void Resize::SetSettings(Settings const& settings) {
    Lock lock(mutex);
    if (auto const* complex = dynamic_cast<SettingsResizerComplex const*>(&settings)) {
        // Throws std::bad_cast when this resizer is not an IResizeComplex, before size or method
        // change.
        dynamic_cast<IResizeComplex&>(*this).SetOutputPixelFormat(complex->pixelFormat);
    }
    SetSettings(dynamic_cast<SettingsResizer const&>(settings));
}

void Resize::SetSettings(SettingsResizer const& settings) {
    Lock lock(mutex);
    // Equal settings return early, so setting the same values again does not force a rebuild.
    if (SettingsResizer::Table().Equal(settings, settings_))
        return;
    // The context was built for the old method or size.
    Reset();
    settings_ = settings;
}

SettingsResizer const& Resize::GetSettings2() const {
    return settings_;
}

Settings const& Resize::GetSettingsBase() const {
    return settings_;
}

Core::Property Resize::GetStatistic() const {
    Lock lock(mutex);
    Core::Property stats = Core::MakeStatistics("GetStatistic", 0, processed_);
    stats.SetChildT(Core::PerformanceTimer::IMPL_NAME, GetImplName());
    return stats;
}

void Resize::Reset() {
    Lock lock(mutex);
    lastTarget_.reset();
}

void Resize::UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecVideo>& format) {
    Lock lock(mutex);
    Conf::FrameInfo const info = format->GetFrameInfo();
    Target const t = TargetFor(info, format->GetPixelFormat());
    format->InitByPixelAspect(t.width, t.height, info.aspectNumerator, info.aspectDenominator);
    format->SetPixelFormat(t.format);
}

void Resize::Process(boost::intrusive_ptr<IDataVideo>& frame) {
    if (!frame)
        return;
    Lock lock(mutex);
    Conf::FrameInfo const info = frame->GetFrameInfo();
    Target const t = TargetFor(info, frame->GetPixelFormat());
    if (lastTarget_ && !(*lastTarget_ == t))
        Reset();
    // Pooled buffers hold undefined contents, so InnerResize must write the whole picture.
    boost::intrusive_ptr<IDataVideo> out = outputs_.Get(
        t.format, Conf::FrameInfo{t.width, t.height, info.aspectNumerator, info.aspectDenominator});
    InnerResize(frame, out);
    // Recorded only after scaling succeeds. If InnerResize throws, the caller still holds its
    // input frame and the count is unchanged.
    lastTarget_ = t;
    CopyFrameProperties(*frame, *out);
    frame = out;
    ++processed_;
}

}  // namespace Tramid::Proc
