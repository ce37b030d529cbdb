/*
 * Describes a plain negate filter when red, green and blue are all selected and a per-channel
 * lutrgb otherwise; alpha is inverted only on request.
 */
#pragma once

#include "Proc/Effects/EffectsFF/EffectFF.h"
#include "Proc/Interfaces/IEffectFactory.h"
#include "Proc/Interfaces/IEffectNegateVideo.h"

namespace Tramid::Proc {

class NegateVideoFF : public TypedSettingsEffectVideoFF<IEffectNegateVideo> {
public:
    NegateVideoFF();
    static boost::intrusive_ptr<IEffectNegateVideo> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

protected:
    void SetSettingsImpl() override;
};

}  // namespace Tramid::Proc
