#pragma once

#include <string>

#include "Proc/Effects/EffectsFF/EffectFF.h"
#include "Proc/Interfaces/IEffectBorder.h"
#include "Proc/Interfaces/IEffectFactory.h"

namespace Tramid::Proc {

class BorderFF : public TypedSettingsEffectVideoFF<IEffectBorder> {
public:
    BorderFF();
    static boost::intrusive_ptr<IEffectBorder> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

protected:
    void SetSettingsImpl() override;
    // Refuses sizes FFmpeg cannot allocate and border sums past 32 bits, and
    // keeps odd inputs of subsampled formats from being cut by pad's grid.
    std::string DescriptionFor(PixFmt format, Conf::FrameInfo const& info) const override;

private:
    // pad's four expressions (empty for an unknown mode) and the colour part.
    struct Sizes {
        std::string width, height, x, y;
    };
    Sizes sizes;
    std::string colorText;
};

}  // namespace Tramid::Proc
