/*
 * Ties the typed-settings video interface to the channel mixing weights and declares a class id.
 */
#pragma once

#include "Proc/Interfaces/IEffectWithSettings.h"
#include "Proc/Settings/SettingsEffectColorChannelMixer.h"

namespace Tramid::Proc {

class IEffectColorChannelMixer : public IEffectWithSettings<SettingsEffectColorChannelMixer> {
public:
    static std::string const CLASS_ID;
};

}  // namespace Tramid::Proc
