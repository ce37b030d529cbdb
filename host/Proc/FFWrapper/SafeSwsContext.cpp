/*
 * Keeps the process-wide count of built scaling contexts in a relaxed atomic, as the number orders
 * no other data.
 */
#include "Proc/FFWrapper/SafeSwsContext.h"

#include <atomic>

namespace Tramid::Proc {

namespace {
std::atomic<unsigned long> g_built{0};
}  // namespace

unsigned long SafeSwsContext::Built() {
    return g_built.load(std::memory_order_relaxed);
}

void SafeSwsContext::CountBuilt() {
    g_built.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace Tramid::Proc
