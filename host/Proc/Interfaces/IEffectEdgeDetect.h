/*
 * Lets a video effect take SettingsEffectEdgeDetect objects directly, and declares the class id.
 */
#pragma once

#include "Proc/Interfaces/IEffectWithSettings.h"
#include "Proc/Settings/SettingsEffectEdgeDetect.h"

namespace Tramid::Proc {

class IEffectEdgeDetect : public IEffectWithSettings<SettingsEffectEdgeDetect> {
public:
    static std::string const CLASS_ID;
};

}  // namespace Tramid::Proc
