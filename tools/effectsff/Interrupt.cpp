#include "Interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <initializer_list>

namespace effectsff {

namespace {
// Lock-free atomics: set in a handler, read by every stage's thread.
std::atomic<int> g_interrupted{0};
std::atomic<int> g_terminating{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int signal) {
    g_interrupted = 1;
    if (signal != SIGINT)
        g_terminating = signal;
}
}  // namespace

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking read returns and the loop sees the flag.
    for (int const signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool Interrupted() {
    return g_interrupted != 0;
}

int TerminatingSignal() {
    return g_terminating;
}

int ReportTerminated() {
    int const signal = g_terminating;
    std::fprintf(stderr, "effectsff: stopped by %s; nothing written\n",
                 signal == SIGHUP ? "SIGHUP" : "SIGTERM");
    return 128 + signal;
}

int InterruptCallback(void*) {
    return g_interrupted ? 1 : 0;
}

}  // namespace effectsff
