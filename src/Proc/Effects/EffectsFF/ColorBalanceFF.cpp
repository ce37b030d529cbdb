/*
 * Translates picture adjustments into FFmpeg's eq and hue filters. SetSettingsImpl maps the
 * integer settings through the linear ranges set up in the constructor, writes the two filters
 * into separate streams, and joins whichever parts are not empty. With everything at 0 the
 * description is empty.
 */
#include "Proc/Effects/EffectsFF/ColorBalanceFF.h"

#include "Proc/Effects/EffectsFF/PunctFacet.h"

namespace Tramid::Proc {

// The low and high ranges share the pair 0 and 1, so the two halves meet at the neutral 1 although
// their slopes differ.
ColorBalanceFF::ColorBalanceFF()
    : TypedSettingsEffectVideoFF<IEffectColorBalance>(""),
      contrastRange{-127, 0, 127, 2},
      brightnessRange{-255, -1, 255, 1},
      saturationLowRange{-100, 0, 0, 1},
      saturationHighRange{0, 1, 100, 3},
      gammaLowRange{-100, 0.1, 0, 1},
      gammaHighRange{0, 1, 100, 10},
      gammaWeightRange{0, 0, 100, 1} {}

boost::intrusive_ptr<IEffectColorBalance> ColorBalanceFF::Create(
    boost::intrusive_ptr<IEffectFactory const> const&) {
    return new ColorBalanceFF();
}

void ColorBalanceFF::GenerateValue(std::ostringstream& stream, char const* name, int value,
                                   LinearMap const& range) {
    if (value != 0)
        stream << ":" << name << "=" << range(value);
}

void ColorBalanceFF::GenerateValue(std::ostringstream& stream, char const* name, int value,
                                   LinearMap const& negative, LinearMap const& positive) {
    GenerateValue(stream, name, value, value < 0 ? negative : positive);
}

void ColorBalanceFF::SetSettingsImpl() {
    SettingsEffectColorBalance const& s = typedSettings;
    // Hue is a filter of its own; the gamma weight only scales the gammas.
    bool const eq = s.brightness != 0 || s.contrast != 0 || s.saturation != 0 || s.gamma != 0 ||
                    s.gammaRed != 0 || s.gammaGreen != 0 || s.gammaBlue != 0;
    DescriptionStream eqPart;
    if (eq) {
        eqPart.precision(2);
        // Contrast is written even at 0, because it follows the "=" after the filter's name; every
        // later option starts with a colon.
        eqPart << "eq"
               << "=contrast=" << contrastRange(s.contrast);
        if (s.brightness != 0)
            eqPart << ":"
                   << "brightness"
                   << "=" << brightnessRange(s.brightness);
        GenerateValue(eqPart, "saturation", s.saturation, saturationLowRange, saturationHighRange);
        GenerateValue(eqPart, "gamma", s.gamma, gammaLowRange, gammaHighRange);
        GenerateValue(eqPart, "gamma_r", s.gammaRed, gammaLowRange, gammaHighRange);
        GenerateValue(eqPart, "gamma_g", s.gammaGreen, gammaLowRange, gammaHighRange);
        GenerateValue(eqPart, "gamma_b", s.gammaBlue, gammaLowRange, gammaHighRange);
        if (s.gammaWeight != 0)
            eqPart << ":"
                   << "gamma_weight"
                   << "=" << gammaWeightRange(s.gammaWeight);
    }
    // A stream of its own, so the two-digit precision set for eq does not reach the hue.
    DescriptionStream huePart;
    if (s.hue != 0)
        huePart << "hue=h=" << s.hue;

    std::string const eqText = eqPart.str(), hueText = huePart.str();
    // The label s carries eq's output into hue. Saturation 50 and hue 30 give
    // "eq=contrast=1:saturation=2[s];[s]hue=h=30".
    if (!eqText.empty() && !hueText.empty())
        filterDescription = eqText + "[s];[s]" + hueText;
    else if (!eqText.empty())
        filterDescription = eqText;
    else
        filterDescription = hueText;
}

}  // namespace Tramid::Proc
