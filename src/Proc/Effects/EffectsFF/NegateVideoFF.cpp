#include "Proc/Effects/EffectsFF/NegateVideoFF.h"

#include "Proc/Effects/EffectsFF/PunctFacet.h"

namespace Tramid::Proc {

namespace {
std::string const MAIN_EFFECT_TAG = "negate";
std::string const LUT_EFFECT_TAG = "lutrgb";
// negate's first option is a component set on this FFmpeg, so "=1" no longer
// means "alpha too", and its negate_alpha option leaves alpha alone. A lut
// after it inverts alpha exactly (255 - a) in every RGBA and YUVA layout; the
// other components are named as "val" because lut's default clips YUV to
// limited range.
std::string const NEGATE_ALPHA = ",lut=c0=val:c1=val:c2=val:c3=negval";
}  // namespace

NegateVideoFF::NegateVideoFF() : TypedSettingsEffectVideoFF<IEffectNegateVideo>("") {}

boost::intrusive_ptr<IEffectNegateVideo> NegateVideoFF::Create(
    boost::intrusive_ptr<IEffectFactory const> const&) {
    return new NegateVideoFF();
}

void NegateVideoFF::SetSettingsImpl() {
    int const m = typedSettings.channels;
    DescriptionStream description;
    if ((m & 7) == 7) {
        description << MAIN_EFFECT_TAG;
        if (m & 8)
            description << NEGATE_ALPHA;
    } else {
        description << LUT_EFFECT_TAG << "='";
        if (m & 1)
            description << "r=negval:";
        if (m & 2)
            description << "g=negval:";
        if (m & 4)
            description << "b=negval:";
        if (m & 8)
            description << "a=negval:";
        description << "'";
    }
    filterDescription = description.str();
}

}  // namespace Tramid::Proc
