/*
 * Ties the typed-settings video interface to the border settings and their class id.
 */
#pragma once

#include "Proc/Interfaces/IEffectWithSettings.h"
#include "Proc/Settings/SettingsEffectBorder.h"

namespace Tramid::Proc {

class IEffectBorder : public IEffectWithSettings<SettingsEffectBorder> {
public:
    static std::string const CLASS_ID;
};

}  // namespace Tramid::Proc
