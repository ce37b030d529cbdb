/*
 * Ties the typed-settings video interface to the vignette settings and their class id.
 */
#pragma once

#include "Proc/Interfaces/IEffectWithSettings.h"
#include "Proc/Settings/SettingsEffectVignette.h"

namespace Tramid::Proc {

class IEffectVignette : public IEffectWithSettings<SettingsEffectVignette> {
public:
    static std::string const CLASS_ID;
};

}  // namespace Tramid::Proc
