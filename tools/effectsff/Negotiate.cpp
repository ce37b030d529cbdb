/*
 * Describes a decoded frame as a video format and passes that format through an effect, whose
 * changes to it become the next effect's input.
 */
#include "Negotiate.h"

#include "Proc/Formats/PixFmt.h"

namespace effectsff {

using namespace Tramid;

VideoFormatPtr FormatOfFrame(AVFrame const& frame, AVRational rate) {
    Conf::FrameInfo info;
    info.width = static_cast<uint32_t>(frame.width);
    info.height = static_cast<uint32_t>(frame.height);
    info.aspectNumerator = static_cast<uint32_t>(frame.sample_aspect_ratio.num);
    info.aspectDenominator = static_cast<uint32_t>(frame.sample_aspect_ratio.den);
    return Conf::IFormatCodecVideo::Create(
        Proc::PixelFormatTramidFromFFMPEGSafe(static_cast<AVPixelFormat>(frame.format)), info,
        Core::Ratio(rate.num, rate.den));
}

VideoFormatPtr CopyFormat(Conf::IFormatCodecVideo const& format) {
    VideoFormatPtr same = Conf::IFormatCodecVideo::Create();
    static_cast<Core::Property&>(*same) = format;
    return same;
}

void NegotiateEffect(VideoEffect& effect, VideoFormatPtr& format) {
    // Copies see what the effect itself sees.
    for (auto& copy : effect.copies) {
        // Each copy negotiates on a format of its own, made before the effect changes the
        // caller's. In the other order the copies would be given the effect's output as their
        // input.
        VideoFormatPtr same = CopyFormat(*format);
        copy->UpdateFormatCodec(same);
    }
    effect.effect->UpdateFormatCodec(format);
}

}  // namespace effectsff
