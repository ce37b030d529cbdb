#pragma once

#include "Proc/Effects/EffectsFF/EffectFF.h"
#include "Proc/Interfaces/IEffectBorder.h"
#include "Proc/Interfaces/IEffectFactory.h"

namespace Tramid::Proc {

class BorderFF : public TypedSettingsEffectVideoFF<IEffectBorder> {
public:
    BorderFF();
    static boost::intrusive_ptr<IEffectBorder> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

protected:
    void SetSettingsImpl() override;
};

}  // namespace Tramid::Proc
