#pragma once
// The host's two alpha-extraction effects (built-ins of the factory): one
// turns a frame into its alpha plane, one byte per pixel; the other arranges
// such a plane as the planes of another pixel format are laid out, so it can
// be multiplied into them byte for byte.

#include "Proc/Data/DataVideoFF.h"
#include "Proc/Interfaces/IEffectFactory.h"
#include "Proc/Settings/SettingsEffectAlphaExtractor.h"

namespace Tramid::Proc {

boost::intrusive_ptr<IOneInputEffectVideo> CreateAlphaExtractor(
    IEffectFactory::FactoryRef const& factory);
boost::intrusive_ptr<IOneInputEffectVideo> CreateExtraAlphaExtractor(
    IEffectFactory::FactoryRef const& factory);

// The alpha of `frame` as a grey frame of its size (shared with the frame
// when its alpha is a plane of its own; opaque when it has no alpha). A new
// grey frame comes from `pool` when one is given.
boost::intrusive_ptr<IDataVideo> ExtractAlphaPlane(IDataVideo const& frame,
                                                   VideoBufferPool* pool = nullptr);

// The grey alpha plane `alpha` laid out for `format`: truncated block averages
// over the chroma grid of planar YUV, each average twice for the interleaved
// chroma of NV12/NV21, each byte three times for packed 24-bit RGB; for any
// other format the plane itself (`alpha` is returned). A new frame comes from
// `pool` when one is given.
boost::intrusive_ptr<IDataVideo> ArrangeAlphaPlane(boost::intrusive_ptr<IDataVideo> const& alpha,
                                                   PixFmt format, VideoBufferPool* pool = nullptr);

}  // namespace Tramid::Proc
