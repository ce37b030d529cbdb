/*
 * Converts video frames to the nearest pixel format of an accepted list with FFmpeg's software
 * scaler. Process lets accepted formats through, otherwise picks a target, keeps a scaler for the
 * current input format and size, and swaps the caller's frame for the converted one. Palette
 * targets take a detour through a BGR24 frame and the colour quantizer, and alpha that the target
 * lacks is multiplied into the colours by Premultiply. Scaler, chosen format and cached input
 * belong together: Reset clears them as one, and a recursive mutex guards them because the locked
 * methods call one another.
 */
#include "Proc/Effects/EffectsFF/ColorSpaceConverterFF.h"

#include <cstring>
#include <ostream>

#include <glog/logging.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "Core/Interfaces/Statistics.h"
#include "Kernels/EffectsFFKernels.h"
#include "Proc/Data/DataVideoFF.h"
#include "Proc/Effects/EffectsFF/ColorSpacePal8.h"
#include "Proc/Settings/SettingsEffectAlphaExtractor.h"

using namespace Tramid;
using namespace Tramid::Proc;

namespace {

using VideoRef = ColorSpaceConverterFF::VideoRef;
using Lock = boost::unique_lock<boost::recursive_mutex>;

// FFmpeg's name of a format; an unknown one fails the stream, so the rest of
// that log line is dropped.
struct FormatName {
    AVPixelFormat format;
};
std::ostream& operator<<(std::ostream& os, FormatName n) {
    if (char const* name = av_get_pix_fmt_name(n.format))
        return os << name;
    os.setstate(std::ios::badbit);
    return os;
}

std::string NameOf(AVPixelFormat format) {
    char const* name = av_get_pix_fmt_name(format);
    return name ? name : std::to_string(format);
}

uint8_t* Plane(VideoRef const& f, int i) {
    return f->GetAVFrame()->data[i];
}
uint32_t Line(VideoRef const& f, int i) {
    return uint32_t(f->GetAVFrame()->linesize[i]);
}

}  // namespace

ColorSpaceConverterFF::ColorSpaceConverterFF(
    boost::intrusive_ptr<IEffectFactory const> const& factory) {
    settings.hasAlpha = true;
    settings.SetPadColor(0, 0, 0);
    // Both extractors serve Premultiply: the first takes the alpha out of the input, the second
    // shapes it to the layout of the output.
    alphaExtractor =
        factory->CreateEffect(SettingsEffectAlphaExtractor::CLASS_ID, ImplNames::DEFAULT);
    extraAlphaExtractor =
        factory->CreateEffect(SettingsEffectExtraAlphaExtractor::CLASS_ID, ImplNames::DEFAULT);
    Reset();
}

ColorSpaceConverterFF::~ColorSpaceConverterFF() {
    Reset();
}

Core::Property ColorSpaceConverterFF::GetSettings() const {
    TRAMID_THROW(FilterException, "Deprecated API");
}

void ColorSpaceConverterFF::SetSettings(Core::Property const&) {
    TRAMID_THROW(FilterException, "Deprecated API");
}

void ColorSpaceConverterFF::SetSettings(Settings const& s) {
    // Settings of another type make the reference cast throw std::bad_cast before the lock is
    // taken or any state changes.
    auto const& other = dynamic_cast<SettingsColorspaceConverter const&>(s);
    Lock lock(mutex);
    // Equal settings return before the reset, so the scaler and the chosen format survive repeated
    // calls.
    if (other == settings)
        return;
    // Drops the scaler and the output format, which were chosen from the old list; the next frame
    // to be converted then chooses again.
    Reset();
    settings.formats = other.formats;
    settings.padColor = other.padColor;
    settings.hasAlpha = other.hasAlpha;
}

void ColorSpaceConverterFF::Reset() {
    Lock lock(mutex);
    scaler = SafeSwsContext();
    intermediate.reset();
    paletteMode = false;
    cachedWidth = cachedHeight = 0;
    cachedInputFormat = outputFormat = AV_PIX_FMT_NONE;
    if (alphaExtractor)
        alphaExtractor->Reset();
    if (extraAlphaExtractor)
        extraAlphaExtractor->Reset();
}

Core::Property ColorSpaceConverterFF::GetStatistic() const {
    Core::Property stats = Core::MakeStatistics("GetStatistic", statisticsValue, processedCount);
    stats.SetChildT(Core::PerformanceTimer::IMPL_NAME,
                    SettingsColorspaceConverter::CLASS_ID + "_" + ImplNames::FFMPEG);
    return stats;
}

AVPixelFormat ColorSpaceConverterFF::GetNearestFormat(AVPixelFormat source) {
    // Process and UpdateFormatCodec already hold the mutex when they come here, which works only
    // because it is recursive.
    Lock lock(mutex);
    if (settings.formats.empty())
        TRAMID_THROW(FilterException, "Object not initialised");
    std::vector<AVPixelFormat> list;
    for (PixFmt f : settings.formats) {
        AVPixelFormat const ff = PixelFormatFFMPEGFromTramid(f);
        // Never a wrong format, and never a list cut short at an unknown entry.
        if (ff == AV_PIX_FMT_NONE) {
            TRAMID_THROW(FilterException,
                         "Unsupported pixel format " + std::to_string(static_cast<int>(f)));
        }
        list.push_back(ff);
    }
    int loss = 0;
    AVPixelFormat const result = FindBestPixelFormatOfList(list, source, settings.hasAlpha, &loss);
    if (result == AV_PIX_FMT_NONE)
        TRAMID_THROW(FilterException, "Transform isn't possible");
    if (loss != 0) {
        VLOG(30) << "Color space convertion from " << FormatName{source} << " to "
                 << FormatName{result} << " have loss mask " << loss;
    }
    return result;
}

void ColorSpaceConverterFF::UpdateFormatCodec(
    boost::intrusive_ptr<Conf::IFormatCodecVideo>& format) {
    Lock lock(mutex);
    // Once a frame has been converted, the format chosen for it is reported; before that, or after
    // a reset, the answer is worked out from the codec's own format.
    AVPixelFormat const out =
        outputFormat == AV_PIX_FMT_NONE
            ? GetNearestFormat(PixelFormatFFMPEGFromTramid(format->GetPixelFormat()))
            : outputFormat;
    format->SetPixelFormat(PixelFormatTramidFromFFMPEGUnSafe(out));
}

void ColorSpaceConverterFF::Process(VideoRef& frame) {
    if (!frame)
        return;
    Lock lock(mutex);
    PixFmt const inputHost = frame->GetPixelFormat();
    // The caller keeps the very same frame here: no copy is made and the cached scaler stays as it
    // was.
    for (PixFmt f : settings.formats)
        if (f == inputHost)
            return;
    AVPixelFormat const input = PixelFormatFFMPEGFromTramid(inputHost);
    AVPixFmtDescriptor const* inputDesc = av_pix_fmt_desc_get(input);
    AVFrame const* in = frame->GetAVFrame();
    Conf::FrameInfo const info = frame->GetFrameInfo();
    VLOG(30) << "Colorspace converter starts for " << FormatName{input};

    // The scaler is bound to one input format and size, so a change in any of them needs a new
    // one. The target is chosen again at the same time, as it depends on the input format.
    if (!scaler || input != cachedInputFormat || info.width != cachedWidth ||
        info.height != cachedHeight) {
        AVPixelFormat const out = GetNearestFormat(input);
        int const w = int(info.width), h = int(info.height);
        bool const newPalette = out == AV_PIX_FMT_PAL8;
        // 8-bit RGB is scaled over the stored width; a palette is quantized
        // from BGR24.
        int const scaledWidth =
            out == AV_PIX_FMT_BGR8 || out == AV_PIX_FMT_RGB8 ? int(frame->GetStoredWidth()) : w;
        // The scaler and the palette frame are made as locals before a member is touched. If
        // either throws, the old scaler, cached input and output format still match one another.
        SafeSwsContext newScaler(scaledWidth, h, input, scaledWidth, h,
                                 newPalette ? AV_PIX_FMT_BGR24 : out, SWS_FAST_BILINEAR, nullptr,
                                 nullptr, nullptr);
        VideoRef newIntermediate =
            newPalette ? DataVideoFF::Create(PixFmt::BGR24, info.width, info.height, 1, 1)
                       : VideoRef();
        scaler = std::move(newScaler);
        paletteMode = newPalette;
        intermediate = std::move(newIntermediate);
        cachedInputFormat = input;
        cachedWidth = info.width;
        cachedHeight = info.height;
        outputFormat = out;
        // The second extractor must know the target, because the mask it makes is laid over chroma
        // planes for YUV and over packed bytes for RGB.
        extraAlphaExtractor->SetSettings(
            SettingsEffectExtraAlphaExtractor(PixelFormatTramidFromFFMPEGUnSafe(out)));
    }

    AVPixFmtDescriptor const* outputDesc = av_pix_fmt_desc_get(outputFormat);
    PixFmt const outputHost = PixelFormatTramidFromFFMPEGUnSafe(outputFormat);
    VLOG(30) << "Colorspace converter works to " << FormatName{outputFormat};

    VideoRef output = outputs.Get(outputHost, info);
    CopyFrameProperties(*frame, *output);

    // For a palette target the scaler fills the BGR24 frame, and the output gets its pixels from
    // the quantizer below.
    AVFrame* target = paletteMode ? intermediate->GetAVFrame() : output->GetAVFrame();
    if (sws_scale(scaler.get(), in->data, in->linesize, 0, int(info.height), target->data,
                  target->linesize) < 0) {
        TRAMID_THROW(FilterException,
                     "Can't transform from " + NameOf(input) + " to " + NameOf(outputFormat));
    }
    if (paletteMode) {
        // Entries past the quantizer's colours read as zero, as in a fresh frame.
        std::memset(output->GetAVFrame()->data[1], 0, 256 * 4);
        // 255 colours and not 256: the quantizer keeps index 0 for black and numbers its own
        // colours from 1. The last argument turns dithering off.
        ColorQuant().Process(*intermediate->GetAVFrame(), *output->GetAVFrame(), 255, 0);
    }

    // Must run while `frame` still refers to the input, since the alpha is read from there.
    if ((inputDesc->flags & AV_PIX_FMT_FLAG_ALPHA) && !(outputDesc->flags & AV_PIX_FMT_FLAG_ALPHA))
        Premultiply(frame, output);

    // The caller's reference changes only after every step has succeeded, so an exception leaves
    // it on the input frame.
    frame = output;
    VLOG(30) << "Colorspace converter done";
}

void ColorSpaceConverterFF::Premultiply(VideoRef const& input, VideoRef const& output) {
    // Process may point its argument at another frame, so the extractors work on copies of the
    // reference. `a` ends as the mask with one byte per pixel, and `b` as that mask in the layout
    // of the output's chroma or packed RGB.
    VideoRef a = input;
    alphaExtractor->Process(a);
    VideoRef b = a;
    extraAlphaExtractor->Process(b);
    uint32_t const w = input->GetWidth(), h = input->GetHeight();
    AVPixFmtDescriptor const* d = av_pix_fmt_desc_get(outputFormat);
    // Chroma sizes rounded up, so an odd last column or row is multiplied too.
    uint32_t const cw = uint32_t(AV_CEIL_RSHIFT(int(w), d->log2_chroma_w));
    // In 4:2:0 a height of 5 gives 3 chroma rows; a plain shift would give 2.
    uint32_t const ch = uint32_t(AV_CEIL_RSHIFT(int(h), d->log2_chroma_h));
    switch (output->GetPixelFormat()) {
        case PixFmt::YUV420P:
        case PixFmt::YUV422P:
        case PixFmt::YUV444P:
        case PixFmt::YUV410P:
        case PixFmt::YUV411P:
        case PixFmt::YUVJ420P:
        case PixFmt::YUVJ422P:
        case PixFmt::YUVJ444P:
        case PixFmt::YUV440P:
        case PixFmt::YUVJ440P:
        case PixFmt::YUVJ411P:
            InlpaceMultiply(Plane(output, 0), Line(output, 0), Plane(a, 0), Line(a, 0), w, h);
            // Chroma is neutral at 128 and not at 0, so it has a multiply of its own, with the
            // mask at chroma size.
            InlpaceMultiplyChroma(Plane(output, 1), Line(output, 1), Plane(b, 0), Line(b, 0), cw,
                                  ch);
            InlpaceMultiplyChroma(Plane(output, 2), Line(output, 2), Plane(b, 0), Line(b, 0), cw,
                                  ch);
            break;
        case PixFmt::RGB24:
        case PixFmt::BGR24:
            // The width is in bytes: three for each pixel, each with its own mask byte in `b`.
            InlpaceMultiply(Plane(output, 0), Line(output, 0), Plane(b, 0), Line(b, 0), 3 * w, h);
            break;
        case PixFmt::GRAY8:
            InlpaceMultiply(Plane(output, 0), Line(output, 0), Plane(a, 0), Line(a, 0), w, h);
            break;
        case PixFmt::NV12:
        case PixFmt::NV21:
            InlpaceMultiply(Plane(output, 0), Line(output, 0), Plane(a, 0), Line(a, 0), w, h);
            // The two chroma components share one plane in pairs, hence 2 * cw bytes in a row: a
            // width of 5 has 3 pairs, so 6 bytes.
            InlpaceMultiplyChroma(Plane(output, 1), Line(output, 1), Plane(b, 0), Line(b, 0),
                                  2 * cw, ch);
            break;
        case PixFmt::XRGB:
        case PixFmt::XBGR:
            // Here the width counts pixels and the mask is `a`, one byte for a pixel of four.
            InlpaceMultiplyXRGB(Plane(output, 0), Line(output, 0), Plane(a, 0), Line(a, 0), w, h);
            break;
        case PixFmt::RGB0:
        case PixFmt::BGR0:
            InlpaceMultiplyRGBX(Plane(output, 0), Line(output, 0), Plane(a, 0), Line(a, 0), w, h);
            break;
        default:
            break;
    }
}

namespace Tramid::Proc {
boost::intrusive_ptr<IOneInputEffectVideo> CreateColorspaceConverter(
    boost::intrusive_ptr<IEffectFactory const> const& factory) {
    return new ColorSpaceConverterFF(factory);
}
}  // namespace Tramid::Proc
