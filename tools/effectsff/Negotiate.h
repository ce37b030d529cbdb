#pragma once
// Telling a video chain what it is given: the format of its first frame,
// handed to each effect in turn, each writing what it will give.

#include <boost/intrusive_ptr.hpp>

#include "Conf/Interfaces/IFormatCodec.h"
#include "Media.h"
#include "Tool.h"

namespace effectsff {

using VideoFormatPtr = boost::intrusive_ptr<Tramid::Conf::IFormatCodecVideo>;

// The format a frame of the input stands for, at the input's frame rate.
VideoFormatPtr FormatOfFrame(AVFrame const& frame, AVRational rate);
// An independent copy of `format`.
VideoFormatPtr CopyFormat(Tramid::Conf::IFormatCodecVideo const& format);
// The effect and its copies negotiate `format`; the effect's word on what
// it gives is left in `format` for the next effect.
void NegotiateEffect(VideoEffect& effect, VideoFormatPtr& format);

}  // namespace effectsff
