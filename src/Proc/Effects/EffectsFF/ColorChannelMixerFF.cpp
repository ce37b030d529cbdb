/*
 * Writes a four by four channel matrix as the text of FFmpeg's colorchannelmixer filter;
 * SetSettingsImpl flattens the typed settings into one ordered list.
 */
#include "Proc/Effects/EffectsFF/ColorChannelMixerFF.h"

#include "Proc/Effects/EffectsFF/PunctFacet.h"

namespace Tramid::Proc {

namespace {
std::string const MAIN_EFFECT_TAG = "colorchannelmixer";
}  // namespace

ColorChannelMixer::ColorChannelMixer() : TypedSettingsEffectVideoFF<IEffectColorChannelMixer>("") {}

boost::intrusive_ptr<IEffectColorChannelMixer> ColorChannelMixer::Create(
    boost::intrusive_ptr<IEffectFactory const> const&) {
    return new ColorChannelMixer();
}

void ColorChannelMixer::SetSettingsImpl() {
    SettingsEffectColorChannelMixer const& s = typedSettings;
    // The filter takes its options by position in this order.
    double const matrix[] = {s.rr, s.rg, s.rb, s.ra, s.gr, s.gg, s.gb, s.ga,
                             s.br, s.bg, s.bb, s.ba, s.ar, s.ag, s.ab, s.aa};
    DescriptionStream description;
    description << MAIN_EFFECT_TAG;
    description.precision(10);
    description << "=";
    char const* separator = "";
    // Zeros are written too, since leaving one out would shift every value after it. The identity
    // matrix gives "1:0:0:0:0:1:0:0:0:0:1:0:0:0:0:1" after the equals sign.
    for (double value : matrix) {
        description << separator << value;
        separator = ":";
    }
    filterDescription = description.str();
}

}  // namespace Tramid::Proc
