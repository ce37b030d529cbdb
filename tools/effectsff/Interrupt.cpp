#include "Interrupt.h"

#include <csignal>

namespace effectsff {

namespace {
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}
}  // namespace

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking read returns and the loop sees the flag.
    sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() {
    return g_interrupted != 0;
}

int InterruptCallback(void*) {
    return g_interrupted ? 1 : 0;
}

}  // namespace effectsff
