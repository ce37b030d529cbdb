#pragma once

#include <cstdint>

#include "Proc/Interfaces/IEffectWithSettings.h"
#include "Proc/Settings/SettingsEffectSmartBlur.h"

namespace Tramid::Proc {

class IEffectSmartBlur : public IEffectWithSettings<SettingsEffectSmartBlur> {
public:
    static std::string const CLASS_ID;

    // Slider ranges of the settings; the strengths are symmetric so that a
    // strength equal to its base means "no change".
    static constexpr int32_t COND_RADIUS_MIN = 0;
    static constexpr int32_t COND_RADIUS_MAX = 100;
    static constexpr int32_t COND_STRENGTH_MIN = -100;
    static constexpr int32_t COND_STRENGTH_MAX = 100;
    static constexpr int32_t COND_THRESHOLD_MIN = -100;
    static constexpr int32_t COND_THRESHOLD_MAX = 100;
};

}  // namespace Tramid::Proc
