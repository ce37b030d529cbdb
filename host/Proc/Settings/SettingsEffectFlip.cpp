/*
 * Lists the two mirror switches under their keys; they are independent, and setting both gives the
 * same picture as a turn by 180 degrees.
 */
#include "Proc/Settings/SettingsEffectFlip.h"

namespace Tramid::Proc {

std::string const SettingsEffectFlip::CLASS_ID = "EffectFlip";

SettingsTable<SettingsEffectFlip> const& SettingsEffectFlip::Table() {
    using S = SettingsEffectFlip;
    // Both entries are booleans and so take no range.
    static auto const table = SettingsTable<S>(CLASS_ID)
                                  .Add("horizontal", &S::horizontal, "mirror left to right")
                                  .Add("vertical", &S::vertical, "mirror top to bottom");
    return table;
}

namespace {
SettingsRegistrar<SettingsEffectFlip> const g_flip;
}  // namespace

}  // namespace Tramid::Proc
