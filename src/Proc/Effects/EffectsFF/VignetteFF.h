/*
 * Declares the vignette effect, which runs FFmpeg's filter from a description built out of its
 * typed settings.
 */
#pragma once

#include "Proc/Effects/EffectsFF/EffectFF.h"
#include "Proc/Interfaces/IEffectVignette.h"
#include "Proc/Interfaces/IEffectFactory.h"

namespace Tramid::Proc {

class VignetteFF : public TypedSettingsEffectVideoFF<IEffectVignette> {
public:
    VignetteFF();
    static boost::intrusive_ptr<IEffectVignette> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

protected:
    // Replaces the whole filterDescription, keeping nothing from earlier settings.
    void SetSettingsImpl() override;
};

}  // namespace Tramid::Proc
