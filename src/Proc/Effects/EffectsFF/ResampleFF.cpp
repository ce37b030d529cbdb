#include "Proc/Effects/EffectsFF/ResampleFF.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include <glog/logging.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

#include "Core/Interfaces/Exception.h"
#include "Proc/Data/DataVideoFF.h"

namespace Tramid::Proc {

namespace {

using Lock = std::lock_guard<std::mutex>;

constexpr int64_t FIRST_BUFFER_BYTES = 768000;
constexpr int64_t BUFFER_BYTES_LIMIT = 4000001;
constexpr int64_t MIN_TIME_TOLERANCE = 100000;

// What settings trees and format descriptions call an unspecified format.
char const* const NO_SAMPLE_FORMAT = "none";

char const* SampleFormatName(SampleFmt format) {
    auto const* r = SampleFmtRecord::Find(format);
    return r ? r->name : NO_SAMPLE_FORMAT;
}

SampleFmt SampleFormatByName(std::string const& name) {
    if (auto const* r = SampleFmtRecord::Find(name))
        return r->format;
    if (name != NO_SAMPLE_FORMAT)
        TRAMID_THROW(FilterException, "Unknown sample format " + name);
    return SampleFmt::NONE;
}

ChannelLayout LayoutByName(std::string const& name) {
    auto const* r = LayoutRecord::Find(name);
    if (!r)
        TRAMID_THROW(FilterException, "Unknown channel layout " + name);
    return r->value;
}

// Copies the first `count` samples of every plane.
void CopySamples(IDataAudio const& from, IDataAudio& to, int count, int64_t planeBytes) {
    if (count == 0)
        return;
    AVFrame const* src = from.GetAVFrame();
    AVFrame* dst = to.GetAVFrame();
    bool const planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(dst->format)) != 0;
    int const planes = planar ? dst->ch_layout.nb_channels : 1;
    for (int p = 0; p < planes; ++p)
        std::memcpy(dst->extended_data[p], src->extended_data[p], planeBytes);
}

std::string LayoutName(AVChannelLayout const& layout) {
    char name[256] = "";
    av_channel_layout_describe(&layout, name, sizeof name);
    return name;
}

// Whether two layouts certainly have the same description: same order and
// count, and the same mask where the order has one. Custom maps are not
// compared (false), so their names are.
bool SameDescription(AVChannelLayout const& a, AVChannelLayout const& b) {
    if (a.order != b.order || a.nb_channels != b.nb_channels)
        return false;
    switch (a.order) {
        case AV_CHANNEL_ORDER_UNSPEC:
            return true;
        case AV_CHANNEL_ORDER_NATIVE:
        case AV_CHANNEL_ORDER_AMBISONIC:
            return a.u.mask == b.u.mask;
        default:
            return false;
    }
}

// The host layout nearest to one its table lacks: the one missing the fewest
// of its channels, then adding the fewest (libswresample mixes what is
// missing into its neighbours). Said in the log, since the output then has
// other channels than the input.
ChannelLayout NearestHostLayout(AVChannelLayout const& input) {
    AVChannelLayout named{};
    if (input.order == AV_CHANNEL_ORDER_NATIVE) {
        av_channel_layout_copy(&named, &input);
    } else {
        av_channel_layout_default(&named, input.nb_channels);
    }
    uint64_t const mask = named.order == AV_CHANNEL_ORDER_NATIVE ? named.u.mask : 0;
    av_channel_layout_uninit(&named);
    ChannelLayout best = 0;
    int bestMissing = 0, bestExtra = 0;
    for (ChannelLayout value = 1; LayoutRecord const* r = LayoutRecord::Find(value); ++value) {
        int const missing = mask ? __builtin_popcountll(mask & ~r->ffmpegMask)
                                 : std::max(0, input.nb_channels - r->channels);
        int const extra = mask ? __builtin_popcountll(r->ffmpegMask & ~mask)
                               : std::max(0, r->channels - input.nb_channels);
        if (best == 0 || missing < bestMissing || (missing == bestMissing && extra < bestExtra)) {
            best = value;
            bestMissing = missing;
            bestExtra = extra;
        }
    }
    LOG(INFO) << "channel layout " << LayoutName(input) << " has no host name: converted to "
              << LayoutRecord::Find(best)->name;
    return best;
}

}  // namespace

ResampleFF::ResampleFF() {
    resamplerInput.Init(SampleFmt::NONE, -1, 0);
    Conf::SampleInfo info;
    info.Init(SampleFmt::NONE, 44100, 2);
    Init(info);
}

ResampleFF::~ResampleFF() {
    Reset();
}

boost::intrusive_ptr<IResample> ResampleFF::Create(
    boost::intrusive_ptr<IEffectFactory const> const&) {
    return new ResampleFF();
}

void ResampleFF::Init(Conf::SampleInfo const& info) {
    Lock lock(mutex);
    InitLocked(info);
}

void ResampleFF::InitLocked(Conf::SampleInfo const& info) {
    targetInfo = info;
    ResetLocked();
}

void ResampleFF::InitByFormat(boost::intrusive_ptr<Conf::IFormatCodecAudio const> const& format) {
    Init(format->GetSampleInfo());
}

void ResampleFF::SetSettings(Core::Property const& tree) {
    Lock lock(mutex);
    if (tree.GetName() != IResample::CLASS_ID) {
        TRAMID_THROW(FilterException,
                     "Object was initialized with incorrect class (" + tree.GetName() + ")!");
    }
    std::string const& impl = tree[Conf::IPreset::KEY_TYPE_ID].GetString();
    if (impl != ImplNames::FFMPEG && impl != ImplNames::DEFAULT)
        TRAMID_THROW(FilterException, "Implementation mismatch");
    ChannelLayout const layout =
        LayoutByName(tree[Conf::IFormatCodecAudio::TAG_LAYOUT].GetString());
    // A rate that does not fit the 32 bits of a sample rate would wrap to
    // another rate (or to -1, the input's).
    long long const wide = tree[Conf::IFormatCodecAudio::TAG_SAMPLE_RATE].GetInt64();
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) {
        TRAMID_THROW(EffectException, "Sample rate " + std::to_string(wide) + " is out of range");
    }
    auto const rate = static_cast<int32_t>(wide);
    SampleFmt format = SampleFmt::NONE;
    if (tree.ChildExists(Conf::IFormatCodecAudio::TAG_SAMPLE_FORMAT))
        format = SampleFormatByName(tree[Conf::IFormatCodecAudio::TAG_SAMPLE_FORMAT].GetString());
    Conf::SampleInfo info;
    info.Init(format, rate, layout);
    InitLocked(info);
}

// Locked: the frame step fills in what the settings leave unspecified.
Core::Property ResampleFF::GetSettings() const {
    Lock lock(mutex);
    Core::Property tree(IResample::CLASS_ID);
    tree.SetChildT(Conf::IPreset::KEY_TYPE_ID, ImplNames::FFMPEG);
    auto const* layout = LayoutRecord::Find(targetInfo.layout);
    tree.SetChildT(Conf::IFormatCodecAudio::TAG_LAYOUT,
                   std::string(layout ? layout->name : LayoutRecord::Find(0)->name));
    tree.SetChildT(Conf::IFormatCodecAudio::TAG_SAMPLE_RATE,
                   static_cast<long long>(targetInfo.rate));
    tree.SetChildT(Conf::IFormatCodecAudio::TAG_SAMPLE_FORMAT,
                   std::string(SampleFormatName(targetInfo.format)));
    return tree;
}

void ResampleFF::UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecAudio>& format) {
    Lock lock(mutex);
    if (targetInfo.layout != 0)
        format->SetChannelLayout(targetInfo.layout);
    // An unspecified target format keeps the input's, which the description
    // already holds.
    if (targetInfo.format != SampleFmt::NONE)
        format->SetSampleFormat(targetInfo.format);
    if (targetInfo.rate != -1)
        format->SetChildT(Conf::IFormatCodecAudio::TAG_SAMPLE_RATE,
                          static_cast<long long>(targetInfo.rate));
}

void ResampleFF::Reset() {
    Lock lock(mutex);
    ResetLocked();
}

void ResampleFF::ResetLocked() {
    inputClock.Reset(AudioTime::NOT_STARTED);
    outputClock.Reset(AudioTime::NOT_STARTED);
    resampler.Reset();
    outputBuffer.reset();
}

void ResampleFF::Process(boost::intrusive_ptr<IDataAudio>& data) {
    Lock lock(mutex);
    if (data)
        ProcessBuffer(data);
    else
        Drain(data);
    if (data) {
        int64_t const start = outputClock.GetTime();
        outputClock.AddSamples(data->GetSampleRate(), data->GetSampleCount());
        data->SetTime(start);
        data->SetDuration(outputClock.GetTime() - start);
    }
}

void ResampleFF::ProcessBuffer(boost::intrusive_ptr<IDataAudio>& data) {
    if (targetInfo.rate == 0)
        TRAMID_THROW(FilterException, "Filter is not initialized.");
    int const count = data->GetSampleCount();
    if (count == 0) {
        data.reset();
        return;
    }
    Conf::SampleInfo const input = data->GetSampleInfo();
    AVChannelLayout const& inputLayout = data->GetAVFrame()->ch_layout;
    if (targetInfo.layout == 0 && input.layout == 0)
        targetInfo.layout = NearestHostLayout(inputLayout);
    targetInfo.ReplaceDefaultsForm(input);

    int64_t const time = data->GetTime();
    if (!inputClock.isInit()) {
        inputClock.Reset(time);
        outputClock.Reset(time);
    } else {
        int64_t const early = inputClock.GetTime() - time;
        int64_t const tolerance = std::max(data->GetDuration() * 3 / 2, MIN_TIME_TOLERANCE);
        if (early > tolerance) {
            data.reset();
            return;
        }
        if (early < -tolerance) {
            resampler.Reset();
            inputClock.Reset(time);
            outputClock.Reset(time);
        }
    }
    int64_t const t0 = inputClock.GetTime();
    inputClock.AddSamples(input.rate, count);
    int64_t const t1 = inputClock.GetTime();

    int drained = 0;
    // Describing a layout costs more than converting a short buffer's
    // format, so the name is only made when the layout is not plainly the
    // last one.
    bool const sameLayout = resampler && (SameDescription(inputLayout, resamplerChannels) ||
                                          LayoutName(inputLayout) == resamplerLayout);
    if (!resampler || input != resamplerInput || !sameLayout) {
        if (resampler)
            drained = PushData(nullptr, 0);
        resampler.Init(input, targetInfo, &inputLayout);
        resamplerInput = input;
        resamplerLayout = LayoutName(inputLayout);
    }
    resamplerChannels.order = inputLayout.order;
    resamplerChannels.nb_channels = inputLayout.nb_channels;
    resamplerChannels.u.mask =
        inputLayout.order == AV_CHANNEL_ORDER_CUSTOM ? 0 : inputLayout.u.mask;
    if (drained == 0 && input == targetInfo)
        return;

    auto const advanced = static_cast<int>(av_rescale(t1 - t0, input.rate, 1000000));
    if (advanced != count) {
        int64_t const distance = av_rescale(advanced, targetInfo.rate, input.rate);
        if (distance != 0) {
            resampler.SetCompensation(
                static_cast<int>(av_rescale(advanced - count, targetInfo.rate, input.rate)),
                static_cast<int>(distance));
        }
    }
    int const total = PushData(data.get(), drained);
    data = PullData(total);
}

void ResampleFF::Drain(boost::intrusive_ptr<IDataAudio>& data) {
    if (!resampler)
        return;
    int const total = PushData(nullptr, 0);
    if (total != 0) {
        data = PullData(total);
        return;
    }
    // The context gives nothing more. Silence fills only what the output
    // has not reached of the input's duration: the context's reported delay
    // is no measure of that, since it stays above zero after a complete
    // flush, and silence after the input's end would lengthen every stream.
    int64_t const missing =
        av_rescale(inputClock.GetTime() - outputClock.GetTime(), targetInfo.rate, 1000000);
    if (missing > 0) {
        data = DataAudioFF::CreateBySampleCount(targetInfo, static_cast<int32_t>(missing));
        data->Clear();
        resampler.Reset();
    }
}

int64_t ResampleFF::PlaneBytes(int64_t count) const {
    auto const* format = SampleFmtRecord::Find(targetInfo.format);
    auto const* layout = LayoutRecord::Find(targetInfo.layout);
    if (!format || !layout)
        TRAMID_THROW(FilterException, "Unsupported resampler format");
    return count * (format->bitsPerSample / 8) * (format->planar ? 1 : layout->channels);
}

int32_t ResampleFF::MaxSamples() {
    if (maxSamplesFor != targetInfo) {
        int64_t samples = FIRST_BUFFER_BYTES / PlaneBytes(1);
        while (PlaneBytes(2 * samples) < BUFFER_BYTES_LIMIT)
            samples *= 2;
        maxSamples = static_cast<int32_t>(samples);
        maxSamplesFor = targetInfo;
    }
    return maxSamples;
}

void ResampleFF::Reserve(int32_t count, int kept) {
    if (outputBuffer && outputBuffer->GetSampleCount() >= count)
        return;
    boost::intrusive_ptr<IDataAudio> bigger = outputPool.Get(targetInfo, count);
    if (kept > 0)
        CopySamples(*outputBuffer, *bigger, kept, PlaneBytes(kept));
    outputBuffer.swap(bigger);
}

int ResampleFF::PushData(IDataAudio const* input, int offset) {
    int32_t const limit = MaxSamples();
    if (!input) {
        // A flush may give more than the context's estimate: flush again
        // into more room until it stops short.
        int total = offset;
        for (int32_t room = std::max(offset + resampler.GetOutSamples(0), offset + 256);;) {
            Reserve(std::min(room, limit), total);
            total += resampler.Convert(nullptr, *outputBuffer, total);
            if (total < outputBuffer->GetSampleCount())
                return total;
            if (outputBuffer->GetSampleCount() >= limit)
                break;
            room = 2 * outputBuffer->GetSampleCount();
        }
        LOG(INFO) << "warning: audio buffer is probably too small\n";
        return total;
    }
    // The context consumes its input in one call, so the room is made before
    // converting: converting the same input again would repeat or lose
    // samples. Past the limit the rest stays in the context and leads the
    // next call's output.
    int64_t const needed = offset + int64_t(resampler.GetOutSamples(input->GetSampleCount()));
    Reserve(static_cast<int32_t>(std::min<int64_t>(needed, limit)), offset);
    int const total = offset + resampler.Convert(input, *outputBuffer, offset);
    if (needed > limit && total >= outputBuffer->GetSampleCount())
        LOG(INFO) << "warning: audio buffer is probably too small\n";
    return total;
}

boost::intrusive_ptr<IDataAudio> ResampleFF::PullData(int count) {
    boost::intrusive_ptr<IDataAudio> result;
    result.swap(outputBuffer);
    if (count == 0)
        return nullptr;
    // Handed over as it is: the samples were converted into it.
    result->GetAVFrame()->nb_samples = count;
    return result;
}

}  // namespace Tramid::Proc
