#pragma once
// The progress line of `apply` on a terminal, its closing summary, and
// ffmpeg's key=value progress blocks for programs (-progress URL).

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

struct AVIOContext;

namespace effectsff {

class Progress {
public:
    // `report`: where the key=value blocks go (a file or pipe:1); empty: none.
    Progress(bool quiet, int64_t durationUs, std::string output, std::string const& report = "");
    ~Progress();
    Progress(Progress const&) = delete;
    Progress& operator=(Progress const&) = delete;
    // One picture encoded, at `timeUs` of the input.
    void Frame(int64_t timeUs);
    void Done(bool interrupted);
    int64_t Frames() const { return frames_; }
    // Where the blocks' total_size= comes from (bytes, or -1: unknown).
    void CountBytes(std::function<int64_t()> bytes) { bytes_ = std::move(bytes); }

private:
    using Clock = std::chrono::steady_clock;
    double Elapsed() const;
    void Draw(bool last);
    void Report(bool last);

    bool quiet_, tty_;
    int64_t durationUs_;
    std::string output_;
    Clock::time_point start_, drawn_{}, reported_{};
    AVIOContext* report_ = nullptr;
    int64_t frames_ = 0, lastUs_ = 0;
    std::function<int64_t()> bytes_;
};

}  // namespace effectsff
