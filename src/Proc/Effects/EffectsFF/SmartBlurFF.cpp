#include "Proc/Effects/EffectsFF/SmartBlurFF.h"

#include <algorithm>
#include <limits>

#include "Proc/Effects/EffectsFF/PunctFacet.h"

namespace Tramid::Proc {

double const SmartBlurFF::COND_RADIUS_MIN_FF = 0.1;
double const SmartBlurFF::COND_RADIUS_MAX_FF = 5.0;
double const SmartBlurFF::COND_STRENGTH_MIN_FF = -1.0;
double const SmartBlurFF::COND_STRENGTH_MAX_FF = 1.0;
int32_t const SmartBlurFF::COND_THRESHOLD_MIN_FF = -30;
int32_t const SmartBlurFF::COND_THRESHOLD_MAX_FF = 30;

namespace {
// A strength's distance from its base. Taken in 64 bits, as the 32-bit
// difference of two extreme values would overflow; beyond the int range
// the result is far outside the filter's limits either way.
int StrengthDifference(int32_t strength, int32_t base) {
    int64_t const d = static_cast<int64_t>(strength) - base;
    return static_cast<int>(
        std::clamp<int64_t>(d, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}  // namespace

SmartBlurFF::SmartBlurFF()
    : TypedSettingsEffectVideoFF<IEffectSmartBlur>("smartblur"),
      radiusRange{IEffectSmartBlur::COND_RADIUS_MIN, COND_RADIUS_MIN_FF,
                  IEffectSmartBlur::COND_RADIUS_MAX, COND_RADIUS_MAX_FF},
      strengthRange{IEffectSmartBlur::COND_STRENGTH_MIN, COND_STRENGTH_MIN_FF,
                    IEffectSmartBlur::COND_STRENGTH_MAX, COND_STRENGTH_MAX_FF},
      thresholdRange{
          IEffectSmartBlur::COND_THRESHOLD_MIN, static_cast<double>(COND_THRESHOLD_MIN_FF),
          IEffectSmartBlur::COND_THRESHOLD_MAX, static_cast<double>(COND_THRESHOLD_MAX_FF)} {}

boost::intrusive_ptr<IEffectSmartBlur> SmartBlurFF::Create(
    boost::intrusive_ptr<IEffectFactory const> const&) {
    return new SmartBlurFF();
}

void SmartBlurFF::SetSettingsImpl() {
    SettingsEffectSmartBlur const& s = typedSettings;
    DescriptionStream description;
    description << filterName;
    description.precision(2);
    description << "=lr=" << radiusRange(s.lumaRadius) << ":cr=" << radiusRange(s.chromaRadius);
    // The filter takes whole thresholds; the cast cuts toward zero.
    description << ":lt=" << static_cast<int>(thresholdRange(s.lumaThreshold))
                << ":ct=" << static_cast<int>(thresholdRange(s.chromaThreshold));
    description << ":ls=" << strengthRange(StrengthDifference(s.lumaStrength, s.lumaStrengthBase))
                << ":cs="
                << strengthRange(StrengthDifference(s.chromaStrength, s.chromaStrengthBase));
    filterDescription = description.str();
}

}  // namespace Tramid::Proc
