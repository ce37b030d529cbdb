/*
 * Lets a video effect take SettingsEffectPosterize objects directly, and declares the class id.
 */
#pragma once

#include "Proc/Interfaces/IEffectWithSettings.h"
#include "Proc/Settings/SettingsEffectPosterize.h"

namespace Tramid::Proc {

class IEffectPosterize : public IEffectWithSettings<SettingsEffectPosterize> {
public:
    static std::string const CLASS_ID;
};

}  // namespace Tramid::Proc
