/*
 * Lets a video effect take SettingsEffectNegateVideo objects directly, and declares the class id.
 */
#pragma once

#include "Proc/Interfaces/IEffectWithSettings.h"
#include "Proc/Settings/SettingsEffectNegateVideo.h"

namespace Tramid::Proc {

class IEffectNegateVideo : public IEffectWithSettings<SettingsEffectNegateVideo> {
public:
    static std::string const CLASS_ID;
};

}  // namespace Tramid::Proc
