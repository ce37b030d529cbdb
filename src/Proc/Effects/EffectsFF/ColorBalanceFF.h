/*
 * Declares the effect that expresses brightness, contrast, saturation, gamma and hue settings as
 * eq and hue filter text, using linear maps held as members.
 */
#pragma once

#include <sstream>

#include "Proc/Effects/EffectsFF/EffectFF.h"
#include "Proc/Interfaces/IEffectColorBalance.h"
#include "Proc/Interfaces/IEffectFactory.h"

namespace Tramid::Proc {

class ColorBalanceFF : public TypedSettingsEffectVideoFF<IEffectColorBalance> {
public:
    ColorBalanceFF();
    static boost::intrusive_ptr<IEffectColorBalance> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

protected:
    using LinearMap = Linear<int, double>;

    void SetSettingsImpl() override;

    // ":name=mapped value", or nothing for 0.
    static void GenerateValue(std::ostringstream& stream, char const* name, int value,
                              LinearMap const& range);
    // The same with the map chosen by the value's sign.
    static void GenerateValue(std::ostringstream& stream, char const* name, int value,
                              LinearMap const& negative, LinearMap const& positive);

    // Set up by the constructor. Saturation and gamma have a low map for negative settings and a
    // high one for the rest, since one straight line could not give both slopes.
    LinearMap contrastRange;
    LinearMap brightnessRange;
    LinearMap saturationLowRange;
    LinearMap saturationHighRange;
    LinearMap gammaLowRange;
    LinearMap gammaHighRange;
    LinearMap gammaWeightRange;
};

}  // namespace Tramid::Proc
