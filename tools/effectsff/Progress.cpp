/*
 * Keeps count of encoded pictures and reports them two ways: a bar redrawn on standard error when
 * that is a terminal, and key=value blocks written through libavformat's avio to a URL. Frame
 * records the newest picture and decides by elapsed time whether either output is due. Done writes
 * the last block, the full bar and the summary line, so it belongs after the last Frame. Both
 * outputs work from the same count, last timestamp and start time.
 */
#include "Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "Interrupt.h"
#include "Media.h"
#include "Tool.h"

extern "C" {
#include <libavformat/avio.h>
}

namespace effectsff {

Progress::Progress(bool quiet, int64_t durationUs, std::string output, std::string const& report)
    : quiet_(quiet),
      tty_(isatty(2) != 0),
      durationUs_(durationUs),
      output_(std::move(output)),
      start_(Clock::now()) {
    if (report.empty())
        return;
    int const rc = avio_open(&report_, report.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0)
        throw UsageError{"cannot write the progress to '" + report + "': " + AvError(rc)};
}

Progress::~Progress() {
    avio_closep(&report_);
}

void Progress::Frame(int64_t timeUs) {
    ++frames_;
    lastUs_ = timeUs;
    auto const now = Clock::now();
    // As often as ffmpeg writes its blocks.
    if (report_ && now - reported_ >= std::chrono::milliseconds(500)) {
        reported_ = now;
        Report(false);
    }
    // Quiet silences the bar and the summary but not the blocks, which are handled before this
    // test.
    if (quiet_ || !tty_)
        return;
    if (now - drawn_ < std::chrono::milliseconds(100))
        return;
    drawn_ = now;
    Draw(false);
}

void Progress::Done(bool interrupted) {
    if (report_)
        Report(true);
    if (quiet_)
        return;
    if (tty_)
        Draw(true);
    double const seconds = Elapsed();
    std::fprintf(stderr, "effectsff: %lld frames in %.2f s (%.1f fps) -> %s%s\n",
                 static_cast<long long>(frames_), seconds,
                 seconds > 0 ? static_cast<double>(frames_) / seconds : 0.0, output_.c_str(),
                 interrupted ? " (interrupted)" : "");
}

void Progress::Report(bool last) {
    double const seconds = Elapsed();
    // With no picture yet, or a negative timestamp, the block reports time zero.
    int64_t const us = std::max<int64_t>(lastUs_, 0);
    char time[32];
    // Hours are not wrapped: 3723004005 us gives 01:02:03.004005.
    std::snprintf(time, sizeof time, "%02lld:%02d:%02d.%06d",
                  static_cast<long long>(us / 3600000000), static_cast<int>(us / 60000000 % 60),
                  static_cast<int>(us / 1000000 % 60), static_cast<int>(us % 1000000));
    int64_t const bytes = bytes_ ? bytes_() : -1;
    char size[128] = "bitrate=N/A\ntotal_size=N/A\n";
    if (bytes >= 0) {
        // Bits per millisecond equal kbits/s: 1000000 bytes over 4000000 us give 8000000 / 4000 =
        // 2000.0. At time zero the division is avoided and only the size is told.
        if (us > 0) {
            std::snprintf(size, sizeof size, "bitrate=%6.1fkbits/s\ntotal_size=%lld\n",
                          static_cast<double>(bytes) * 8 / (static_cast<double>(us) / 1e3),
                          static_cast<long long>(bytes));
        } else {
            std::snprintf(size, sizeof size, "bitrate=N/A\ntotal_size=%lld\n",
                          static_cast<long long>(bytes));
        }
    }
    // out_time_ms carries microseconds, the same number as out_time_us, as ffmpeg's own does.
    avio_printf(
        report_,
        "frame=%lld\nfps=%.2f\n%sout_time_us=%lld\nout_time_ms=%lld\nout_time=%s\n"
        "dup_frames=0\ndrop_frames=0\nspeed=%.3gx\nprogress=%s\n",
        static_cast<long long>(frames_), seconds > 0 ? static_cast<double>(frames_) / seconds : 0.0,
        size, static_cast<long long>(us), static_cast<long long>(us), time,
        seconds > 0 ? static_cast<double>(us) / 1e6 / seconds : 0.0, last ? "end" : "continue");
    // Without the flush a block would sit in avio's buffer and a reading program would see it
    // late.
    avio_flush(report_);
}

double Progress::Elapsed() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

void Progress::Draw(bool last) {
    double const seconds = Elapsed();
    double const fps = seconds > 0 ? static_cast<double>(frames_) / seconds : 0.0;
    // An unknown duration leaves the fraction at 0, so the bar stays empty and the eta reads 0:00.
    double fraction = durationUs_ > 0 ? static_cast<double>(lastUs_) / durationUs_ : 0.0;
    if (last && !Interrupted())
        fraction = 1.0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    constexpr int WIDTH = 30;
    std::string bar(WIDTH, ' ');
    // Truncated, not rounded: 0.42 * 30 = 12.6 fills 12 cells.
    for (int i = 0; i < static_cast<int>(fraction * WIDTH); ++i)
        bar[i] = '=';
    // Assumes the pace so far holds: 10 s spent at a quarter done leaves 10 * 0.75 / 0.25 = 30 s.
    double const eta = fraction > 0 ? seconds * (1 - fraction) / fraction : 0.0;
    // As ffmpeg's speed=: seconds of media per second of wall time.
    double const speed = seconds > 0 ? static_cast<double>(lastUs_) / 1e6 / seconds : 0.0;
    // RenderJob::Read finds the percentage by the bracket, the space after it and the number, so a
    // change of this layout must be made there too.
    std::fprintf(stderr, "\r[%s] %3d%%  frame %6lld  %6.1f fps  speed=%5.2fx  eta %d:%02d ",
                 bar.c_str(), static_cast<int>(fraction * 100), static_cast<long long>(frames_),
                 fps, speed, static_cast<int>(eta) / 60, static_cast<int>(eta) % 60);
    if (last)
        std::fputc('\n', stderr);
}

}  // namespace effectsff
