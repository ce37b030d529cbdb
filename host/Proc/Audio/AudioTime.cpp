/*
 * Turns a running sample count into microseconds. Reset sets the starting point, and AddSamples
 * then moves the time on from it.
 */
#include "Proc/Audio/AudioTime.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace Tramid::Proc {

void AudioTime::Reset(int64_t time) {
    start_ = time;
    samples_ = 0;
    rate_ = 0;
    time_ = time;
}

void AudioTime::AddSamples(int32_t rate, int64_t count) {
    if (!isInit() || rate <= 0)
        return;
    if (rate != rate_) {
        // A new rate starts a new segment at the time reached so far, since the old count means
        // nothing at the new rate.
        start_ = time_;
        samples_ = 0;
        rate_ = rate;
    }
    samples_ += count;
    // Converts the segment's whole count, not just the new samples: 480 samples at 48000 add 10000
    // microseconds.
    time_ = start_ + av_rescale(samples_, 1000000, rate_);
}

}  // namespace Tramid::Proc
