#include "Interrupt.h"

#include <csignal>
#include <cstdio>
#include <initializer_list>

namespace effectsff {

namespace {
volatile std::sig_atomic_t g_interrupted = 0;
volatile std::sig_atomic_t g_terminating = 0;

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
