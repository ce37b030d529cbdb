#include "Proc/Threads/EffectThreads.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace Tramid::Proc {

namespace {
std::atomic<int> g_effectThreads{0};
}

void SetEffectThreads(int count) {
    g_effectThreads.store(std::max(count, 0));
}

int GetEffectThreads() {
    return g_effectThreads.load();
}

int EffectThreadLimit() {
    int const requested = GetEffectThreads();
    if (requested > 0)
        return requested;
    // Asked once: every sliced filter run of every frame comes here.
    static int const cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return cores;
}

}  // namespace Tramid::Proc
