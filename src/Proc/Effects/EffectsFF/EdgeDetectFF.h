#pragma once

#include "Proc/Effects/EffectsFF/EffectFF.h"
#include "Proc/Interfaces/IEffectFactory.h"
#include "Proc/Interfaces/IEffectEdgeDetect.h"

namespace Tramid::Proc {

class EdgeDetectFF : public TypedSettingsEffectVideoFF<IEffectEdgeDetect> {
public:
    EdgeDetectFF();
    static boost::intrusive_ptr<IEffectEdgeDetect> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

protected:
    void SetSettingsImpl() override;
};

}  // namespace Tramid::Proc
