/*
 * Provides the tables of the simple and the complex resizer and the names of the scaling methods.
 * ResizerEntries builds the entries common to both, and the complex table adds the pixel format to
 * its copy. One name array serves both the tables and ResizeMethods2String, so they agree on each
 * method's name.
 */
#include "Proc/Settings/SettingsResizer.h"

#include <iterator>

#include "Proc/Interfaces/IResize.h"

namespace Tramid::Proc {

std::string const IResize::CLASS_ID = "EffectResize";
std::string const IResizeComplex::EXTENDED_CLASS_ID = "EffectResizeComplex";
std::string const SettingsResizer::CLASS_ID = "EffectResize";
std::string const SettingsResizerComplex::CLASS_ID = "EffectResizeComplex";

namespace {

// The position is the numeric value of the method, so the order must follow the enum.
char const* const g_methodNames[] = {"FastBilinear", "Bilinear", "Bicubic",  "Experimental",
                                     "Point",        "Area",     "Bicublin", "Gauss",
                                     "Sinc",         "Lanczos",  "Spline"};

// Pairs each name with its position in the form the table takes, for example 9 with "Lanczos".
std::vector<std::pair<long long, std::string>> MethodNames() {
    std::vector<std::pair<long long, std::string>> names;
    for (long long i = 0; i < static_cast<long long>(std::size(g_methodNames)); ++i)
        names.emplace_back(i, g_methodNames[i]);
    return names;
}

// The entries both resizer tables share.
template <class S>
SettingsTable<S> ResizerEntries(std::string const& classId) {
    SettingsTable<S> table(classId);
    // The value types are written out because they can't be deduced from a lambda. A width of 320
    // with height 0 turns 640x480 into 320x240. The upper limit 10 is the last index of the eleven
    // names and has to grow with them.
    table
        .template Add<uint32_t>(
            "width", [](S& s) -> uint32_t& { return s.width; },
            "target width; 0 follows the picture's aspect (both 0: the input size)")
        .template Add<uint32_t>(
            "height", [](S& s) -> uint32_t& { return s.height; },
            "target height; 0 follows the picture's aspect")
        .template Add<SettingsResizer::ResizeMethods>(
            "method", [](S& s) -> SettingsResizer::ResizeMethods& { return s.method; },
            "scaling algorithm", Range(0, 10), MethodNames());
    return table;
}

}  // namespace

std::string IResize::ResizeMethods2String(SettingsResizer::ResizeMethods method) {
    auto const i = static_cast<long long>(method);
    // A value outside the array is returned as its number, so 11 gives "11" instead of reading
    // past the end.
    if (i >= 0 && i < static_cast<long long>(std::size(g_methodNames)))
        return g_methodNames[i];
    return std::to_string(i);
}

SettingsTable<SettingsResizer> const& SettingsResizer::Table() {
    static auto const table = ResizerEntries<SettingsResizer>(CLASS_ID);
    return table;
}

SettingsTable<SettingsResizerComplex> const& SettingsResizerComplex::Table() {
    using S = SettingsResizerComplex;
    static auto const table = ResizerEntries<S>(CLASS_ID).Add(
        "pixelFormat", &S::pixelFormat,
        "output pixel format as FFmpeg names it (rgb24, gray, ...); empty keeps the input's");
    return table;
}

namespace {
// Objects at this level are initialised in the order of their definition, so the CLASS_ID strings
// above are ready before these registrars are constructed.
SettingsRegistrar<SettingsResizer> const g_resizer;
SettingsRegistrar<SettingsResizerComplex> const g_resizerComplex;
}  // namespace

}  // namespace Tramid::Proc
