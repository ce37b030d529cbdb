#pragma once

#include <functional>

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

// An elliptic mask: centre as fractions of the frame, the ellipse's aspect
// as a quotient, and how strongly the mask darkens.
class SettingsEffectShapeMask : public SettingsBase<SettingsEffectShapeMask> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectShapeMask> const& Table();

    double centerX = 0.5;
    double centerY = 0.5;
    double aspectNumerator = 1;
    double aspectDenominator = 1;
    double strength = 0;

    bool IsEmpty() const override { return strength == 0; }

    // The mask's parameters in a table of a class that embeds it, under the
    // same keys, so that both trees read alike.
    template <class S>
    static SettingsTable<S>& AddParameters(SettingsTable<S>& table,
                                           std::function<SettingsEffectShapeMask&(S&)> mask) {
        using M = SettingsEffectShapeMask;
        auto const field = [mask](double M::*member) {
            return std::function<double&(S&)>(
                [mask, member](S& s) -> double& { return mask(s).*member; });
        };
        return table
            .template Add<double>("centerX", field(&M::centerX), "centre as a part of the width",
                                  Range(0, 1))
            .template Add<double>("centerY", field(&M::centerY), "centre as a part of the height",
                                  Range(0, 1))
            .template Add<double>("aspectNumerator", field(&M::aspectNumerator),
                                  "aspect of the shape: numerator / denominator", Range(0, 100))
            .template Add<double>("aspectDenominator", field(&M::aspectDenominator),
                                  "aspect of the shape: numerator / denominator", Range(0, 100))
            .template Add<double>("strength", field(&M::strength),
                                  "how strongly the mask darkens; 0 = off", Range(0, 10));
    }
};

}  // namespace Tramid::Proc
