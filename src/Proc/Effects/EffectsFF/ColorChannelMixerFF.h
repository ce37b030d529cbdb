/*
 * Declares the effect that passes sixteen channel weights to colorchannelmixer; Create returns it
 * through its interface, and SetSettingsImpl rebuilds the description from the typed settings.
 */
#pragma once

#include "Proc/Effects/EffectsFF/EffectFF.h"
#include "Proc/Interfaces/IEffectColorChannelMixer.h"
#include "Proc/Interfaces/IEffectFactory.h"

namespace Tramid::Proc {

class ColorChannelMixer : public TypedSettingsEffectVideoFF<IEffectColorChannelMixer> {
public:
    ColorChannelMixer();
    static boost::intrusive_ptr<IEffectColorChannelMixer> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

protected:
    void SetSettingsImpl() override;
};

}  // namespace Tramid::Proc
