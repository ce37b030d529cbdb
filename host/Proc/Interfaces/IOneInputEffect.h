/*
 * Adapts the host's vector call to effects that handle a single frame or buffer. The vector
 * overload passes its one item to the in-place overload, which the video and audio classes
 * implement by casting it to their own data type and calling Process. A concrete effect therefore
 * implements Process rather than ProcessData.
 */
#pragma once

#include <stdexcept>
#include <typeinfo>

#include "Conf/Interfaces/IFormatCodec.h"
#include "Proc/Interfaces/IEffect.h"

namespace Tramid::Proc {

class IOneInputEffect : public IEffect {
public:
    // Exactly one data object in, one (possibly replaced or null) out.
    boost::intrusive_ptr<IData> ProcessData(
        std::vector<boost::intrusive_ptr<IData>> const& data) override {
        if (data.size() != 1) {
            boost::throw_exception(AddStack(std::logic_error("incorrect data count")),
                                   BOOST_CURRENT_LOCATION);
        }
        boost::intrusive_ptr<IData> result = data.front();
        ProcessData(result);
        return result;
    }
    virtual void ProcessData(boost::intrusive_ptr<IData>& data) = 0;
};

class IOneInputEffectVideo : public virtual IOneInputEffect {
public:
    using IEffect::SetSettings;
    using IOneInputEffect::ProcessData;

    // A null data object is passed on as a null frame.
    void ProcessData(boost::intrusive_ptr<IData>& data) override {
        boost::intrusive_ptr<IDataVideo> frame;
        // The reference cast throws std::bad_cast for data of another kind; a pointer cast would
        // turn it into a null frame unnoticed.
        if (data)
            frame = &dynamic_cast<IDataVideo&>(*data);
        Process(frame);
        data = frame;
    }
    virtual void Process(boost::intrusive_ptr<IDataVideo>& frame) = 0;
    virtual void UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecVideo>& format) = 0;
};

class IOneInputEffectAudio : public virtual IOneInputEffect {
public:
    using IEffect::SetSettings;
    using IOneInputEffect::ProcessData;

    void ProcessData(boost::intrusive_ptr<IData>& data) override {
        boost::intrusive_ptr<IDataAudio> buffer;
        if (data)
            buffer = &dynamic_cast<IDataAudio&>(*data);
        Process(buffer);
        // Reached only when Process returns, so an exception leaves the caller's pointer as it
        // was.
        data = buffer;
    }
    virtual void Process(boost::intrusive_ptr<IDataAudio>& buffer) = 0;
    virtual void UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecAudio>& format) = 0;
};

}  // namespace Tramid::Proc
