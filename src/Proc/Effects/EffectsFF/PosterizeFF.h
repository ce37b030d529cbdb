#pragma once

#include "Proc/Effects/EffectsFF/EffectFF.h"
#include "Proc/Interfaces/IEffectFactory.h"
#include "Proc/Interfaces/IEffectPosterize.h"

namespace Tramid::Proc {

class PosterizeFF : public TypedSettingsEffectVideoFF<IEffectPosterize> {
public:
    PosterizeFF();
    static boost::intrusive_ptr<IEffectPosterize> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

protected:
    void SetSettingsImpl() override;
};

}  // namespace Tramid::Proc
