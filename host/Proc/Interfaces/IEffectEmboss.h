/*
 * Lets a video effect take SettingsEffectEmboss objects directly, and declares the class id.
 */
#pragma once

#include "Proc/Interfaces/IEffectWithSettings.h"
#include "Proc/Settings/SettingsEffectEmboss.h"

namespace Tramid::Proc {

class IEffectEmboss : public IEffectWithSettings<SettingsEffectEmboss> {
public:
    static std::string const CLASS_ID;
};

}  // namespace Tramid::Proc
