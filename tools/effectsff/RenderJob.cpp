/*
 * Runs a program as a child whose standard error is a pseudo-terminal, and turns what it prints
 * there into a status that other threads can read. Start spawns the child and hands the terminal
 * to a reader thread; that thread splits the output into lines, reaps the child at the end and
 * records its exit status. Get copies the status under the mutex, and Stop signals the child and
 * waits for the reader.
 */
#include "RenderJob.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

extern char** environ;

namespace effectsff {

RenderJob::~RenderJob() {
    Stop();
}

bool RenderJob::Start(std::vector<std::string> const& argv, std::string const& output) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (status_.running)
            return false;
    }
    // The reader of an ended run is still joinable, and assigning a new thread over it would
    // terminate the process.
    if (reader_.joinable())
        reader_.join();
    int const terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    // The other side can be opened only after grantpt and unlockpt; its name is what the child
    // opens as descriptor 2.
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0 ||
        ptsname_r(terminal, name, sizeof name) != 0) {
        if (terminal >= 0)
            close(terminal);
        throw std::runtime_error("cannot open a terminal for the run");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, name, O_RDWR | O_NOCTTY, 0);
    // Nothing of the server's (its sockets) goes with the run.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group: Ctrl-C at the server's terminal stops the
    // server, which ends the run with SIGTERM, and apply then keeps nothing.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    // The pointers borrow the strings of argv, which outlive the spawn call.
    std::vector<char*> raw;
    for (auto const& a : argv)
        raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    pid_t pid = -1;
    int const rc = posix_spawn(&pid, raw[0], &actions, &attributes, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        close(terminal);
        throw std::runtime_error("cannot start the run");
    }
    {
        // Set before the reader starts, since Read takes the pid from here and writes into this
        // status.
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = Status{};
        status_.started = status_.running = true;
        status_.output = output;
        pid_ = pid;
    }
    reader_ = std::thread([this, terminal] { Read(terminal); });
    return true;
}

RenderJob::Status RenderJob::Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

void RenderJob::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (status_.running && pid_ > 0)
            kill(pid_, SIGTERM);
    }
    // Joined without the mutex held: Read needs it to store its last lines and the exit status.
    if (reader_.joinable())
        reader_.join();
}

void RenderJob::Read(int terminal) {
    // apply redraws its bar after a carriage return; other lines end in
    // new lines. The bar is "[===   ]  42%  frame ...".
    std::string line;
    auto const take = [&] {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.pop_back();
        // A terminal sends a new line as carriage return and new line, so the second of the two
        // finds nothing to take.
        if (line.empty())
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        int percent = 0;
        // In "[===   ]  42%  frame" the scan starts after the bracket, skips the blanks and reads
        // 42. Lines of another form become the message.
        auto const bar = line.find("] ");
        if (line[0] == '[' && bar != std::string::npos &&
            std::sscanf(line.c_str() + bar + 1, "%d%%", &percent) == 1) {
            status_.percent = percent;
        } else {
            status_.message = line;
        }
        line.clear();
    };
    char buffer[4096];
    for (;;) {
        ssize_t const n = read(terminal, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // The run's end closes the terminal's other side: EIO.
        if (n <= 0)
            break;
        // A read may end in the middle of a line; the rest is kept in line for the next read.
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\r' || buffer[i] == '\n') {
                take();
            } else {
                line += buffer[i];
            }
        }
    }
    take();
    close(terminal);
    pid_t pid;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pid = pid_;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(mutex_);
    status_.running = false;
    // As shells count it: a child ended by SIGTERM (15) gives 128 + 15 = 143.
    status_.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (status_.exitStatus == 0)
        status_.percent = 100;
    pid_ = -1;
}

}  // namespace effectsff
