/*
 * Lets a video effect take SettingsEffectRotate objects directly, and declares the class id.
 */
#pragma once

#include "Proc/Interfaces/IEffectWithSettings.h"
#include "Proc/Settings/SettingsEffectRotate.h"

namespace Tramid::Proc {

class IEffectRotate : public IEffectWithSettings<SettingsEffectRotate> {
public:
    static std::string const CLASS_ID;
};

}  // namespace Tramid::Proc
