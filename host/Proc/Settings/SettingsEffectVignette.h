/*
 * Wraps an elliptic mask as settings of their own, with read access to its values.
 */
#pragma once

#include "Proc/Settings/SettingsEffectShapeMask.h"

namespace Tramid::Proc {

class SettingsEffectVignette : public SettingsBase<SettingsEffectVignette> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectVignette> const& Table();

    // The only state of the class: the getters and IsEmpty read it, so a strength of 0 in the mask
    // makes the vignette empty too.
    SettingsEffectShapeMask shape;

    double CenterX() const { return shape.centerX; }
    double CenterY() const { return shape.centerY; }
    double AspectNumerator() const { return shape.aspectNumerator; }
    double AspectDenominator() const { return shape.aspectDenominator; }
    double Strength() const { return shape.strength; }

    bool IsEmpty() const override { return shape.IsEmpty(); }
};

}  // namespace Tramid::Proc
