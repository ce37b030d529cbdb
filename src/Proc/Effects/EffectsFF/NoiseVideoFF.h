/*
 * Declares the noise effect, whose strength, seed and method settings become a filter description
 * in SetSettingsImpl; clients get it as an IEffectNoiseVideo through Create.
 */
#pragma once

#include "Proc/Effects/EffectsFF/EffectFF.h"
#include "Proc/Interfaces/IEffectFactory.h"
#include "Proc/Interfaces/IEffectNoiseVideo.h"

namespace Tramid::Proc {

class NoiseVideoFF : public TypedSettingsEffectVideoFF<IEffectNoiseVideo> {
public:
    NoiseVideoFF();
    static boost::intrusive_ptr<IEffectNoiseVideo> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

protected:
    void SetSettingsImpl() override;
};

}  // namespace Tramid::Proc
