#pragma once

#include "Proc/Interfaces/IOneInputEffect.h"

namespace Tramid::Proc {

// Converts audio buffers to one target rate, sample format and layout.
class IResample : public virtual IOneInputEffectAudio {
public:
    static std::string const CLASS_ID;

    virtual void Init(Conf::SampleInfo const& target) = 0;
    virtual void InitByFormat(
        boost::intrusive_ptr<Conf::IFormatCodecAudio const> const& format) = 0;
};

}  // namespace Tramid::Proc
