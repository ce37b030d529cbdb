/*
 * Builds the mask's own table through the same AddParameters that classes embedding a mask use.
 */
#include "Proc/Settings/SettingsEffectShapeMask.h"

namespace Tramid::Proc {

std::string const SettingsEffectShapeMask::CLASS_ID = "EffectShapeMask";

SettingsTable<SettingsEffectShapeMask> const& SettingsEffectShapeMask::Table() {
    using M = SettingsEffectShapeMask;
    static auto const table = [] {
        SettingsTable<M> t(CLASS_ID);
        // The lambda returns by value, so the table is copied out before the local t ends.
        return AddParameters<M>(t, [](M& m) -> M& { return m; });
    }();
    return table;
}

}  // namespace Tramid::Proc
