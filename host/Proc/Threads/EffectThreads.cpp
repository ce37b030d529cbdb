#include "Proc/Threads/EffectThreads.h"

#include <algorithm>
#include <atomic>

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

}  // namespace Tramid::Proc
