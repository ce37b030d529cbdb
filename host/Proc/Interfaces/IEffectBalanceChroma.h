/*
 * Ties the typed-settings video interface to the tone-range colour shifts and declares their class
 * id.
 */
#pragma once

#include "Proc/Interfaces/IEffectWithSettings.h"
#include "Proc/Settings/SettingsEffectBalanceChroma.h"

namespace Tramid::Proc {

class IEffectBalanceChroma : public IEffectWithSettings<SettingsEffectBalanceChroma> {
public:
    static std::string const CLASS_ID;
};

}  // namespace Tramid::Proc
