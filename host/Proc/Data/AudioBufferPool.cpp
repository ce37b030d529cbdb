#include "Proc/Data/AudioBufferPool.h"

#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
}

#include "Core/Interfaces/Exception.h"
#include "Proc/Data/DataVideoFF.h"

namespace Tramid::Proc {

namespace {

class PooledAudio;

// Enough for a buffer in flight at each stage after the resampler.
constexpr std::size_t SHELF_SIZE = 8;

}  // namespace

// The buffers back from their users, waiting to be handed out again; their
// last reference may go on any thread.
class AudioBufferPool::Shelf {
public:
    // False once the pool is gone or the shelf is full: the caller deletes.
    bool Keep(PooledAudio* buffer) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_ || free_.size() >= SHELF_SIZE)
            return false;
        free_.push_back(buffer);
        return true;
    }
    PooledAudio* Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_.empty())
            return nullptr;
        PooledAudio* b = free_.back();
        free_.pop_back();
        return b;
    }
    // The kept buffers hold the shelf: deleting them ends the cycle.
    void Close();

private:
    std::mutex mutex_;
    std::vector<PooledAudio*> free_;
    bool closed_ = false;
};

namespace {

class PooledAudio final : public DataAudioFF {
public:
    PooledAudio(AVFramePtr frame, std::shared_ptr<AudioBufferPool::Shelf> shelf)
        : DataAudioFF(std::move(frame)), shelf_(std::move(shelf)) {}
    ~PooledAudio() override = default;

    long AddRef() const override { return counter_.AddRefImpl(); }
    long GetRefCount() const override { return counter_.GetRefCountImpl(); }
    long Release() const override {
        long const left = counter_.ReleaseImpl();
        if (left == 0) {
            auto* self = const_cast<PooledAudio*>(this);
            // A copy: deleting the buffer may drop the shelf's last owner.
            std::shared_ptr<AudioBufferPool::Shelf> const shelf = shelf_;
            if (!shelf->Keep(self))
                delete self;
        }
        return left;
    }

private:
    RefCountImpl counter_;
    std::shared_ptr<AudioBufferPool::Shelf> shelf_;
};

}  // namespace

void AudioBufferPool::Shelf::Close() {
    std::vector<PooledAudio*> kept;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        kept.swap(free_);
    }
    for (PooledAudio* b : kept)
        delete b;
}

AudioBufferPool::AudioBufferPool() : shelf_(std::make_shared<Shelf>()) {}

AudioBufferPool::~AudioBufferPool() {
    shelf_->Close();
}

boost::intrusive_ptr<IDataAudio> AudioBufferPool::Get(Conf::SampleInfo const& info, int32_t count) {
    AVSampleFormat const format = SampleFormatFFMPEGFromTramid(info.format);
    uint64_t const mask = ChannelLayoutFFMPEGFromTramid(info.layout);
    if (format == AV_SAMPLE_FMT_NONE || mask == 0 || info.rate <= 0 || count <= 0)
        TRAMID_THROW(FilterException, "Cannot allocate audio buffer");
    int const channels = av_popcount64(mask);
    bool const planar = av_sample_fmt_is_planar(format) != 0;
    int const planes = planar ? channels : 1;
    if (planes > AV_NUM_DATA_POINTERS)
        return DataAudioFF::CreateBySampleCount(info, count);
    int planeBytes = 0;
    if (av_samples_get_buffer_size(&planeBytes, channels, count, format, 0) < 0)
        TRAMID_THROW(FilterException, "Cannot allocate audio buffer");
    if (planeBytes > planeBytes_ || !pool_) {
        // Some room above the request, so sizes that wobble by a sample or
        // two share one pool.
        planeBytes_ = planeBytes + planeBytes / 8 + 64;
        pool_.reset(av_buffer_pool_init(planeBytes_, nullptr));
        if (!pool_)
            throw std::bad_alloc();
    }
    boost::intrusive_ptr<IDataAudio> buffer(shelf_->Take());
    if (!buffer)
        buffer = new PooledAudio(AllocAVFrame(), shelf_);
    AVFrame* frame = buffer->GetAVFrame();
    // Planes of the pool's present size that nobody else holds are kept;
    // everything else about the frame starts afresh.
    AVBufferRef* kept[AV_NUM_DATA_POINTERS] = {};
    for (int p = 0; p < planes; ++p) {
        AVBufferRef*& b = frame->buf[p];
        if (b && b->size >= static_cast<std::size_t>(planeBytes_) && av_buffer_is_writable(b)) {
            kept[p] = b;
            b = nullptr;
        }
    }
    av_frame_unref(frame);
    buffer->SetTime(0);
    buffer->SetDuration(0);
    av_channel_layout_from_mask(&frame->ch_layout, mask);
    frame->format = format;
    frame->sample_rate = info.rate;
    frame->nb_samples = count;
    frame->linesize[0] = planeBytes_;
    for (int p = 0; p < planes; ++p)
        frame->buf[p] = kept[p];
    for (int p = 0; p < planes; ++p) {
        if (!frame->buf[p] && !(frame->buf[p] = av_buffer_pool_get(pool_.get())))
            throw std::bad_alloc();
        frame->data[p] = frame->buf[p]->data;
    }
    frame->extended_data = frame->data;
    return buffer;
}

}  // namespace Tramid::Proc
