/*
 * Holds the mode and thresholds of the edge detector, which have no neutral combination.
 */
#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

class SettingsEffectEdgeDetect : public SettingsBase<SettingsEffectEdgeDetect> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectEdgeDetect> const& Table();

    struct Mode {
        enum Value : int32_t { WIRES = 1, COLORMIX = 2 };
    };

    Mode::Value mode = Mode::WIRES;
    // Levels 20 and 50 on a scale of 255, about 0.078 and 0.196.
    double low = 20.0 / 255.0;  // the filter's own defaults
    double high = 50.0 / 255.0;

    bool IsEmpty() const override { return false; }
};

}  // namespace Tramid::Proc
