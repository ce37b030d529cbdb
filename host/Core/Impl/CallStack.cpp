// libbacktrace reads the debug information, so frames of functions hidden
// from the dynamic symbol table still get their names, files and lines.
#define BOOST_STACKTRACE_USE_BACKTRACE
#include <boost/stacktrace.hpp>

#include <sstream>

#include "Core/Interfaces/Exception.h"

namespace Tramid {

std::string GetCallStack() {
    // Skip this function itself.
    boost::stacktrace::stacktrace const stack(1, 128);
    std::ostringstream out;
    out << stack;
    return out.str();
}

std::string DescriptionOf(std::exception const& e) {
    if (auto const* be = dynamic_cast<boost::exception const*>(&e)) {
        if (auto const* d = boost::get_error_info<TagDescription>(*be))
            return *d;
    }
    return e.what();
}

}  // namespace Tramid
