/*
 * Wraps a libswresample context that turns audio of one format, rate and channel layout into
 * another. Init checks both descriptions and builds the context; Convert then feeds it frames and
 * writes into a caller's buffer at an offset. Without a context Convert throws, while the queries
 * return 0 and the setters do nothing.
 */
#include "Proc/Audio/SafeSwrContext.h"

#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "Core/Interfaces/Exception.h"

namespace Tramid::Proc {

namespace {

// A native-order layout for a host layout; false when the host layout has
// no FFmpeg equivalent.
bool LayoutOf(ChannelLayout layout, AVChannelLayout& result) {
    uint64_t const mask = ChannelLayoutFFMPEGFromTramid(layout);
    return mask != 0 && av_channel_layout_from_mask(&result, mask) == 0;
}

}  // namespace

SafeSwrContext::SafeSwrContext() = default;
SafeSwrContext::~SafeSwrContext() = default;

void SafeSwrContext::Init(Conf::SampleInfo const& input, Conf::SampleInfo const& output,
                          AVChannelLayout const* inputLayout) {
    // The old context goes first, so a failed Init leaves the object empty rather than with the
    // previous conversion.
    context_.reset();
    AVSampleFormat const inFormat = SampleFormatFFMPEGFromTramid(input.format);
    AVSampleFormat const outFormat = SampleFormatFFMPEGFromTramid(output.format);
    AVChannelLayout inLayout{}, outLayout{};
    // The caller's layout is used only if FFmpeg finds it valid and the copy succeeds; otherwise
    // the host layout of the input decides.
    bool const ownLayout = inputLayout && av_channel_layout_check(inputLayout) &&
                           av_channel_layout_copy(&inLayout, inputLayout) == 0;
    // Channels without names mix as FFmpeg's usual layout of that count.
    if (ownLayout && inLayout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, inLayout.nb_channels);
    bool const known = ownLayout || LayoutOf(input.layout, inLayout);
    if (inFormat == AV_SAMPLE_FMT_NONE || outFormat == AV_SAMPLE_FMT_NONE || !known ||
        !LayoutOf(output.layout, outLayout) || input.rate <= 0 || output.rate <= 0) {
        // A copied layout may own memory (a custom channel map), so it is released before the
        // throw as well as after use.
        av_channel_layout_uninit(&inLayout);
        TRAMID_THROW(FilterException, "Unsupported resampler format");
    }
    SwrContext* raw = nullptr;
    int const allocated = swr_alloc_set_opts2(&raw, &outLayout, outFormat, output.rate, &inLayout,
                                              inFormat, input.rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    // Takes ownership before the checks, so a context that fails swr_init is freed when the
    // exception leaves.
    SwrContextPtr context(raw);
    if (allocated < 0 || !context || swr_init(context.get()) < 0)
        TRAMID_THROW(FilterException, "Cannot initialize resampler");
    context_ = std::move(context);
}

int SafeSwrContext::Convert(IDataAudio const* input, IDataAudio& output, int offset) {
    if (!context_)
        TRAMID_THROW(FilterException, "Resampler is not initialized");
    AVFrame* out = output.GetAVFrame();
    // Only the part of the output behind the offset may be written: 1024 samples with offset 1000
    // leave room for 24.
    int const room = out->nb_samples - offset;
    if (offset < 0 || room < 0)
        TRAMID_THROW(FilterException, "Resampler output offset out of range");
    auto const format = static_cast<AVSampleFormat>(out->format);
    int const channels = out->ch_layout.nb_channels;
    bool const planar = av_sample_fmt_is_planar(format) != 0;
    int const planes = planar ? channels : 1;
    // Bytes to step over in each plane. For 16-bit stereo and offset 100 that is 400 when
    // interleaved, as both channels share the plane, and 200 per plane when planar.
    ptrdiff_t const skip =
        static_cast<ptrdiff_t>(offset) * av_get_bytes_per_sample(format) * (planar ? 1 : channels);
    uint8_t* stackPlanes[AV_NUM_DATA_POINTERS];
    std::unique_ptr<uint8_t*[]> heapPlanes;
    uint8_t** outPlanes = stackPlanes;
    // Planar audio with more channels than the frame's fixed pointer array needs a longer list;
    // the usual case stays on the stack.
    if (planes > AV_NUM_DATA_POINTERS) {
        heapPlanes.reset(new uint8_t*[planes]);
        outPlanes = heapPlanes.get();
    }
    for (int p = 0; p < planes; ++p)
        outPlanes[p] = out->extended_data[p] + skip;

    // A null plane list with no samples tells swr_convert to flush what it still holds.
    uint8_t const* const* inPlanes = nullptr;
    int inSamples = 0;
    if (input) {
        AVFrame const* in = input->GetAVFrame();
        inPlanes = in->extended_data;
        inSamples = in->nb_samples;
    }
    int const written = swr_convert(context_.get(), outPlanes, room,
                                    const_cast<uint8_t const**>(inPlanes), inSamples);
    if (written < 0)
        TRAMID_THROW(FilterException, "Resampling failed");
    return written;
}

int SafeSwrContext::GetOutSamples(int inputSamples) const {
    if (!context_)
        return 0;
    // A negative result is an FFmpeg error code, reported here as 0.
    int const bound = swr_get_out_samples(context_.get(), inputSamples);
    return bound < 0 ? 0 : bound;
}

int64_t SafeSwrContext::GetDelay(int64_t rate) const {
    return context_ ? swr_get_delay(context_.get(), rate) : 0;
}

void SafeSwrContext::SetCompensation(int delta, int distance) {
    if (context_ && swr_set_compensation(context_.get(), delta, distance) < 0)
        TRAMID_THROW(FilterException, "Cannot set resampler compensation");
}

void SafeSwrContext::ApplyChanges() {
    if (context_ && swr_init(context_.get()) < 0) {
        // A context that failed to initialise is dropped, so later Convert calls throw instead of
        // using it.
        context_.reset();
        TRAMID_THROW(FilterException, "Cannot initialize resampler");
    }
}

void SafeSwrContext::Reset() {
    context_.reset();
}

}  // namespace Tramid::Proc
