#pragma once
// Format descriptions negotiated between host and effects. Each is a
// property tree (its entries are children keyed by the TAG_ constants), so
// effects can also read and write entries the accessors do not cover.

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Conf/Interfaces/FrameInfo.h"
#include "Core/Interfaces/Property.h"
#include "Core/Interfaces/RefCountable.h"

namespace Tramid::Conf {

struct IPreset {
    static std::string const KEY_TYPE_ID;  // names a settings tree's implementation
};

class IFormatCodecVideo : public Core::Property, public virtual IRefCountable {
public:
    static std::string const TAG_WIDTH;         // int64
    static std::string const TAG_HEIGHT;        // int64
    static std::string const TAG_ASPECT;        // rational, pixel aspect
    static std::string const TAG_PIXEL_FORMAT;  // int64, host PixFmt value
    static std::string const TAG_FPS;           // rational, frames per second
    static std::string const TAG_IMAGE_FLAG;    // bool, a still image

    static boost::intrusive_ptr<IFormatCodecVideo> Create();
    static boost::intrusive_ptr<IFormatCodecVideo> Create(Proc::PixFmt format,
                                                          FrameInfo const& info,
                                                          Core::Ratio fps = Core::Ratio(25));

    virtual FrameInfo GetFrameInfo() const;
    virtual Proc::PixFmt GetPixelFormat() const;
    virtual void SetPixelFormat(Proc::PixFmt format);
    virtual void InitByPixelAspect(uint32_t width, uint32_t height, uint32_t num, uint32_t den);
    virtual Core::Ratio GetFps() const;
    virtual void SetFps(Core::Ratio fps);
    virtual bool IsImage() const;

protected:
    IFormatCodecVideo();
};

class IFormatCodecAudio : public Core::Property, public virtual IRefCountable {
public:
    static std::string const TAG_LAYOUT;         // string, layout name
    static std::string const TAG_SAMPLE_FORMAT;  // string, sample format name
    static std::string const TAG_SAMPLE_RATE;    // int64

    static boost::intrusive_ptr<IFormatCodecAudio> Create();
    static boost::intrusive_ptr<IFormatCodecAudio> Create(SampleInfo const& info);

    virtual SampleInfo GetSampleInfo() const;
    virtual void SetSampleInfo(SampleInfo const& info);
    virtual void SetSampleFormat(Proc::SampleFmt format);
    virtual void SetChannelLayout(Proc::ChannelLayout layout);

protected:
    IFormatCodecAudio();
};

}  // namespace Tramid::Conf
