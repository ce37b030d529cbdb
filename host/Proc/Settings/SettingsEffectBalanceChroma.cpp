/*
 * Publishes the tone-range colour shifts as named settings. The table pairs each name with a
 * field, a help text and a range; it is built on first use and shared afterwards, while the
 * registrar at the end is constructed at start-up.
 */
#include "Proc/Interfaces/IEffectBalanceChroma.h"

namespace Tramid::Proc {

std::string const IEffectBalanceChroma::CLASS_ID = "EffectBalanceChroma";
std::string const SettingsEffectBalanceChroma::CLASS_ID = "EffectBalanceChroma";

SettingsTable<SettingsEffectBalanceChroma> const& SettingsEffectBalanceChroma::Table() {
    using S = SettingsEffectBalanceChroma;
    // One range serves all nine shifts, with the neutral value 0 in the middle.
    Range const percent(-100, 100);
    static auto const table =
        SettingsTable<S>(CLASS_ID)
            .Add("shadowsRed", &S::shadowsRed, "red shift of the shadows, percent", percent)
            .Add("shadowsGreen", &S::shadowsGreen, "green shift of the shadows, percent", percent)
            .Add("shadowsBlue", &S::shadowsBlue, "blue shift of the shadows, percent", percent)
            .Add("midtonesRed", &S::midtonesRed, "red shift of the midtones, percent", percent)
            .Add("midtonesGreen", &S::midtonesGreen, "green shift of the midtones, percent",
                 percent)
            .Add("midtonesBlue", &S::midtonesBlue, "blue shift of the midtones, percent", percent)
            .Add("highlightsRed", &S::highlightsRed, "red shift of the highlights, percent",
                 percent)
            .Add("highlightsGreen", &S::highlightsGreen, "green shift of the highlights, percent",
                 percent)
            .Add("highlightsBlue", &S::highlightsBlue, "blue shift of the highlights, percent",
                 percent);
    return table;
}

namespace {
// Has to stay below the ids, which are initialised in order of definition.
SettingsRegistrar<SettingsEffectBalanceChroma> const g_balanceChroma;
}  // namespace

}  // namespace Tramid::Proc
