/*
 * Builds the vignette's table entirely from the entries of the mask it embeds, under the mask's
 * own keys.
 */
#include "Proc/Interfaces/IEffectVignette.h"

namespace Tramid::Proc {

std::string const IEffectVignette::CLASS_ID = "EffectVignette";
std::string const SettingsEffectVignette::CLASS_ID = "EffectVignette";

SettingsTable<SettingsEffectVignette> const& SettingsEffectVignette::Table() {
    using S = SettingsEffectVignette;
    static auto const table = [] {
        SettingsTable<S> t(CLASS_ID);
        // The accessor leads each entry to the shape inside the given settings object, so values
        // are stored there.
        return SettingsEffectShapeMask::AddParameters<S>(
            t, [](S& s) -> SettingsEffectShapeMask& { return s.shape; });
    }();
    return table;
}

namespace {
SettingsRegistrar<SettingsEffectVignette> const g_vignette;
}  // namespace

}  // namespace Tramid::Proc
