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
class EFFECTSFF_EXPORT EffectFFMPEGAudio : public virtual EffectFFMPEG,
                                           public virtual IRefCountable {
public:
    static boost::intrusive_ptr<EffectFFMPEGAudio> Create(std::string const& description,
                                                          Conf::SampleInfo const& info,
                                                          AVSampleFormat outputFormat);
    static boost::intrusive_ptr<EffectFFMPEGAudio> Create(
        std::string const& description,
        boost::intrusive_ptr<Conf::IFormatCodecAudio const> const& format,
        AVSampleFormat outputFormat);

    EffectFFMPEGAudio(std::string const& description, std::string const& arguments,
                      AVSampleFormat inputFormat, AVSampleFormat outputFormat);

    long AddRef() const override { return counter.AddRefImpl(); }
    long GetRefCount() const override { return counter.GetRefCountImpl(); }
    long Release() const override;

    void Process(boost::intrusive_ptr<IDataAudio>& data);
    void UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecAudio>& format);

    static std::string SourceArguments(Conf::SampleInfo const& info);

protected:
    ~EffectFFMPEGAudio() override = default;

private:
    RefCountImpl counter;
};

}  // namespace Tramid::Proc
