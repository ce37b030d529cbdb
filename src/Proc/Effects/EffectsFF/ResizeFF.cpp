/*
 * Scales and converts video frames through a single libswscale context, built when the first frame
 * arrives and reused for later ones. The context is remembered together with the input's pixel
 * format and geometry, and a frame that differs in either one rebuilds it. Changes on the output
 * side are not compared there, so they have to drop the context through a reset, as a new output
 * pixel format does. A static table maps the resize methods of the settings to swscale flags.
 */
#include "Proc/Effects/EffectsFF/ResizeFF.h"

#include <boost/assign/list_of.hpp>

extern "C" {
#include <libavutil/frame.h>
}

namespace Tramid::Proc {

namespace {
using Lock = boost::unique_lock<boost::recursive_mutex>;
}  // namespace

std::map<SettingsResizer::ResizeMethods, int> const ResizeFF::s_methods =
    boost::assign::map_list_of(SettingsResizer::FastBilinear, SWS_FAST_BILINEAR)(
        SettingsResizer::Bilinear, SWS_BILINEAR)(SettingsResizer::Bicubic, SWS_BICUBIC)(
        SettingsResizer::Experimental, SWS_X)(SettingsResizer::Point, SWS_POINT)(
        SettingsResizer::Area, SWS_AREA)(SettingsResizer::Bicublin, SWS_BICUBLIN)(
        SettingsResizer::Gauss, SWS_GAUSS)(SettingsResizer::Sinc, SWS_SINC)(
        SettingsResizer::Lanczos, SWS_LANCZOS)(SettingsResizer::Spline, SWS_SPLINE);

boost::intrusive_ptr<IResize> ResizeFF::Create(boost::intrusive_ptr<IEffectFactory const> const&) {
    return new ResizeFF();
}

boost::intrusive_ptr<IResizeComplex> ResizeFF::CreateComplex(
    boost::intrusive_ptr<IEffectFactory const> const&) {
    return new ResizeFF();
}

ResizeFF::~ResizeFF() {
    Reset();
}

std::string ResizeFF::GetImplName() const {
    return ImplNames::FFMPEG;
}

// Throws for a method the table lacks, so InnerResize stops before it builds a context with
// unknown flags.
int ResizeFF::CheckResizeMethod(SettingsResizer::ResizeMethods method) const {
    auto const it = s_methods.find(method);
    if (it == s_methods.end()) {
        TRAMID_THROW(FilterException,
                     "Unsupported resize method '" + IResize::ResizeMethods2String(method) + "'");
    }
    return it->second;
}

void ResizeFF::SetOutputPixelFormat(PixFmt format) {
    Lock lock(mutex);
    if (format == outputPixelFormat)
        return;
    outputPixelFormat = format;
    // Reset locks the same mutex again, which works only because it is recursive.
    Reset();
}

void ResizeFF::Reset() {
    Lock lock(mutex);
    scaler = SafeSwsContext();
    Resize::Reset();
}

void ResizeFF::InnerResize(boost::intrusive_ptr<IDataVideo> const& input,
                           boost::intrusive_ptr<IDataVideo> const& output) {
    Conf::FrameInfo const in = input->GetFrameInfo();
    PixFmt const inFormat = input->GetPixelFormat();
    if (!scaler || inFormat != scalerPixelFormat || !(in == scalerFrameInfo)) {
        // An unchanged size only converts: the context picks SWS_POINT itself.
        int const flags = CheckResizeMethod(GetSettings2().method);
        Conf::FrameInfo const out = output->GetFrameInfo();
        scaler = SafeSwsContext(
            int(in.width), int(in.height), PixelFormatFFMPEGFromTramid(inFormat), int(out.width),
            int(out.height), PixelFormatFFMPEGFromTramid(output->GetPixelFormat()), flags, nullptr,
            nullptr, nullptr);
        // Recorded after the new context is in place: if building it throws, these still describe
        // the old one.
        scalerPixelFormat = inFormat;
        scalerFrameInfo = in;
    }
    AVFrame const* src = input->GetAVFrame();
    AVFrame* dst = output->GetAVFrame();
    // sws_scale returns the height of the output it wrote, so a short result or a negative error
    // code both fail the check below.
    int const rows = sws_scale(scaler.get(), src->data, src->linesize, 0, int(in.height), dst->data,
                               dst->linesize);
    if (rows != int(output->GetHeight()))
        TRAMID_THROW(EffectException, "Cannot initialize resizer");
}

}  // namespace Tramid::Proc
