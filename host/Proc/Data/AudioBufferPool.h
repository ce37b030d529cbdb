#pragma once

#include <cstddef>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "Conf/Interfaces/FrameInfo.h"
#include "Proc/FFWrapper/SafeTypes.h"
#include "Proc/Interfaces/IData.h"

namespace Tramid::Proc {

// Audio buffers whose planes come from a pool and go back to it when the
// buffer's last reference goes, so a stream of similar buffers allocates its
// planes once instead of per buffer. The pool may outlive its owner until
// the last buffer is gone.
class AudioBufferPool {
public:
    AudioBufferPool();
    ~AudioBufferPool();
    AudioBufferPool(AudioBufferPool const&) = delete;
    AudioBufferPool& operator=(AudioBufferPool const&) = delete;

    // Like DataAudioFF::CreateBySampleCount; the planes' contents are undefined.
    boost::intrusive_ptr<IDataAudio> Get(Conf::SampleInfo const& info, int32_t count);

private:
    AVBufferPoolPtr pool_;
    int planeBytes_ = 0;
};

}  // namespace Tramid::Proc
