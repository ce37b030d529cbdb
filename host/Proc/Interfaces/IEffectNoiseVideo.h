/*
 * Lets a video effect take SettingsEffectNoiseVideo objects directly, and declares the class id.
 */
#pragma once

#include "Proc/Interfaces/IEffectWithSettings.h"
#include "Proc/Settings/SettingsEffectNoiseVideo.h"

namespace Tramid::Proc {

class IEffectNoiseVideo : public IEffectWithSettings<SettingsEffectNoiseVideo> {
public:
    static std::string const CLASS_ID;
};

}  // namespace Tramid::Proc
