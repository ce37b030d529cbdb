#pragma once

#include <memory>

#include "Proc/FFWrapper/SafeTypes.h"
#include "Proc/Interfaces/IData.h"

namespace Tramid::Proc {

// A video frame owning its AVFrame. Planes it allocates have line sizes that
// are multiples of 64 bytes and are followed by 64 bytes of padding; planes
// it shares or takes over keep the line sizes FFmpeg gave them (any
// alignment, negative for bottom-up rows) until written.
class DataVideoFF : public IDataVideo {
public:
    static constexpr int LINE_ALIGN = 64;

    static boost::intrusive_ptr<DataVideoFF> Create(PixFmt format, Conf::FrameInfo const& info);
    static boost::intrusive_ptr<DataVideoFF> Create(PixFmt format, Conf::FrameInfo const& info,
                                                    int const* lineSizes);
    static boost::intrusive_ptr<DataVideoFF> Create(PixFmt format, uint32_t width, uint32_t height,
                                                    uint32_t aspectNum, uint32_t aspectDen);
    // Copies the picture from the given planes and line sizes.
    static boost::intrusive_ptr<DataVideoFF> Create(PixFmt format, uint32_t width, uint32_t height,
                                                    uint32_t aspectNum, uint32_t aspectDen,
                                                    uint8_t const* const* planes,
                                                    int const* lineSizes);
    // Shares the buffers of `frame` (a new reference, no pixel copy).
    static boost::intrusive_ptr<DataVideoFF> CreateShared(AVFrame const* frame);
    // Takes over `frame` with its references (no pixel copy). Its format
    // must have a host counterpart.
    static boost::intrusive_ptr<DataVideoFF> CreateTaken(AVFramePtr frame);

    int64_t GetTime() const override { return time_; }
    void SetTime(int64_t t) override { time_ = t; }
    int64_t GetDuration() const override { return duration_; }
    void SetDuration(int64_t d) override { duration_ = d; }

    uint32_t GetWidth() const override;
    uint32_t GetHeight() const override;
    Conf::FrameInfo GetFrameInfo() const override;
    uint32_t GetStoredWidth() const override;
    PixFmt GetPixelFormat() const override { return format_; }
    bool IsInterlaced() const override;
    void SetInterlaced(bool interlaced) override;
    bool IsTopFieldFirst() const override;
    void SetTopFieldFirst(bool topFieldFirst) override;
    AVFrame* GetAVFrame() override { return frame_.get(); }
    AVFrame const* GetAVFrame() const override { return frame_.get(); }
    AVFrame* GetWritableAVFrame() override;
    boost::intrusive_ptr<IDataVideo> Clone(bool shareBuffers) const override;

    // Abstract until completed by RefCounted; use the Create functions.
    DataVideoFF(PixFmt format, AVFramePtr frame);

protected:
    ~DataVideoFF() override = default;

private:
    PixFmt format_;
    AVFramePtr frame_;
    int64_t time_ = 0;
    int64_t duration_ = 0;
};

// What an output frame takes over from the input it was made from besides
// the picture: time, duration, and whether (and in which field order) it is
// interlaced, so that a deinterlacer later in a chain still sees it so.
void CopyFrameProperties(IDataVideo const& from, IDataVideo& to);

// The same, kept apart from the input: for an effect that gives up the
// input's buffers before its output exists.
struct FrameProperties {
    int64_t time = 0;
    int64_t duration = 0;
    bool interlaced = false;
    bool topFieldFirst = false;

    static FrameProperties Of(IDataVideo const& from);
    void ApplyTo(IDataVideo& to) const;
};

// Video frames whose picture buffer comes from a pool and goes back to it
// with the frame's last reference, for a stream of frames of one format and
// size that are overwritten whole. Contents are undefined. The pool may
// outlive its owner until the last frame is gone.
class VideoBufferPool {
public:
    VideoBufferPool();
    ~VideoBufferPool();
    VideoBufferPool(VideoBufferPool const&) = delete;
    VideoBufferPool& operator=(VideoBufferPool const&) = delete;

    boost::intrusive_ptr<DataVideoFF> Get(PixFmt format, Conf::FrameInfo const& info);

private:
    AVBufferPoolPtr pool_;
    size_t size_ = 0;
};

class DataAudioFF : public IDataAudio {
public:
    static boost::intrusive_ptr<DataAudioFF> CreateBySampleCount(Conf::SampleInfo const& info,
                                                                 int32_t count);
    // Shares the buffers of `frame` (a new reference, no sample copy).
    static boost::intrusive_ptr<DataAudioFF> CreateShared(AVFrame const* frame);

    int64_t GetTime() const override { return time_; }
    void SetTime(int64_t t) override { time_ = t; }
    int64_t GetDuration() const override { return duration_; }
    void SetDuration(int64_t d) override { duration_ = d; }

    int32_t GetSampleRate() const override;
    int32_t GetSampleCount() const override;
    Conf::SampleInfo GetSampleInfo() const override;
    AVFrame* GetAVFrame() override { return frame_.get(); }
    AVFrame const* GetAVFrame() const override { return frame_.get(); }
    void Clear() override;

    explicit DataAudioFF(AVFramePtr frame);

protected:
    ~DataAudioFF() override = default;

private:
    AVFramePtr frame_;
    int64_t time_ = 0;
    int64_t duration_ = 0;
};

}  // namespace Tramid::Proc
