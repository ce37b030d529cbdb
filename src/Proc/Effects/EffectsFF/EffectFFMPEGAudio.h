#pragma once

#include <boost/intrusive_ptr.hpp>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "Conf/Interfaces/IFormatCodec.h"
#include "Proc/Effects/EffectsFF/EffectFFMPEG.h"
#include "Proc/Interfaces/IData.h"

namespace Tramid::Proc {

// The audio twin of EffectFFMPEGVideo: one host buffer in, at most one out.
// Time stamps do not travel through the graph: each output carries the time
// and duration of the input of the same call.
class EFFECTSFF_EXPORT EffectFFMPEGAudio : private virtual EffectFFMPEG, public RefCountedBase {
public:
    static boost::intrusive_ptr<EffectFFMPEGAudio> Create(std::string const& description,
                                                          Conf::SampleInfo const& info,
                                                          AVSampleFormat outputFormat);
    static boost::intrusive_ptr<EffectFFMPEGAudio> Create(
        std::string const& description,
        boost::intrusive_ptr<Conf::IFormatCodecAudio const> const& format,
        AVSampleFormat outputFormat);

    // Replaces `data` by the filtered buffer, or null when the graph holds
    // it back. A null buffer returns at once.
    virtual void Process(boost::intrusive_ptr<IDataAudio>& data);
    // Writes the graph's output sample format, rate and channel layout.
    virtual void UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecAudio>& format);

    // The buffer source's option string for buffers of this format.
    static std::string SourceArguments(Conf::SampleInfo const& info);

protected:
    EffectFFMPEGAudio(std::string const& description, std::string const& arguments,
                      AVSampleFormat inputFormat, AVSampleFormat outputFormat);
    ~EffectFFMPEGAudio() override = default;
};

}  // namespace Tramid::Proc
