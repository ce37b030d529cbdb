#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

// Slider positions within IEffectSmartBlur's COND_* limits. The applied
// strength is the distance of each strength from its base.
class SettingsEffectSmartBlur : public SettingsBase<SettingsEffectSmartBlur> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectSmartBlur> const& Table();

    int32_t lumaRadius = 18;  // about one pixel
    int32_t chromaRadius = 18;
    int32_t lumaStrength = 0;
    int32_t chromaStrength = 0;
    int32_t lumaStrengthBase = 0;
    int32_t chromaStrengthBase = 0;
    int32_t lumaThreshold = 0;
    int32_t chromaThreshold = 0;

    bool IsEmpty() const override {
        return lumaStrength == lumaStrengthBase && chromaStrength == chromaStrengthBase;
    }
};

}  // namespace Tramid::Proc
