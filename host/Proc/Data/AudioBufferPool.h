#pragma once

#include <cstddef>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "Conf/Interfaces/FrameInfo.h"
#include "Proc/FFWrapper/SafeTypes.h"
#include "Proc/Interfaces/IData.h"

namespace Tramid::Proc {

// Audio buffers recycled whole: when a buffer's last reference goes, the
// buffer object with its frame and planes goes back to the pool, and the
// next Get hands it out again, so a stream of similar buffers allocates
// nothing per buffer. A plane someone still holds a reference to is left to
// them and the buffer gets a fresh one. Buffers may outlive the pool.
class AudioBufferPool {
public:
    AudioBufferPool();
    ~AudioBufferPool();
    AudioBufferPool(AudioBufferPool const&) = delete;
    AudioBufferPool& operator=(AudioBufferPool const&) = delete;

    // Like DataAudioFF::CreateBySampleCount; the planes' contents are
    // undefined, time and duration 0.
    boost::intrusive_ptr<IDataAudio> Get(Conf::SampleInfo const& info, int32_t count);

    class Shelf;

private:
    AVBufferPoolPtr pool_;
    int planeBytes_ = 0;
    std::shared_ptr<Shelf> shelf_;
};

}  // namespace Tramid::Proc
