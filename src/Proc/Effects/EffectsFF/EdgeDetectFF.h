#pragma once

#include "Proc/Effects/EffectsFF/EffectFF.h"
#include "Proc/Interfaces/IEffectFactory.h"
#include "Proc/Interfaces/IEffectEdgeDetect.h"

namespace Tramid::Proc {

class EdgeDetectFF : public TypedSettingsEffectVideoFF<IEffectEdgeDetect> {
public:
    // FFmpeg 5.1's edgedetect writes past its buffers on lower frames.
    static uint32_t const MIN_HEIGHT = 4;

    EdgeDetectFF();
    static boost::intrusive_ptr<IEffectEdgeDetect> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

protected:
    void SetSettingsImpl() override;
    std::string DescriptionFor(PixFmt format, Conf::FrameInfo const& info) const override;
};

}  // namespace Tramid::Proc
