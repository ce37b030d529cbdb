/*
 * Turns emboss settings into a geq expression that averages each pixel with the inverse of a
 * diagonally offset one, in grey unless colour is kept.
 */
#pragma once

#include "Proc/Effects/EffectsFF/EffectFF.h"
#include "Proc/Interfaces/IEffectFactory.h"
#include "Proc/Interfaces/IEffectEmboss.h"

namespace Tramid::Proc {

class EmbossFF : public TypedSettingsEffectVideoFF<IEffectEmboss> {
public:
    EmbossFF();
    static boost::intrusive_ptr<IEffectEmboss> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

protected:
    void SetSettingsImpl() override;
};

}  // namespace Tramid::Proc
