/*
 * Builds the small property node, with a count and a value, that carries a statistic.
 */
#include "Core/Interfaces/Statistics.h"

namespace Tramid::Core {

std::string const PerformanceTimer::IMPL_NAME = "ImplName";

Property MakeStatistics(std::string const& name, long long value, unsigned long count) {
    Property statistics(name);
    // The cast picks the 64-bit assignment; an unsigned long would match several of Property's
    // assignments equally well.
    statistics.SetChildT("Count", static_cast<long long>(count));
    statistics.SetChildT("Value", value);
    return statistics;
}

}  // namespace Tramid::Core
