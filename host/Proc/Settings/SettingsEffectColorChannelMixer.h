#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

// A 4x4 mixing matrix: each output channel as a weighted sum of the input's
// red, green, blue and alpha.
class SettingsEffectColorChannelMixer : public SettingsBase<SettingsEffectColorChannelMixer> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectColorChannelMixer> const& Table();

    double rr = 1, rg = 0, rb = 0, ra = 0;
    double gr = 0, gg = 1, gb = 0, ga = 0;
    double br = 0, bg = 0, bb = 1, ba = 0;
    double ar = 0, ag = 0, ab = 0, aa = 1;

    bool IsEmpty() const override {
        return rr == 1 && rg == 0 && rb == 0 && ra == 0 && gr == 0 && gg == 1 && gb == 0 &&
               ga == 0 && br == 0 && bg == 0 && bb == 1 && ba == 0 && ar == 0 && ag == 0 &&
               ab == 0 && aa == 1;
    }
};

}  // namespace Tramid::Proc
