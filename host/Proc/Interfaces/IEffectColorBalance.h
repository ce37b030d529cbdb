/*
 * Ties the typed-settings video interface to the brightness, contrast, hue and gamma settings.
 */
#pragma once

#include "Proc/Interfaces/IEffectWithSettings.h"
#include "Proc/Settings/SettingsEffectColorBalance.h"

namespace Tramid::Proc {

class IEffectColorBalance : public IEffectWithSettings<SettingsEffectColorBalance> {
public:
    static std::string const CLASS_ID;
};

}  // namespace Tramid::Proc
