/*
 * Reduces a picture to a limited number of colours through FFmpeg's elbg filter, with the colour
 * count as its codebook length.
 */
#include "Proc/Effects/EffectsFF/PosterizeFF.h"

#include "Proc/Effects/EffectsFF/PunctFacet.h"

namespace Tramid::Proc {

namespace {
std::string const MAIN_EFFECT_TAG = "elbg";
}

PosterizeFF::PosterizeFF() : TypedSettingsEffectVideoFF<IEffectPosterize>("") {}

boost::intrusive_ptr<IEffectPosterize> PosterizeFF::Create(
    boost::intrusive_ptr<IEffectFactory const> const&) {
    return new PosterizeFF();
}

void PosterizeFF::SetSettingsImpl() {
    DescriptionStream description;
    description << MAIN_EFFECT_TAG << "=l=" << typedSettings.colors;
    filterDescription = description.str();
}

std::string PosterizeFF::DescriptionFor(PixFmt, Conf::FrameInfo const&) const {
    // SetSettingsImpl accepts a larger count without complaint; the throw comes only when a
    // description is asked for. 256 still passes, 257 does not.
    if (typedSettings.colors > MAX_COLORS) {
        TRAMID_THROW(EffectException, "Posterization takes at most 256 colours");
    }
    return filterDescription;
}

}  // namespace Tramid::Proc
