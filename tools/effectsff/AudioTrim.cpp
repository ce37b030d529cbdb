/*
 * Decides for each decoded frame which of its samples lie in the kept window, and hands back the
 * frame itself, a cut copy or null. Each frame's time becomes a sample position that builds on the
 * ones before it, so frames have to come in stream order. The first frame to reach the window
 * fixes its first sample, and a frame past its end closes the object for good.
 */
#include "AudioTrim.h"

#include <algorithm>
#include <new>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

namespace effectsff {

AudioTrim::AudioTrim(AVRational timeBase, int64_t offsetUs, int64_t startUs, int64_t durationUs)
    : timeBase_(timeBase),
      offset_(av_rescale_q(offsetUs, MICROSECONDS, timeBase)),
      startUs_(startUs),
      durationUs_(durationUs) {}

FramePtr AudioTrim::Cut(FramePtr frame) {
    if (ended_ || !frame || frame->nb_samples <= 0 || frame->sample_rate <= 0)
        return nullptr;
    AVRational const samples{1, frame->sample_rate};
    // Positions held from earlier frames are in samples of the old rate, so a change of rate
    // converts them: 48000 at 48 kHz becomes 44100 at 44.1 kHz. rescaleLast_ is dropped instead,
    // and av_rescale_delta starts anew from the frame's time.
    if (frame->sample_rate != rate_) {
        if (rate_ > 0) {
            for (int64_t* p : {&first_, &next_})
                if (*p != AV_NOPTS_VALUE)
                    *p = av_rescale(*p, frame->sample_rate, rate_);
        }
        rate_ = frame->sample_rate;
        rescaleLast_ = AV_NOPTS_VALUE;
        start_ = startUs_ >= 0 ? av_rescale_q(startUs_, MICROSECONDS, samples) : 0;
        duration_ = durationUs_ >= 0 ? av_rescale_q(durationUs_, MICROSECONDS, samples) : 0;
    }
    int64_t const n = frame->nb_samples;
    int64_t ts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    // As ffmpeg turns a frame's time into samples: continuing the count
    // where the container's time allows, so that rounded times keep frames
    // joined.
    int64_t const pts = ts != AV_NOPTS_VALUE
                            ? av_rescale_delta(timeBase_, ts - offset_, samples,
                                               static_cast<int>(n), &rescaleLast_, samples)
                        : next_ != AV_NOPTS_VALUE ? next_
                                                  : 0;
    // Stored before the early returns below, so that dropped frames still advance the count that a
    // frame without a time falls back on.
    next_ = pts + n;

    int64_t from = 0;
    if (startUs_ >= 0) {
        if (pts + n <= start_)
            return nullptr;
        // Negative when the audio starts after the start: the duration still
        // counts from the start, as ffmpeg's does.
        from = start_ - pts;
    }
    if (first_ == AV_NOPTS_VALUE)
        first_ = pts + from;
    int64_t to = n;
    if (durationUs_ >= 0) {
        if (pts - first_ >= duration_) {
            ended_ = true;
            return nullptr;
        }
        // With start_ 1000, duration_ 100 and a frame of 1024 samples at 512, from is 488, first_
        // 1000 and to 588: 100 samples are kept and their pts comes out as 0.
        to = std::min(to, first_ + duration_ - pts);
    }
    from = std::max<int64_t>(from, 0);
    if (from >= to)
        return nullptr;

    if (from > 0) {
        FramePtr part = NewFrame();
        part->format = frame->format;
        part->sample_rate = frame->sample_rate;
        part->nb_samples = static_cast<int>(to - from);
        // av_frame_get_buffer sizes the planes from the format, sample count and layout, so these
        // are set first.
        if (av_channel_layout_copy(&part->ch_layout, &frame->ch_layout) < 0 ||
            av_frame_get_buffer(part.get(), 0) < 0 ||
            av_frame_copy_props(part.get(), frame.get()) < 0)
            throw std::bad_alloc();
        av_samples_copy(part->extended_data, frame->extended_data, 0, static_cast<int>(from),
                        part->nb_samples, frame->ch_layout.nb_channels,
                        static_cast<AVSampleFormat>(frame->format));
        frame = std::move(part);
    } else {
        // The buffer stays as it is; only its first samples count.
        frame->nb_samples = static_cast<int>(to);
    }
    frame->pts = frame->best_effort_timestamp = pts + from - (startUs_ >= 0 ? start_ : 0);
    frame->time_base = samples;
    frame->pkt_dts = AV_NOPTS_VALUE;
    return frame;
}

}  // namespace effectsff
