#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

// Brightness, contrast, saturation, hue and gamma as slider positions; 0 is
// "unchanged" for every one of them.
class SettingsEffectColorBalance : public SettingsBase<SettingsEffectColorBalance> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectColorBalance> const& Table();

    int32_t brightness = 0;
    int32_t contrast = 0;
    int32_t saturation = 0;
    int32_t hue = 0;  // degrees
    int32_t gamma = 0;
    int32_t gammaRed = 0;
    int32_t gammaGreen = 0;
    int32_t gammaBlue = 0;
    int32_t gammaWeight = 0;  // 0 leaves the filter's own weight

    // The weight alone changes nothing: it only scales the gamma correction.
    bool IsEmpty() const override {
        return brightness == 0 && contrast == 0 && saturation == 0 && hue == 0 && gamma == 0 &&
               gammaRed == 0 && gammaGreen == 0 && gammaBlue == 0;
    }
};

}  // namespace Tramid::Proc
