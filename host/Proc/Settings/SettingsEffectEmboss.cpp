/*
 * Lists the emboss offsets and the colour switch under their keys.
 */
#include "Proc/Interfaces/IEffectEmboss.h"

namespace Tramid::Proc {

std::string const IEffectEmboss::CLASS_ID = "EffectEmboss";
std::string const SettingsEffectEmboss::CLASS_ID = "EffectEmboss";

SettingsTable<SettingsEffectEmboss> const& SettingsEffectEmboss::Table() {
    using S = SettingsEffectEmboss;
    // A negative offset compares with the neighbour on the opposite side. The second offset
    // matters through IsEmpty: with offset 0 and offset2 5 the settings are not empty, while
    // keepColor alone leaves them empty.
    static auto const table =
        SettingsTable<S>(CLASS_ID)
            .Add("offset", &S::offset, "distance in pixels to the compared neighbour",
                 Range(-16, 16))
            .Add("offset2", &S::offset2, "second offset (only makes the effect active)",
                 Range(-16, 16))
            .Add("keepColor", &S::keepColor, "keep the colours instead of turning grey");
    return table;
}

namespace {
SettingsRegistrar<SettingsEffectEmboss> const g_emboss;
}  // namespace

}  // namespace Tramid::Proc
