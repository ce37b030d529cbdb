/*
 * Holds video pictures and audio buffers as FFmpeg frames behind the host's reference-counted data
 * objects. New pictures go through NewPicture, which checks the format and settles the line sizes,
 * and AllocatePicture, which lays all planes into one buffer from a chosen source. Shared objects
 * only reference another frame's buffers, so code that wants to change a picture asks for
 * GetWritableAVFrame, which copies when needed. Time and duration live in the data object beside
 * the frame and have to be carried over separately.
 */
#include "Proc/Data/DataVideoFF.h"

#include <cstring>
#include <string>
#include <functional>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include "Core/Interfaces/Exception.h"

namespace Tramid::Proc {

namespace {

// The picture's one buffer: cleared, uncleared, or taken from a pool.
using BufferSource = std::function<AVBufferRef*(size_t size)>;

AVBufferRef* Cleared(size_t size) {
    return av_buffer_allocz(size);
}
// For pictures that are overwritten at once; the old memory contents stay visible until then.
AVBufferRef* Uncleared(size_t size) {
    return av_buffer_alloc(size);
}

// Allocates one buffer for all planes with the given line sizes.
void AllocatePicture(AVFrame* frame, int const* lineSizes, BufferSource const& source) {
    auto const format = static_cast<AVPixelFormat>(frame->format);
    ptrdiff_t strides[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        strides[i] = lineSizes[i];
        frame->linesize[i] = lineSizes[i];
    }
    size_t sizes[4] = {0, 0, 0, 0};
    // Derives each plane's bytes from line size and row count. A 1080-row yuv420p picture with
    // lines of 1920, 960 and 960 bytes gets 2073600, 518400 and 518400.
    if (av_image_fill_plane_sizes(sizes, format, frame->height, strides) < 0) {
        TRAMID_THROW(FilterException, "Cannot allocate video frame");
    }
    size_t total = 0;
    for (size_t s : sizes)
        total += s;
    // The planes follow one another without gaps, and LINE_ALIGN spare bytes come after the last
    // one.
    frame->buf[0] = source(total + DataVideoFF::LINE_ALIGN);
    // A source signals failure with null, and this is the one place that turns it into an
    // exception, for the pool as well.
    if (!frame->buf[0])
        throw std::bad_alloc();
    uint8_t* p = frame->buf[0]->data;
    for (int i = 0; i < 4; ++i) {
        // A plane the format lacks has size 0 and gets a null pointer; the running position then
        // does not move.
        frame->data[i] = sizes[i] ? p : nullptr;
        p += sizes[i];
    }
    // Paletted formats keep their palette in plane 1.
    AVPixFmtDescriptor const* d = av_pix_fmt_desc_get(format);
    // The palette has no line size, yet av_image_fill_plane_sizes reserves 1024 bytes for it,
    // which is what gives plane 1 its pointer.
    if (d && (d->flags & AV_PIX_FMT_FLAG_PAL) && frame->data[1] == nullptr) {
        TRAMID_THROW(FilterException, "Cannot allocate video frame");
    }
}

AVFramePtr NewPicture(PixFmt format, uint32_t width, uint32_t height, uint32_t num, uint32_t den,
                      int const* lineSizes, BufferSource const& source = Cleared) {
    AVPixelFormat const ff = PixelFormatFFMPEGFromTramid(format);
    // Rejects formats without an FFmpeg equivalent, empty pictures and sides above 32768 before
    // the sizes are narrowed to int.
    if (ff == AV_PIX_FMT_NONE || width == 0 || height == 0 || width > 32768 || height > 32768) {
        TRAMID_THROW(FilterException, "Cannot allocate video frame");
    }
    AVFramePtr frame = AllocAVFrame();
    frame->format = ff;
    frame->width = static_cast<int>(width);
    frame->height = static_cast<int>(height);
    frame->sample_aspect_ratio = AVRational{static_cast<int>(num), static_cast<int>(den)};
    int aligned[4] = {0, 0, 0, 0};
    if (lineSizes) {
        // What FFmpeg's filters take: every row fits its line, and a plane
        // the format does not have (the palette of a paletted format
        // included: it has no rows) has no line size, whatever the host
        // gave; filters walk the planes that have one.
        int rows[4] = {0, 0, 0, 0};
        // The fewest bytes a row of each plane needs at this width, and 0 for planes without rows.
        if (av_image_fill_linesizes(rows, ff, frame->width) < 0) {
            TRAMID_THROW(FilterException, "Cannot allocate video frame");
        }
        for (int i = 0; i < 4; ++i) {
            // Negative line sizes fail here too, so a picture made with given line sizes is
            // top-down.
            if (rows[i] > 0 && lineSizes[i] < rows[i]) {
                TRAMID_THROW(FilterException, "Line size " + std::to_string(lineSizes[i]) +
                                                  " of plane " + std::to_string(i) +
                                                  " is too short for a row of " +
                                                  std::to_string(rows[i]) + " bytes");
            }
            aligned[i] = rows[i] > 0 ? lineSizes[i] : 0;
        }
    } else {
        if (av_image_fill_linesizes(aligned, ff, frame->width) < 0) {
            TRAMID_THROW(FilterException, "Cannot allocate video frame");
        }
        // Rounds each line up to a multiple of LINE_ALIGN. If that were 32, 1921 would become
        // 1952, 1920 would stay, and the 0 of an absent plane stays 0.
        for (int& l : aligned)
            l = (l + DataVideoFF::LINE_ALIGN - 1) / DataVideoFF::LINE_ALIGN *
                DataVideoFF::LINE_ALIGN;
    }
    AllocatePicture(frame.get(), aligned, source);
    return frame;
}

}  // namespace

VideoBufferPool::VideoBufferPool() = default;
VideoBufferPool::~VideoBufferPool() = default;

boost::intrusive_ptr<DataVideoFF> VideoBufferPool::Get(PixFmt format, Conf::FrameInfo const& info) {
    // The lambda runs inside NewPicture, once the plane sizes are known, so the pool is sized by
    // the bytes really needed. Recycled buffers are not cleared and may show an earlier picture.
    AVFramePtr frame =
        NewPicture(format, info.width, info.height, info.aspectNumerator, info.aspectDenominator,
                   nullptr, [this](size_t size) -> AVBufferRef* {
                       // One pool serves one size. A change of size replaces it, and FFmpeg keeps
                       // the old pool's memory alive until the buffers still in use come back.
                       if (!pool_ || size != size_) {
                           pool_.reset(av_buffer_pool_init(size, nullptr));
                           size_ = size;
                           // The null travels back to AllocatePicture, which throws; the next Get
                           // finds no pool and tries again.
                           if (!pool_)
                               return nullptr;
                       }
                       return av_buffer_pool_get(pool_.get());
                   });
    // The new object starts with count 0, and the returned intrusive_ptr takes the first
    // reference.
    return new RefCounted<DataVideoFF>(format, std::move(frame));
}

DataVideoFF::DataVideoFF(PixFmt format, AVFramePtr frame)
    : format_(format), frame_(std::move(frame)) {}

boost::intrusive_ptr<DataVideoFF> DataVideoFF::Create(PixFmt format, Conf::FrameInfo const& info) {
    return Create(format, info.width, info.height, info.aspectNumerator, info.aspectDenominator);
}

boost::intrusive_ptr<DataVideoFF> DataVideoFF::Create(PixFmt format, Conf::FrameInfo const& info,
                                                      int const* lineSizes) {
    // The given line sizes are kept as they are, without rounding, except that planes without rows
    // get 0. The picture starts cleared.
    return new RefCounted<DataVideoFF>(
        format, NewPicture(format, info.width, info.height, info.aspectNumerator,
                           info.aspectDenominator, lineSizes));
}

boost::intrusive_ptr<DataVideoFF> DataVideoFF::Create(PixFmt format, uint32_t width,
                                                      uint32_t height, uint32_t aspectNum,
                                                      uint32_t aspectDen) {
    return new RefCounted<DataVideoFF>(
        format, NewPicture(format, width, height, aspectNum, aspectDen, nullptr));
}

boost::intrusive_ptr<DataVideoFF> DataVideoFF::Create(PixFmt format, uint32_t width,
                                                      uint32_t height, uint32_t aspectNum,
                                                      uint32_t aspectDen,
                                                      uint8_t const* const* planes,
                                                      int const* lineSizes) {
    // Every picture byte is overwritten, so the buffer is not cleared first.
    boost::intrusive_ptr<DataVideoFF> result = new RefCounted<DataVideoFF>(
        format, NewPicture(format, width, height, aspectNum, aspectDen, nullptr, Uncleared));
    AVFrame* f = result->frame_.get();
    // Four entries are read from both arrays whatever the format, so callers pass null and 0 for
    // planes they do not have.
    uint8_t const* src[4] = {planes[0], planes[1], planes[2], planes[3]};
    int srcLines[4] = {lineSizes[0], lineSizes[1], lineSizes[2], lineSizes[3]};
    // Copies row by row, so the source's line sizes may differ from the aligned ones of the new
    // picture.
    av_image_copy(f->data, f->linesize, src, srcLines, static_cast<AVPixelFormat>(f->format),
                  f->width, f->height);
    return result;
}

boost::intrusive_ptr<DataVideoFF> DataVideoFF::CreateShared(AVFrame const* frame) {
    PixFmt const format =
        PixelFormatTramidFromFFMPEGUnSafe(static_cast<AVPixelFormat>(frame->format));
    AVFramePtr copy = AllocAVFrame();
    // Takes references to the source's buffers instead of copying pixels. Both frames then count
    // as not writable, and GetWritableAVFrame copies before a change.
    if (av_frame_ref(copy.get(), frame) < 0)
        throw std::bad_alloc();
    // A palette given a line size would be taken for a plane of pixels by
    // FFmpeg's filters; it has no rows.
    AVPixFmtDescriptor const* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(copy->format));
    // Changes only this object's frame header; the source frame keeps its own line sizes.
    if (d && (d->flags & AV_PIX_FMT_FLAG_PAL))
        copy->linesize[1] = 0;
    return new RefCounted<DataVideoFF>(format, std::move(copy));
}

boost::intrusive_ptr<DataVideoFF> DataVideoFF::CreateTaken(AVFramePtr frame) {
    // The format is read before the frame is moved into the new object; afterwards the pointer
    // here would be empty.
    PixFmt const format =
        PixelFormatTramidFromFFMPEGUnSafe(static_cast<AVPixelFormat>(frame->format));
    return new RefCounted<DataVideoFF>(format, std::move(frame));
}

AVFrame* DataVideoFF::GetWritableAVFrame() {
    AVFrame* f = frame_.get();
    bool topDown = true;
    // A negative line size means rows stored bottom-up. One such plane is enough to force the
    // copy, even when nobody else holds the buffers.
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i)
        topDown = topDown && f->linesize[i] >= 0;
    // FFmpeg calls a frame writable only when it holds the sole reference to each of its buffers.
    if (topDown && av_frame_is_writable(f))
        return f;
    // Copy-on-write, into the host's own layout (which also turns bottom-up
    // rows top-down).
    AVFramePtr copy = NewPicture(format_, GetWidth(), GetHeight(), f->sample_aspect_ratio.num,
                                 f->sample_aspect_ratio.den, nullptr, Uncleared);
    // Brings over timestamps, side data and other metadata, which NewPicture does not know; pixels
    // and line sizes are not part of it.
    if (av_frame_copy_props(copy.get(), f) < 0)
        throw std::bad_alloc();
    av_image_copy(copy->data, copy->linesize, const_cast<uint8_t const**>(f->data), f->linesize,
                  static_cast<AVPixelFormat>(f->format), f->width, f->height);
    copy->interlaced_frame = f->interlaced_frame;
    copy->top_field_first = f->top_field_first;
    // The old frame is released here, so pointers from an earlier GetAVFrame or GetWritableAVFrame
    // call no longer hold. Other objects sharing its buffers keep their references and see no
    // change.
    frame_ = std::move(copy);
    return frame_.get();
}

uint32_t DataVideoFF::GetWidth() const {
    return static_cast<uint32_t>(frame_->width);
}
uint32_t DataVideoFF::GetHeight() const {
    return static_cast<uint32_t>(frame_->height);
}

Conf::FrameInfo DataVideoFF::GetFrameInfo() const {
    Conf::FrameInfo info;
    info.width = GetWidth();
    info.height = GetHeight();
    info.aspectNumerator = static_cast<uint32_t>(frame_->sample_aspect_ratio.num);
    info.aspectDenominator = static_cast<uint32_t>(frame_->sample_aspect_ratio.den);
    return info;
}

uint32_t DataVideoFF::GetStoredWidth() const {
    return GetWidth();
}

bool DataVideoFF::IsInterlaced() const {
    return frame_->interlaced_frame != 0;
}
void DataVideoFF::SetInterlaced(bool interlaced) {
    frame_->interlaced_frame = interlaced ? 1 : 0;
}
bool DataVideoFF::IsTopFieldFirst() const {
    return frame_->top_field_first != 0;
}
void DataVideoFF::SetTopFieldFirst(bool topFieldFirst) {
    frame_->top_field_first = topFieldFirst ? 1 : 0;
}

boost::intrusive_ptr<IDataVideo> DataVideoFF::Clone(bool shareBuffers) const {
    boost::intrusive_ptr<DataVideoFF> copy;
    // Sharing costs no pixel copy but leaves both objects on the same buffers; the other way gives
    // the clone its own aligned picture at once.
    if (shareBuffers) {
        copy = CreateShared(frame_.get());
    } else {
        copy = Create(format_, GetWidth(), GetHeight(), frame_->sample_aspect_ratio.num,
                      frame_->sample_aspect_ratio.den, frame_->data, frame_->linesize);
        // Create copies only pixels, size and aspect ratio, so the remaining frame properties
        // follow here. Sharing needs no such step, as av_frame_ref brings them along.
        av_frame_copy_props(copy->frame_.get(), frame_.get());
    }
    // These are members of the object, not of the AVFrame, so neither way of copying has set them
    // yet.
    copy->time_ = time_;
    copy->duration_ = duration_;
    return copy;
}

FrameProperties FrameProperties::Of(IDataVideo const& from) {
    // Takes the values, not a reference, so they can be applied after the source picture is gone.
    return {from.GetTime(), from.GetDuration(), from.IsInterlaced(), from.IsTopFieldFirst()};
}

void FrameProperties::ApplyTo(IDataVideo& to) const {
    to.SetDuration(duration);
    to.SetTime(time);
    to.SetInterlaced(interlaced);
    to.SetTopFieldFirst(topFieldFirst);
}

void CopyFrameProperties(IDataVideo const& from, IDataVideo& to) {
    FrameProperties::Of(from).ApplyTo(to);
}

DataAudioFF::DataAudioFF(AVFramePtr frame) : frame_(std::move(frame)) {}

boost::intrusive_ptr<DataAudioFF> DataAudioFF::CreateBySampleCount(Conf::SampleInfo const& info,
                                                                   int32_t count) {
    AVSampleFormat const format = SampleFormatFFMPEGFromTramid(info.format);
    uint64_t const mask = ChannelLayoutFFMPEGFromTramid(info.layout);
    // Checked before anything is allocated: a format or layout FFmpeg cannot express is refused,
    // and so is a count or rate of 0 or less.
    if (format == AV_SAMPLE_FMT_NONE || mask == 0 || info.rate <= 0 || count <= 0) {
        TRAMID_THROW(FilterException, "Cannot allocate audio buffer");
    }
    AVFramePtr frame = AllocAVFrame();
    frame->format = format;
    frame->sample_rate = info.rate;
    frame->nb_samples = count;
    av_channel_layout_from_mask(&frame->ch_layout, mask);
    // Needs format, sample count and channel layout set beforehand, since it sizes the planes from
    // them. The 0 leaves the alignment to FFmpeg.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        throw std::bad_alloc();
    return new RefCounted<DataAudioFF>(std::move(frame));
}

boost::intrusive_ptr<DataAudioFF> DataAudioFF::CreateShared(AVFrame const* frame) {
    AVFramePtr copy = AllocAVFrame();
    // Shares the samples with the source frame, so writing through one object would show in the
    // other.
    if (av_frame_ref(copy.get(), frame) < 0)
        throw std::bad_alloc();
    return new RefCounted<DataAudioFF>(std::move(copy));
}

int32_t DataAudioFF::GetSampleRate() const {
    return frame_->sample_rate;
}
int32_t DataAudioFF::GetSampleCount() const {
    return frame_->nb_samples;
}

Conf::SampleInfo DataAudioFF::GetSampleInfo() const {
    Conf::SampleInfo info;
    // The mask is meaningful only for native channel order. Other orders, such as a custom map,
    // are passed on as mask 0.
    uint64_t const mask =
        frame_->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame_->ch_layout.u.mask : 0;
    info.Init(SampleFormatTramidFromFFMPEG(static_cast<AVSampleFormat>(frame_->format)),
              frame_->sample_rate, ChannelLayoutTramidFromFFMPEG(mask));
    return info;
}

void DataAudioFF::Clear() {
    // Silence depends on the format: unsigned 8-bit samples are filled with 0x80, the others with
    // zero bytes. The sample count stays the same.
    av_samples_set_silence(frame_->extended_data, 0, frame_->nb_samples,
                           frame_->ch_layout.nb_channels,
                           static_cast<AVSampleFormat>(frame_->format));
}

}  // namespace Tramid::Proc
