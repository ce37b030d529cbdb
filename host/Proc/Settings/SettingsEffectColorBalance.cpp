/*
 * Lists the colour sliders with the limits and meaning of each position, in a table built once by
 * Table(). Each slider has 0 as its neutral position, and IsEmpty relies on that by comparing the
 * sliders with 0, leaving out only gammaWeight. Moving a neutral position would need a change in
 * both places.
 */
#include "Proc/Interfaces/IEffectColorBalance.h"

namespace Tramid::Proc {

std::string const IEffectColorBalance::CLASS_ID = "EffectColorBalance";
std::string const SettingsEffectColorBalance::CLASS_ID = "EffectColorBalance";

SettingsTable<SettingsEffectColorBalance> const& SettingsEffectColorBalance::Table() {
    using S = SettingsEffectColorBalance;
    // Shared by the overall gamma and the three channel gammas, so that equal positions mean equal
    // strength. The ends stand for 0.1 and 10, which are reciprocal around the unchanged middle.
    Range const gamma(-100, 100);
    static auto const table =
        SettingsTable<S>(CLASS_ID)
            .Add("brightness", &S::brightness, "brightness shift; 0 = unchanged", Range(-255, 255))
            .Add("contrast", &S::contrast, "contrast; -127 flat, 0 unchanged, 127 doubled",
                 Range(-127, 127))
            .Add("saturation", &S::saturation, "saturation; -100 grey, 0 unchanged, 100 tripled",
                 Range(-100, 100))
            .Add("hue", &S::hue, "hue rotation in degrees", Range(-180, 180))
            .Add("gamma", &S::gamma, "gamma; -100 = 0.1, 0 unchanged, 100 = 10", gamma)
            .Add("gammaRed", &S::gammaRed, "red gamma, as gamma", gamma)
            .Add("gammaGreen", &S::gammaGreen, "green gamma, as gamma", gamma)
            .Add("gammaBlue", &S::gammaBlue, "blue gamma, as gamma", gamma)
            .Add("gammaWeight", &S::gammaWeight,
                 "how much gamma acts on bright parts, percent; 0 = the filter's default (all)",
                 Range(0, 100));
    return table;
}

namespace {
SettingsRegistrar<SettingsEffectColorBalance> const g_colorBalance;
}  // namespace

}  // namespace Tramid::Proc
