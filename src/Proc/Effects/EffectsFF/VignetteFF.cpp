/*
 * Turns strength, centre and aspect settings into the option text of FFmpeg's vignette filter.
 */
#include "Proc/Effects/EffectsFF/VignetteFF.h"

#include "Core/Interfaces/Property.h"
#include "Proc/Effects/EffectsFF/PunctFacet.h"

namespace Tramid::Proc {

namespace {
std::string const MAIN_EFFECT_TAG = "vignette";
double const HALF_PI = 1.5707963267948966;
}  // namespace

VignetteFF::VignetteFF() : TypedSettingsEffectVideoFF<IEffectVignette>("") {}

boost::intrusive_ptr<IEffectVignette> VignetteFF::Create(
    boost::intrusive_ptr<IEffectFactory const> const&) {
    return new VignetteFF();
}

void VignetteFF::SetSettingsImpl() {
    SettingsEffectVignette const& s = typedSettings;
    // The filter takes a rational here; written as two integers, it is untouched by the stream
    // precision set below.
    Core::Ratio const aspect =
        Core::RatioFromDoubleApprox(s.AspectNumerator() / s.AspectDenominator(), 1000);
    DescriptionStream description;
    description << MAIN_EFFECT_TAG;
    description.precision(2);
    description << "=";
    // Strength 0 to 10 spans the filter's angle 0 to pi/2.
    description << "a=" << s.Strength() * HALF_PI / 10.0;
    // The centre is a fraction of the frame, written as a divisor: 0.5 gives x0=w/2. The filter
    // itself evaluates w and h, so no frame size is needed here.
    description << ":"
                << "x0=w/" << 1.0 / s.CenterX() << ":"
                << "y0=h/" << 1.0 / s.CenterY();
    description << ":"
                << "aspect=" << aspect.numerator() << "/" << aspect.denominator();
    filterDescription = description.str();
}

}  // namespace Tramid::Proc
