#pragma once
// The progress line of `apply` on a terminal, and its closing summary.

#include <chrono>
#include <cstdint>
#include <string>

namespace effectsff {

class Progress {
public:
    Progress(bool quiet, int64_t durationUs, std::string output);
    // One picture encoded, at `timeUs` of the input.
    void Frame(int64_t timeUs);
    void Done(bool interrupted);
    int64_t Frames() const { return frames_; }

private:
    using Clock = std::chrono::steady_clock;
    double Elapsed() const;
    void Draw(bool last);

    bool quiet_, tty_;
    int64_t durationUs_;
    std::string output_;
    Clock::time_point start_, drawn_{};
    int64_t frames_ = 0, lastUs_ = 0;
};

}  // namespace effectsff
