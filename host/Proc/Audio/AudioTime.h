#pragma once

#include <cstdint>
#include <limits>

namespace Tramid::Proc {

// A sample clock in microseconds. It counts whole samples since its start
// (or the last rate change) and converts only when asked, so rounding never
// accumulates: an hour of small buffers ends exactly where one big one would.
class AudioTime {
public:
    static constexpr int64_t NOT_STARTED = std::numeric_limits<int64_t>::min();

    // NOT_STARTED leaves the clock stopped.
    void Reset(int64_t time);
    bool isInit() const { return start_ != NOT_STARTED; }
    // Ignored while the clock is not started or for a rate that is not positive.
    void AddSamples(int32_t rate, int64_t count);
    int64_t GetTime() const { return time_; }

private:
    int64_t start_ = NOT_STARTED;
    int64_t samples_ = 0;
    int32_t rate_ = 0;
    // start_ plus samples_ at rate_, converted once per change: read far
    // more often than changed.
    int64_t time_ = NOT_STARTED;
};

}  // namespace Tramid::Proc
