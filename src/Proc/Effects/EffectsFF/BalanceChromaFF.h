/*
 * Declares the effect that writes nine colour settings as a colorbalance description; Create hands
 * it out through its interface, and SetSettingsImpl rebuilds the text.
 */
#pragma once

#include "Proc/Effects/EffectsFF/EffectFF.h"
#include "Proc/Interfaces/IEffectBalanceChroma.h"
#include "Proc/Interfaces/IEffectFactory.h"

namespace Tramid::Proc {

class BalanceChromaFF : public TypedSettingsEffectVideoFF<IEffectBalanceChroma> {
public:
    BalanceChromaFF();
    static boost::intrusive_ptr<IEffectBalanceChroma> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

protected:
    void SetSettingsImpl() override;
};

}  // namespace Tramid::Proc
