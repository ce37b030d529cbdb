#pragma once

#include "Proc/Effects/EffectsFF/EffectFF.h"
#include "Proc/Interfaces/IEffectFactory.h"
#include "Proc/Interfaces/IEffectPosterize.h"

namespace Tramid::Proc {

class PosterizeFF : public TypedSettingsEffectVideoFF<IEffectPosterize> {
public:
    // elbg's own range ends at INT_MAX, but its time and memory grow with
    // the count: a palette of a byte's range is the most it is given.
    static int32_t const MAX_COLORS = 256;

    PosterizeFF();
    static boost::intrusive_ptr<IEffectPosterize> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

protected:
    void SetSettingsImpl() override;
    std::string DescriptionFor(PixFmt format, Conf::FrameInfo const& info) const override;
};

}  // namespace Tramid::Proc
