#pragma once

#include <mutex>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "Proc/Audio/AudioTime.h"
#include "Proc/Audio/SafeSwrContext.h"
#include "Proc/Data/AudioBufferPool.h"
#include "Proc/Interfaces/IEffectFactory.h"
#include "Proc/Interfaces/IResample.h"

namespace Tramid::Proc {

// Converts a stream of audio buffers to one target format. Output time
// stamps come from a sample clock of their own, so they stay contiguous
// whatever the input stamps do; input stamps only decide whether a buffer
// overlaps (dropped) or follows a gap (clocks and context restart).
class ResampleFF : public virtual IResample, public RefCountedBase {
public:
    ResampleFF();
    ~ResampleFF() override;

    static boost::intrusive_ptr<IResample> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

    Core::Property GetSettings() const override;
    void SetSettings(Core::Property const& tree) override;
    using IResample::SetSettings;
    void Reset() override;
    // A null buffer asks for what the context still holds (end of stream).
    void Process(boost::intrusive_ptr<IDataAudio>& data) override;
    void UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecAudio>& format) override;
    void Init(Conf::SampleInfo const& info) override;
    void InitByFormat(boost::intrusive_ptr<Conf::IFormatCodecAudio const> const& format) override;

private:
    void InitLocked(Conf::SampleInfo const& info);
    void ResetLocked();
    void ProcessBuffer(boost::intrusive_ptr<IDataAudio>& data);
    void Drain(boost::intrusive_ptr<IDataAudio>& data);
    // Converts `input` (null: flushes the context) into outputBuffer from
    // sample `offset`, making room first; returns the samples it then holds.
    int PushData(IDataAudio const* input, int offset);
    // outputBuffer, cut to its first `count` samples, handed over.
    boost::intrusive_ptr<IDataAudio> PullData(int count);
    // outputBuffer holds at least `count` samples, its first `kept` kept.
    void Reserve(int32_t count, int kept);
    // The most samples one output buffer takes: the first work buffer's
    // 768000 bytes, doubled while under 4000001.
    int32_t MaxSamples();
    // Bytes that `count` target samples take in one plane.
    int64_t PlaneBytes(int64_t count) const;

    mutable std::mutex mutex;
    Conf::SampleInfo targetInfo;
    AudioTime inputClock;
    AudioTime outputClock;
    SafeSwrContext resampler;
    Conf::SampleInfo resamplerInput;
    // The input's own channel layout as FFmpeg describes it: layouts the
    // host's table lacks all have the host layout 0.
    std::string resamplerLayout;
    // Order, count and mask of the layout last converted (no custom map):
    // enough to tell that the next buffer's layout has the same name.
    AVChannelLayout resamplerChannels{};
    // The buffer the current call converts into; handed over with its samples.
    boost::intrusive_ptr<IDataAudio> outputBuffer;
    // Where output buffers take their planes from.
    AudioBufferPool outputPool;
    Conf::SampleInfo maxSamplesFor;
    int32_t maxSamples = 0;
};

}  // namespace Tramid::Proc
