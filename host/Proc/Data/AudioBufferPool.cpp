#include "Proc/Data/AudioBufferPool.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
}

#include "Core/Interfaces/Exception.h"
#include "Proc/Data/DataVideoFF.h"

namespace Tramid::Proc {

AudioBufferPool::AudioBufferPool() = default;
AudioBufferPool::~AudioBufferPool() = default;

boost::intrusive_ptr<IDataAudio> AudioBufferPool::Get(Conf::SampleInfo const& info, int32_t count) {
    AVSampleFormat const format = SampleFormatFFMPEGFromTramid(info.format);
    uint64_t const mask = ChannelLayoutFFMPEGFromTramid(info.layout);
    if (format == AV_SAMPLE_FMT_NONE || mask == 0 || info.rate <= 0 || count <= 0)
        TRAMID_THROW(FilterException, "Cannot allocate audio buffer");
    AVFramePtr frame = AllocAVFrame();
    av_channel_layout_from_mask(&frame->ch_layout, mask);
    int const channels = frame->ch_layout.nb_channels;
    bool const planar = av_sample_fmt_is_planar(format) != 0;
    int const planes = planar ? channels : 1;
    if (planes > AV_NUM_DATA_POINTERS)
        return DataAudioFF::CreateBySampleCount(info, count);
    int planeBytes = 0;
    if (av_samples_get_buffer_size(&planeBytes, channels, count, format, 0) < 0)
        TRAMID_THROW(FilterException, "Cannot allocate audio buffer");
    if (planeBytes > planeBytes_ || !pool_) {
        // Some room above the request, so sizes that wobble by a sample or
        // two share one pool.
        planeBytes_ = planeBytes + planeBytes / 8 + 64;
        pool_.reset(av_buffer_pool_init(planeBytes_, nullptr));
        if (!pool_)
            throw std::bad_alloc();
    }
    frame->format = format;
    frame->sample_rate = info.rate;
    frame->nb_samples = count;
    frame->linesize[0] = planeBytes_;
    for (int p = 0; p < planes; ++p) {
        frame->buf[p] = av_buffer_pool_get(pool_.get());
        if (!frame->buf[p])
            throw std::bad_alloc();
        frame->data[p] = frame->buf[p]->data;
    }
    frame->extended_data = frame->data;
    return new RefCounted<DataAudioFF>(std::move(frame));
}

}  // namespace Tramid::Proc
