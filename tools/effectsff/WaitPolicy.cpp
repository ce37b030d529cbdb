#include "WaitPolicy.h"

#include <unistd.h>

#include <cstdlib>

namespace effectsff {

void PassiveOpenMPWaits(char** argv) {
    if (std::getenv("OMP_WAIT_POLICY"))
        return;
    setenv("OMP_WAIT_POLICY", "passive", 1);
    execv("/proc/self/exe", argv);
    // No /proc: the run goes on with the runtime's default.
}

}  // namespace effectsff
