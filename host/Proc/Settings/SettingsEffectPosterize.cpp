/*
 * Lists the size of the reduced palette under a single key, where 0 switches the effect off.
 */
#include "Proc/Interfaces/IEffectPosterize.h"

namespace Tramid::Proc {

std::string const IEffectPosterize::CLASS_ID = "EffectPosterize";
std::string const SettingsEffectPosterize::CLASS_ID = "EffectPosterize";

SettingsTable<SettingsEffectPosterize> const& SettingsEffectPosterize::Table() {
    using S = SettingsEffectPosterize;
    // The limit is made with Range::Hard, not the plain Range constructor, so keep that form when
    // changing the numbers.
    static auto const table = SettingsTable<S>(CLASS_ID).Add(
        "colors", &S::colors, "number of colours of the result; 0 = off", Range::Hard(0, 256));
    return table;
}

namespace {
SettingsRegistrar<SettingsEffectPosterize> const g_posterize;
}  // namespace

}  // namespace Tramid::Proc
