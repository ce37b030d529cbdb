/*
 * Lists the two deshake settings under their keys; only enabled decides IsEmpty, so a changed
 * blockSize alone does not make the effect active.
 */
#include "Proc/Settings/SettingsEffectDeshake.h"

namespace Tramid::Proc {

std::string const SettingsEffectDeshake::CLASS_ID = "EffectDeshake";

SettingsTable<SettingsEffectDeshake> const& SettingsEffectDeshake::Table() {
    using S = SettingsEffectDeshake;
    // Plain auto makes the table an object of its own, which outlives the temporary the chain
    // starts from.
    static auto const table = SettingsTable<S>(CLASS_ID)
                                  .Add("blockSize", &S::blockSize,
                                       "size of the motion-search blocks in pixels", Range(4, 128))
                                  .Add("enabled", &S::enabled, "remove camera shake (one pass)");
    return table;
}

namespace {
SettingsRegistrar<SettingsEffectDeshake> const g_deshake;
}  // namespace

}  // namespace Tramid::Proc
