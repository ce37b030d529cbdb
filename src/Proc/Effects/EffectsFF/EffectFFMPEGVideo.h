#pragma once

#include <boost/intrusive_ptr.hpp>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "Conf/Interfaces/IFormatCodec.h"
#include "Proc/Effects/EffectsFF/EffectFFMPEG.h"
#include "Proc/Interfaces/IData.h"

namespace Tramid::Proc {

// Runs host video frames through one configured graph. Time stamps do not
// travel through the graph: each output carries the time and duration of the
// input of the same call.
class EFFECTSFF_EXPORT EffectFFMPEGVideo : private virtual EffectFFMPEG,
                                           public virtual IRefCountable {
public:
    static boost::intrusive_ptr<EffectFFMPEGVideo> Create(std::string const& description,
                                                          AVPixelFormat inputFormat,
                                                          Conf::FrameInfo const& info,
                                                          AVPixelFormat outputFormat);
    static boost::intrusive_ptr<EffectFFMPEGVideo> Create(
        std::string const& description,
        boost::intrusive_ptr<Conf::IFormatCodecVideo const> const& format,
        AVPixelFormat outputFormat);

    long AddRef() const override { return counter.AddRefImpl(); }
    long GetRefCount() const override { return counter.GetRefCountImpl(); }
    long Release() const override;

    // Replaces `frame` by the filtered frame, or null when the graph holds
    // it back. A null frame returns at once.
    virtual void Process(boost::intrusive_ptr<IDataVideo>& frame);
    // Writes the graph's output geometry, aspect and pixel format.
    virtual void UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecVideo>& format);

    // The buffer source's option string for a frame of this format and size.
    static std::string SourceArguments(AVPixelFormat inputFormat, Conf::FrameInfo const& info);

protected:
    EffectFFMPEGVideo(std::string const& description, std::string const& arguments,
                      AVPixelFormat inputFormat, AVPixelFormat outputFormat);
    ~EffectFFMPEGVideo() override = default;

private:
    RefCountImpl counter;
};

}  // namespace Tramid::Proc
