/*
 * Takes over glog's output with one sink that filters each message and writes it to standard
 * error. PrintLogLinesOnce turns glog's own destinations off and registers the sink. QuietLogLines
 * sets an atomic flag that the sink reads while FLAGS_v is below 1; from 1 on, neither the flag
 * nor the record of printed texts is consulted.
 */
#include "LogLines.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include <glog/logging.h>

namespace effectsff {

namespace {

std::atomic<bool> g_quiet{false};

class OncePerRun : public google::LogSink {
public:
    void send(google::LogSeverity severity, char const* /*fullFilename*/, char const* baseFilename,
              int line, google::LogMessageTime const& time, char const* message,
              std::size_t length) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (FLAGS_v < 1) {
            if (g_quiet && severity < google::GLOG_WARNING)
                return;
            // The message text alone is the key, without severity, file or time, so two places
            // logging the same words print one line.
            if (!printed_.emplace(message, length).second)
                return;
        }
        std::string const text =
            ToString(severity, baseFilename, line, time, message, length) + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
    }

private:
    std::mutex mutex_;
    std::set<std::string> printed_;
};

}  // namespace

void PrintLogLinesOnce() {
    static OncePerRun sink;
    // Printed by the sink alone: not by glog itself, nor into log files.
    FLAGS_logtostderr = false;
    FLAGS_alsologtostderr = false;
    FLAGS_stderrthreshold = google::NUM_SEVERITIES;
    for (int s = 0; s < google::NUM_SEVERITIES; ++s)
        google::SetLogDestination(s, "");
    google::AddLogSink(&sink);
}

void QuietLogLines(bool quiet) {
    g_quiet = quiet;
}

}  // namespace effectsff
