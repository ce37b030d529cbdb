#pragma once

#include "Proc/Effects/EffectsFF/EffectFF.h"
#include "Proc/Interfaces/IEffectFactory.h"
#include "Proc/Interfaces/IEffectEdgeDetect.h"

namespace Tramid::Proc {

class EdgeDetectFF : public TypedSettingsEffectVideoFF<IEffectEdgeDetect> {
public:
    // FFmpeg 5.1's edgedetect writes past its buffers on lower frames, and
    // one byte past them on frames 1 pixel wide (5 or more rows; 2 columns
    // are enough in every format, since it works on one grey plane).
    static uint32_t const MIN_HEIGHT = 4;
    static uint32_t const MIN_WIDTH = 2;

    EdgeDetectFF();
    static boost::intrusive_ptr<IEffectEdgeDetect> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

protected:
    void SetSettingsImpl() override;
    std::string DescriptionFor(PixFmt format, Conf::FrameInfo const& info) const override;
};

}  // namespace Tramid::Proc
