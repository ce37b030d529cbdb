/*
 * Lists the set of channels to invert as one number under a single key.
 */
#include "Proc/Interfaces/IEffectNegateVideo.h"

namespace Tramid::Proc {

std::string const IEffectNegateVideo::CLASS_ID = "EffectNegateVideo";
std::string const SettingsEffectNegateVideo::CLASS_ID = "EffectNegateVideo";

SettingsTable<SettingsEffectNegateVideo> const& SettingsEffectNegateVideo::Table() {
    using S = SettingsEffectNegateVideo;
    // The limit 15 is all four bits together, 1 + 2 + 4 + 8. A value of 7 inverts the colours and
    // leaves alpha as it is.
    static auto const table = SettingsTable<S>(CLASS_ID).Add(
        "channels", &S::channels, "channels to invert: 1 red, 2 green, 4 blue, 8 alpha (sum)",
        Range(0, 15));
    return table;
}

namespace {
SettingsRegistrar<SettingsEffectNegateVideo> const g_negate;
}  // namespace

}  // namespace Tramid::Proc
