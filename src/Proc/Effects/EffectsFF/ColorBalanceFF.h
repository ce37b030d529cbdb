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
    using Range = Linear<int, double>;

    void SetSettingsImpl() override;

    // ":name=mapped value", or nothing for 0.
    static void GenerateValue(std::ostringstream& stream, char const* name, int value,
                              Range const& range);
    // The same with the map chosen by the value's sign.
    static void GenerateValue(std::ostringstream& stream, char const* name, int value,
                              Range const& negative, Range const& positive);

    Range contrastRange;
    Range brightnessRange;
    Range saturationLowRange;
    Range saturationHighRange;
    Range gammaLowRange;
    Range gammaHighRange;
    Range gammaWeightRange;
};

}  // namespace Tramid::Proc
