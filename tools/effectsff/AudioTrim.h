#pragma once
// Decoded audio cut to the sample at -ss and -t / -to, as ffmpeg's atrim
// cuts it: frames are split where the window starts and ends, and sample
// positions run on from frame to frame the way ffmpeg counts them, so that
// coarse container times (milliseconds in Matroska) do not move a cut.

#include <cstdint>

#include "Media.h"

namespace effectsff {

class AudioTrim {
public:
    // `timeBase`: the stream's. `offsetUs` is taken from every time first
    // (the input's start, plus -ss where the input was seeked); `startUs` is
    // the first sample kept on that timeline (-1: from the first one given);
    // `durationUs` how long from the start is kept (-1: to the end).
    AudioTrim(AVRational timeBase, int64_t offsetUs, int64_t startUs, int64_t durationUs);

    // The part of `frame` inside the window, its pts counted in samples
    // (time base 1/rate) from the output's start; null when none of it is.
    FramePtr Cut(FramePtr frame);
    // A frame came from past the end: nothing more is kept.
    bool Ended() const { return ended_; }

private:
    AVRational timeBase_;
    int64_t offset_;  // in timeBase_
    int64_t startUs_, durationUs_;
    int rate_ = 0;
    int64_t start_ = 0, duration_ = 0;  // in samples, once the rate is known
    int64_t first_ = AV_NOPTS_VALUE, next_ = AV_NOPTS_VALUE, rescaleLast_ = AV_NOPTS_VALUE;
    bool ended_ = false;
};

}  // namespace effectsff
