/*
 * Builds an audio filter graph from a sample format description and passes host buffers through it
 * one at a time. A buffer is staged as a new reference, pushed, and the pulled answer is copied
 * into a host buffer of its own, so nothing returned shares memory with the graph. The format
 * update reads the configured sink instead and needs no buffer to have been processed.
 */
#include "Proc/Effects/EffectsFF/EffectFFMPEGAudio.h"

#include <algorithm>
#include <sstream>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/channel_layout.h>
}

#include "Proc/Data/DataVideoFF.h"

namespace Tramid::Proc {

std::string EffectFFMPEGAudio::SourceArguments(Conf::SampleInfo const& info) {
    std::ostringstream arguments;
    // A global locale with digit grouping could print 48000 as 48,000, which the option parser
    // cannot read as a rate.
    arguments.imbue(std::locale::classic());
    arguments << "time_base=1/1000000"
              << ":sample_rate=" << info.rate << ":sample_fmt=";
    char const* name = av_get_sample_fmt_name(SampleFormatFFMPEGFromTramid(info.format));
    if (!name) {
        // An unnamed format leaves the text unusable; the graph build fails.
        return arguments.str();
    }
    // Hex applies to everything written after it, so the mask comes last: stereo, mask 3, gives
    // channel_layout=0x3.
    arguments << name << ":channel_layout=0x" << std::hex
              << static_cast<uint32_t>(ChannelLayoutFFMPEGFromTramid(info.layout));
    return arguments.str();
}

EffectFFMPEGAudio::EffectFFMPEGAudio(std::string const& description, std::string const& arguments,
                                     AVSampleFormat inputFormat, AVSampleFormat outputFormat)
    : EffectFFMPEG(AUDIO, description, arguments, inputFormat, outputFormat) {}

// One info supplies both the source text and the input format, so with AV_SAMPLE_FMT_NONE (-1) the
// sink accepts what the source delivers.
boost::intrusive_ptr<EffectFFMPEGAudio> EffectFFMPEGAudio::Create(std::string const& description,
                                                                  Conf::SampleInfo const& info,
                                                                  AVSampleFormat outputFormat) {
    return new EffectFFMPEGAudio(description, SourceArguments(info),
                                 SampleFormatFFMPEGFromTramid(info.format), outputFormat);
}

boost::intrusive_ptr<EffectFFMPEGAudio> EffectFFMPEGAudio::Create(
    std::string const& description,
    boost::intrusive_ptr<Conf::IFormatCodecAudio const> const& format,
    AVSampleFormat outputFormat) {
    return Create(description, format->GetSampleInfo(), outputFormat);
}

void EffectFFMPEGAudio::Process(boost::intrusive_ptr<IDataAudio>& data) {
    if (!data)
        return;
    AVFrame* const input = Stage(data->GetAVFrame());
    if (input)
        input->pts = data->GetTime();
    // A null input makes Run throw, which leaves the caller's buffer in place.
    AVFramePtr const received = Run(input);
    if (!received) {
        data.reset();
        return;
    }
    AVFrame* out = received.get();
    // The union holds a mask only in native order; other orders are passed on as 0.
    uint64_t const mask =
        out->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? out->ch_layout.u.mask : 0;
    Conf::SampleInfo info;
    info.Init(SampleFormatTramidFromFFMPEG(static_cast<AVSampleFormat>(out->format)),
              out->sample_rate, ChannelLayoutTramidFromFFMPEG(mask));
    boost::intrusive_ptr<IDataAudio> result =
        DataAudioFF::CreateBySampleCount(info, out->nb_samples);
    AVFrame* target = result->GetAVFrame();
    // Audio frames set only the first line size, and it applies to each plane. Padding may differ:
    // with 4096 and 4224 bytes, 4096 are copied.
    int const bytes = std::min(out->linesize[0], target->linesize[0]);
    for (int plane = 0; plane < 8 && out->data[plane] && target->data[plane]; ++plane) {
        std::copy_n(out->data[plane], bytes, target->data[plane]);
    }
    result->SetTime(data->GetTime());
    result->SetDuration(data->GetDuration());
    av_frame_unref(out);
    data = result;
}

void EffectFFMPEGAudio::UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecAudio>& format) {
    if (sinkContext->nb_inputs < 1 || !sinkContext->inputs[0])
        return;
    AVChannelLayout layout{};
    av_buffersink_get_ch_layout(sinkContext, &layout);
    uint64_t const mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    // Uninit clears the layout and frees a custom channel map, so the mask is read before it.
    av_channel_layout_uninit(&layout);
    Conf::SampleInfo info;
    info.Init(SampleFormatTramidFromFFMPEG(
                  static_cast<AVSampleFormat>(av_buffersink_get_format(sinkContext))),
              av_buffersink_get_sample_rate(sinkContext), ChannelLayoutTramidFromFFMPEG(mask));
    format->SetSampleInfo(info);
}

}  // namespace Tramid::Proc
