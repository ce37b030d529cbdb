#include "Proc/Effects/EffectsFF/EmbossFF.h"

#include "Proc/Effects/EffectsFF/PunctFacet.h"

namespace Tramid::Proc {

EmbossFF::EmbossFF() : TypedSettingsEffectVideoFF<IEffectEmboss>("") {}

boost::intrusive_ptr<IEffectEmboss> EmbossFF::Create(
    boost::intrusive_ptr<IEffectFactory const> const&) {
    return new EmbossFF();
}

void EmbossFF::SetSettingsImpl() {
    int const offset = typedSettings.offset;
    DescriptionStream description;
    description << std::showpos;
    description << "geq=lum_expr='(p(X,Y)+(256-p(X" << offset << ",Y" << offset << ")))/2'";
    // geq samples bilinearly by default here, which reads past the last row
    // and column; nearest sampling gives the formula exactly.
    description << std::noshowpos << ":i=n";
    if (!typedSettings.keepColor)
        description << ",format=gray";
    filterDescription = description.str();
}

}  // namespace Tramid::Proc
