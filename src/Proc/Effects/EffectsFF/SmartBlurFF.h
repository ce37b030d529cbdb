/*
 * Maps the host's integer blur settings linearly onto the option ranges of FFmpeg's smartblur and
 * writes them out as a filter description.
 */
#pragma once

#include <cstdint>

#include "Proc/Effects/EffectsFF/EffectFF.h"
#include "Proc/Effects/EffectsFF/Export.h"
#include "Proc/Interfaces/IEffectFactory.h"
#include "Proc/Interfaces/IEffectSmartBlur.h"

namespace Tramid::Proc {

class SmartBlurFF : public TypedSettingsEffectVideoFF<IEffectSmartBlur> {
public:
    // The option limits of FFmpeg's smartblur; hosts may read them.
    EFFECTSFF_EXPORT static double const COND_RADIUS_MIN_FF;
    EFFECTSFF_EXPORT static double const COND_RADIUS_MAX_FF;
    EFFECTSFF_EXPORT static double const COND_STRENGTH_MIN_FF;
    EFFECTSFF_EXPORT static double const COND_STRENGTH_MAX_FF;
    EFFECTSFF_EXPORT static int32_t const COND_THRESHOLD_MIN_FF;
    EFFECTSFF_EXPORT static int32_t const COND_THRESHOLD_MAX_FF;

    SmartBlurFF();
    static boost::intrusive_ptr<IEffectSmartBlur> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

protected:
    // Rebuilds filterDescription from typedSettings; each strength enters as its distance from its
    // base.
    void SetSettingsImpl() override;

    Linear<int, double> radiusRange;
    Linear<int, double> strengthRange;
    // Yields a double that SetSettingsImpl cuts toward zero, so 2.9 becomes 2 and -2.9 becomes -2.
    Linear<int, double> thresholdRange;
};

}  // namespace Tramid::Proc
