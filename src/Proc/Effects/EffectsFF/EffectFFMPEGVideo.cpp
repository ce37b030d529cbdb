#include "Proc/Effects/EffectsFF/EffectFFMPEGVideo.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

#include <boost/format.hpp>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/imgutils.h>
}

#include "Proc/Data/DataVideoFF.h"

namespace Tramid::Proc {

EffectFFMPEGVideo::EffectFFMPEGVideo(std::string const& description, std::string const& arguments,
                                     AVPixelFormat inputFormat, AVPixelFormat outputFormat)
    : EffectFFMPEG(VIDEO, description, arguments, inputFormat, outputFormat) {}

std::string EffectFFMPEGVideo::SourceArguments(AVPixelFormat inputFormat,
                                               Conf::FrameInfo const& info) {
    std::ostringstream arguments;
    arguments.imbue(std::locale::classic());  // plain digits, no grouping
    arguments << "video_size=" << info.width << "x" << info.height
              << ":pix_fmt=" << static_cast<int>(inputFormat) << ":time_base=1/1000000"
              << ":pixel_aspect=" << info.aspectNumerator << "/" << info.aspectDenominator;
    return arguments.str();
}

void EffectFFMPEGVideo::CheckOutputSize(double width, double height, AVPixelFormat format) {
    if (width <= 0 || height <= 0)
        return;
    double const limit = std::numeric_limits<int>::max();
    if (!(width <= limit && height <= limit) ||
        av_image_check_size2(static_cast<unsigned>(width), static_cast<unsigned>(height),
                             std::numeric_limits<int64_t>::max(), format, 0, nullptr) < 0) {
        TRAMID_THROW(EffectException, (boost::format("The output frame size %.0fx%.0f is too large",
                                                     std::locale::classic()) %
                                       width % height)
                                          .str());
    }
}

boost::intrusive_ptr<EffectFFMPEGVideo> EffectFFMPEGVideo::Create(std::string const& description,
                                                                  AVPixelFormat inputFormat,
                                                                  Conf::FrameInfo const& info,
                                                                  AVPixelFormat outputFormat) {
    return new EffectFFMPEGVideo(description, SourceArguments(inputFormat, info), inputFormat,
                                 outputFormat);
}

boost::intrusive_ptr<EffectFFMPEGVideo> EffectFFMPEGVideo::Create(
    std::string const& description,
    boost::intrusive_ptr<Conf::IFormatCodecVideo const> const& format, AVPixelFormat outputFormat) {
    return Create(description, PixelFormatFFMPEGFromTramid(format->GetPixelFormat()),
                  format->GetFrameInfo(), outputFormat);
}

boost::intrusive_ptr<EffectFFMPEGVideo> EffectFFMPEGVideo::Create(std::string const& description,
                                                                  VideoInputKey const& input) {
    return Create(description, PixelFormatFFMPEGFromTramid(input.format), input.info,
                  AV_PIX_FMT_NONE);
}

void EffectFFMPEGVideo::Process(boost::intrusive_ptr<IDataVideo>& frame) {
    if (!frame)
        return;

    // The graph must see the frame's size and time. The source takes its
    // reference straight from the host's record when that already says so
    // (as every frame out of a graph does); otherwise from a reference of
    // our own carrying them. The host frame stays untouched either way,
    // unless the caller holds it alone: then it is replaced whatever
    // happens, so its buffers go to the graph, and a filter that can work
    // in place does so instead of writing a new picture.
    FrameProperties const properties = FrameProperties::Of(*frame);
    int const width = static_cast<int>(frame->GetWidth());
    int const height = static_cast<int>(frame->GetHeight());
    AVFrame* const own = frame->GetAVFrame();
    bool const asItIs =
        own && own->width == width && own->height == height && own->pts == properties.time;
    AVFrame* const input = asItIs ? own : Stage(own);
    if (input && !asItIs) {
        input->width = width;
        input->height = height;
        input->pts = properties.time;
    }
    AVRational const aspect = input ? input->sample_aspect_ratio : AVRational{0, 1};
    AVFrame* const giveUp = frame->GetRefCount() == 1 ? own : nullptr;
    AVFramePtr received = Run(input, asItIs, giveUp);
    if (!received) {
        frame.reset();
        return;
    }
    AVFrame* out = received.get();
    out->sample_aspect_ratio = aspect;
    PixFmt const outFormat =
        PixelFormatTramidFromFFMPEGSafe(static_cast<AVPixelFormat>(out->format));
    boost::intrusive_ptr<IDataVideo> result;
    if (outFormat != PixFmt::NONE) {
        // Handed over as the graph gives it, whatever its line sizes and
        // whoever else holds its buffers (the input, the graph): the host
        // frame copies only when it is written (GetWritableAVFrame).
        result = DataVideoFF::CreateTaken(std::move(received));
    } else {
        result = DataVideoFF::Create(
            outFormat, static_cast<uint32_t>(out->width), static_cast<uint32_t>(out->height),
            static_cast<uint32_t>(out->sample_aspect_ratio.num),
            static_cast<uint32_t>(out->sample_aspect_ratio.den), out->data, out->linesize);
    }
    properties.ApplyTo(*result);
    frame = std::move(result);
}

void EffectFFMPEGVideo::UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecVideo>& format) {
    if (sinkContext->nb_inputs < 1 || !sinkContext->inputs[0])
        return;
    AVRational const aspect = av_buffersink_get_sample_aspect_ratio(sinkContext);
    format->InitByPixelAspect(static_cast<uint32_t>(av_buffersink_get_w(sinkContext)),
                              static_cast<uint32_t>(av_buffersink_get_h(sinkContext)),
                              static_cast<uint32_t>(aspect.num), static_cast<uint32_t>(aspect.den));
    format->SetPixelFormat(PixelFormatTramidFromFFMPEGSafe(
        static_cast<AVPixelFormat>(av_buffersink_get_format(sinkContext))));
}

}  // namespace Tramid::Proc
