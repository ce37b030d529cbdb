#pragma once
// Data objects that travel through effects: video frames and audio buffers,
// each backed by an FFmpeg AVFrame. Times are signed 64-bit microseconds.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "Conf/Interfaces/FrameInfo.h"
#include "Core/Interfaces/RefCountable.h"

struct AVFrame;

namespace Tramid::Proc {

class IData : public virtual IRefCountable {};

class IDataMedia : public virtual IData {
public:
    virtual int64_t GetTime() const = 0;
    virtual void SetTime(int64_t microseconds) = 0;
    virtual int64_t GetDuration() const = 0;
    virtual void SetDuration(int64_t microseconds) = 0;
};

class IDataVideo : public virtual IDataMedia {
public:
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    virtual Conf::FrameInfo GetFrameInfo() const = 0;
    // Width in pixels that each row of plane 0 can hold (at least GetWidth).
    virtual uint32_t GetStoredWidth() const = 0;
    virtual PixFmt GetPixelFormat() const = 0;
    virtual bool IsInterlaced() const = 0;
    virtual void SetInterlaced(bool interlaced) = 0;
    // Field order of an interlaced picture (FFmpeg's top_field_first).
    virtual bool IsTopFieldFirst() const = 0;
    virtual void SetTopFieldFirst(bool topFieldFirst) = 0;
    // Planes, line sizes, format and sample aspect of the picture, for
    // reading: the planes may be shared with other frames (a frame handed
    // over from a filter graph shares what the graph shares), and a line size
    // may be negative (rows stored bottom-up, as a vertical flip gives them).
    // Never copies.
    virtual AVFrame* GetAVFrame() = 0;
    virtual AVFrame const* GetAVFrame() const = 0;
    // The same for writing pixels: first makes the planes this frame's alone,
    // with rows top-down (positive line sizes), copying the picture if they
    // were shared or bottom-up. Pointers read before are stale after it.
    virtual AVFrame* GetWritableAVFrame() = 0;
    // shareBuffers false: a deep copy whose picture can be changed alone.
    virtual boost::intrusive_ptr<IDataVideo> Clone(bool shareBuffers) const = 0;
};

class IDataAudio : public virtual IDataMedia {
public:
    virtual int32_t GetSampleRate() const = 0;
    virtual int32_t GetSampleCount() const = 0;
    virtual Conf::SampleInfo GetSampleInfo() const = 0;
    virtual AVFrame* GetAVFrame() = 0;
    virtual AVFrame const* GetAVFrame() const = 0;
    // Sets every sample to silence.
    virtual void Clear() = 0;
};

}  // namespace Tramid::Proc
