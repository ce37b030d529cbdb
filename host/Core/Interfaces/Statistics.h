#pragma once

#include <string>

#include "Core/Interfaces/Property.h"

namespace Tramid::Core {

struct PerformanceTimer {
    static std::string const IMPL_NAME;  // key of the implementation name
};

// A statistics node named `name` holding the processed count and the value.
Property MakeStatistics(std::string const& name, long long value, unsigned long count);

}  // namespace Tramid::Core
