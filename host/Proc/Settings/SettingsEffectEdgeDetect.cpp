/*
 * Lists the edge detector's mode and its two thresholds, with names for the modes.
 */
#include "Proc/Interfaces/IEffectEdgeDetect.h"

namespace Tramid::Proc {

std::string const IEffectEdgeDetect::CLASS_ID = "EffectEdgeDetect";
std::string const SettingsEffectEdgeDetect::CLASS_ID = "EffectEdgeDetect";

SettingsTable<SettingsEffectEdgeDetect> const& SettingsEffectEdgeDetect::Table() {
    using S = SettingsEffectEdgeDetect;
    // The mode range starts at 1 because the enum has no value 0. The thresholds are fractions of
    // full scale, not levels: level 51 of 255 is entered as 0.2.
    static auto const table =
        SettingsTable<S>(CLASS_ID)
            .Add("mode", &S::mode, "1 wires, 2 colour mix", Range(1, 2),
                 {{S::Mode::WIRES, "wires"}, {S::Mode::COLORMIX, "colormix"}})
            .Add("low", &S::low, "low threshold of the edge detector", Range(0, 1))
            .Add("high", &S::high, "high threshold of the edge detector", Range(0, 1));
    return table;
}

namespace {
SettingsRegistrar<SettingsEffectEdgeDetect> const g_edgeDetect;
}  // namespace

}  // namespace Tramid::Proc
