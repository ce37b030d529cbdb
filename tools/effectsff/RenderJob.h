#pragma once
// A whole `apply` run started from serve's page: the tool itself run as a
// child, its standard error on a terminal of its own so that apply draws its
// progress there as it does for a user, read back by a thread.

#include <sys/types.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace effectsff {

class RenderJob {
public:
    RenderJob() = default;
    ~RenderJob();
    RenderJob(RenderJob const&) = delete;
    RenderJob& operator=(RenderJob const&) = delete;

    struct Status {
        bool started = false, running = false;
        int percent = 0;
        int exitStatus = 0;   // once ended
        std::string message;  // apply's last line
        std::string output;
    };

    // False while a run is going on. `argv[0]` is the program.
    bool Start(std::vector<std::string> const& argv, std::string const& output);
    Status Get() const;
    // Ends a run (SIGTERM: apply keeps nothing of it) and waits for it.
    void Stop();

private:
    void Read(int terminal);

    mutable std::mutex mutex_;  // guards status_ and pid_
    Status status_;
    pid_t pid_ = -1;
    std::thread reader_;
};

}  // namespace effectsff
