#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "Core/Interfaces/Exception.h"

namespace Tramid {

namespace {
// backtrace_symbols gives "module(mangled+offset) [address]"; demangle the
// middle part where possible.
std::string Demangled(char const* line) {
    std::string text(line);
    auto const open = text.find('('), plus = text.find('+', open);
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return text;
    std::string const mangled = text.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !name) return text;
    return text.substr(0, open + 1) + name.get() + text.substr(plus);
}
}  // namespace

std::string GetCallStack() {
    void* frames[64];
    int const count = backtrace(frames, 64);
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count),
                                                         &std::free);
    std::ostringstream out;
    // Frame 0 is this function.
    for (int i = 1; i < count; ++i) {
        out << '#' << (i - 1) << ' ' << (symbols ? Demangled(symbols.get()[i]) : "?") << '\n';
    }
    return out.str();
}

std::string DescriptionOf(std::exception const& e) {
    if (auto const* be = dynamic_cast<boost::exception const*>(&e)) {
        if (auto const* d = boost::get_error_info<TagDescription>(*be)) return *d;
    }
    return e.what();
}

}  // namespace Tramid
