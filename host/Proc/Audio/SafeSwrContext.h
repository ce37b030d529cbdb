#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "Conf/Interfaces/FrameInfo.h"
#include "Proc/FFWrapper/SafeTypes.h"
#include "Proc/Interfaces/IData.h"

namespace Tramid::Proc {

// The one owner of a libswresample context converting between two formats.
// Empty until Init; failures throw FilterException.
class SafeSwrContext {
public:
    SafeSwrContext();
    ~SafeSwrContext();
    SafeSwrContext(SafeSwrContext const&) = delete;
    SafeSwrContext& operator=(SafeSwrContext const&) = delete;

    // Replaces any previous context, dropping what it held. `inputLayout`,
    // when given, is the input's own channel layout (any FFmpeg layout, also
    // one the host's table lacks) and stands in for the input's host layout.
    void Init(Conf::SampleInfo const& input, Conf::SampleInfo const& output,
              AVChannelLayout const* inputLayout = nullptr);
    explicit operator bool() const { return context_ != nullptr; }

    // Converts all of `input` (null: flushes what the context holds) into
    // `output` from sample `offset` up to its sample count; returns the number
    // of samples written. Input that does not fit stays in the context and
    // comes out first on the next call.
    int Convert(IDataAudio const* input, IDataAudio& output, int offset);
    // Upper bound of what the next Convert of `inputSamples` samples writes.
    int GetOutSamples(int inputSamples) const;
    // Samples the context holds, counted at `rate`.
    int64_t GetDelay(int64_t rate) const;
    // Stretches (delta > 0) or squeezes the coming output by delta samples
    // spread over distance output samples.
    void SetCompensation(int delta, int distance);
    // Re-initialises the context with the options it holds; drops its state.
    void ApplyChanges();
    // Frees the context: empty again until the next Init.
    void Reset();

private:
    SwrContextPtr context_;
};

}  // namespace Tramid::Proc
