/*
 * Turns video frames into 8-bit grey alpha masks and reshapes such masks to match the planes of
 * another pixel format. Two free functions hold the pixel work, and both effect classes are thin
 * wrappers that pass their own buffer pool to one of them. A shared template supplies settings,
 * counting and frame replacement, and calls the wrapper's Make once per frame. Either function may
 * avoid copying: extraction can reference the source's alpha buffer, and arranging can return the
 * very frame it was given.
 */
#include "Proc/Effects/AlphaExtractors.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "Core/Interfaces/Statistics.h"
#include "Kernels/AlphaPlanes.h"
#include "Proc/Data/DataVideoFF.h"

namespace Tramid::Proc {

namespace {

using VideoRef = boost::intrusive_ptr<IDataVideo>;

// Every caller writes each picture byte, so a pooled buffer needs no clearing.
VideoRef NewGrey(uint32_t width, uint32_t height, Conf::FrameInfo const& like,
                 VideoBufferPool* pool) {
    Conf::FrameInfo const info{width, height, like.aspectNumerator, like.aspectDenominator};
    if (pool)
        return pool->Get(PixFmt::GRAY8, info);
    return DataVideoFF::Create(PixFmt::GRAY8, info);
}

// A derived class supplies Make, which returns either a new frame or the input itself. The
// template does the rest of the effect's work around that call.
template <class S>
class HostEffect : public IOneInputEffectVideo {
public:
    Core::Property GetSettings() const override { return S::Table().ToProperty(settings_); }
    void SetSettings(Core::Property const& tree) override {
        // The tree is parsed into a copy, so settings_ keeps its old value if FromProperty throws.
        S s = settings_;
        S::Table().FromProperty(s, tree);
        settings_ = s;
    }
    // The cast to a reference throws std::bad_cast for settings of another type, before anything
    // is assigned.
    void SetSettings(Settings const& s) override { settings_ = dynamic_cast<S const&>(s); }
    Settings const& GetSettingsBase() const override { return settings_; }
    void Reset() override {}
    Core::Property GetStatistic() const override {
        return Core::MakeStatistics("GetStatistic", 0, count_);
    }
    void Process(VideoRef& frame) override {
        if (!frame)
            return;
        VideoRef out = Make(frame);
        // Make may hand back the input itself, which already carries its own times and field
        // flags. For a new frame they are copied before the assignment below can release the
        // input.
        if (out != frame)
            CopyFrameProperties(*frame, *out);
        frame = out;
        ++count_;
    }
    void UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecVideo>& format) override {
        format->SetPixelFormat(PixFmt::GRAY8);
    }

protected:
    virtual VideoRef Make(VideoRef const& frame) = 0;
    S settings_;
    unsigned long count_ = 0;
    // A frame's worth of output each frame: the buffers are recycled.
    VideoBufferPool pool_;
};

class AlphaExtractor : public HostEffect<SettingsEffectAlphaExtractor> {
    VideoRef Make(VideoRef const& frame) override { return ExtractAlphaPlane(*frame, &pool_); }
};

class ExtraAlphaExtractor : public HostEffect<SettingsEffectExtraAlphaExtractor> {
    VideoRef Make(VideoRef const& frame) override {
        return ArrangeAlphaPlane(frame, settings_.format, &pool_);
    }
};

}  // namespace

VideoRef ExtractAlphaPlane(IDataVideo const& frame, VideoBufferPool* pool) {
    AVFrame const* f = frame.GetAVFrame();
    Conf::FrameInfo const info = frame.GetFrameInfo();
    AVPixFmtDescriptor const* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
    // Without alpha each pixel counts as opaque, so the visible width of each row is filled with
    // 255; row padding stays unwritten.
    if (!d || !(d->flags & AV_PIX_FMT_FLAG_ALPHA)) {
        VideoRef out = NewGrey(info.width, info.height, info, pool);
        AVFrame* o = out->GetAVFrame();
        for (uint32_t y = 0; y < info.height; ++y)
            std::memset(o->data[0] + ptrdiff_t(y) * o->linesize[0], 255, info.width);
        return out;
    }
    // FFmpeg descriptors list alpha as the last component, for example index 3 in both RGBA and
    // YUVA420P.
    AVComponentDescriptor const alpha = d->comp[d->nb_components - 1];
    // A plane of its own: handed over, not copied, unless its rows run
    // bottom-up: the kernels that read it step by unsigned line sizes.
    if (alpha.depth == 8 && alpha.step == 1 && (d->flags & AV_PIX_FMT_FLAG_PLANAR) &&
        f->linesize[alpha.plane] >= 0) {
        // The new reference keeps the whole underlying buffer alive after the source frame is
        // gone. The pixels are therefore common to both frames, and writing through one would show
        // in the other.
        AVBufferRef* buffer = av_frame_get_plane_buffer(const_cast<AVFrame*>(f), alpha.plane);
        AVFramePtr shared(av_frame_alloc());
        if (!shared || !buffer || !(shared->buf[0] = av_buffer_ref(buffer)))
            throw std::bad_alloc();
        shared->format = AV_PIX_FMT_GRAY8;
        shared->width = f->width;
        shared->height = f->height;
        shared->sample_aspect_ratio = f->sample_aspect_ratio;
        shared->data[0] = f->data[alpha.plane] + alpha.offset;
        shared->linesize[0] = f->linesize[alpha.plane];
        return new RefCounted<DataVideoFF>(PixFmt::GRAY8, std::move(shared));
    }
    VideoRef out = NewGrey(info.width, info.height, info, pool);
    AVFrame* o = out->GetAVFrame();
    // Whole-byte alpha between other components is picked out directly: RGBA has step 4 and offset
    // 3, so bytes 3, 7, 11 and so on are taken.
    if (alpha.depth == 8 && alpha.shift == 0 && !(d->flags & AV_PIX_FMT_FLAG_BE)) {
        EffectsFFKernels::GatherAlpha(o->data[0], o->linesize[0], f->data[alpha.plane],
                                      f->linesize[alpha.plane], alpha.step, alpha.offset,
                                      info.width, info.height);
        return out;
    }
    // Remaining layouts, such as alpha deeper than 8 bits, go through FFmpeg's generic reader one
    // row at a time. It writes 16-bit elements, hence the final argument 2, and the kernel gets
    // the surplus bit count: 10-bit alpha passes 2.
    std::vector<uint16_t> row(info.width);
    uint8_t const* planes[4] = {f->data[0], f->data[1], f->data[2], f->data[3]};
    for (uint32_t y = 0; y < info.height; ++y) {
        av_read_image_line2(row.data(), planes, f->linesize, d, 0, int(y), d->nb_components - 1,
                            int(info.width), 0, 2);
        EffectsFFKernels::NarrowAlphaRow(o->data[0] + ptrdiff_t(y) * o->linesize[0], row.data(),
                                         alpha.depth - 8, info.width);
    }
    return out;
}

// The mask is read from plane 0 as one byte per pixel, so it must already be grey, as
// ExtractAlphaPlane returns it.
VideoRef ArrangeAlphaPlane(VideoRef const& alpha, PixFmt format, VideoBufferPool* pool) {
    AVPixFmtDescriptor const* d = av_pix_fmt_desc_get(PixelFormatFFMPEGFromTramid(format));
    if (!d || d->comp[0].depth != 8)
        return alpha;
    int cw = 0, ch = 0, repeat = 1;
    bool const planar = (d->flags & AV_PIX_FMT_FLAG_PLANAR) != 0;
    bool const rgb = (d->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    // Chroma shifts matter only for planar YUV with at least three components. Both chroma
    // components in one plane mean interleaved pairs, so each average is written twice, even where
    // the shifts are zero.
    if (!rgb && planar && d->nb_components >= 3) {
        cw = d->log2_chroma_w;
        ch = d->log2_chroma_h;
        if (d->comp[1].plane == d->comp[2].plane)
            repeat = 2;  // interleaved chroma
    } else if (rgb && !planar && d->nb_components == 3 && d->comp[0].step == 3) {
        repeat = 3;
    }
    // Nothing to average or repeat, as with YUV444P, so the mask already fits byte for byte.
    if (cw == 0 && ch == 0 && repeat == 1)
        return alpha;
    Conf::FrameInfo const info = alpha->GetFrameInfo();
    // Shifts round up so that odd sizes keep their last column and row: a 5x5 mask becomes 3x3 for
    // YUV420P and 6x3 for NV12. For a 1920x1080 mask, NV12 gives 1920x540 and RGB24 gives
    // 5760x1080.
    uint32_t const width = uint32_t(AV_CEIL_RSHIFT(int(info.width), cw)) * uint32_t(repeat);
    uint32_t const height = uint32_t(AV_CEIL_RSHIFT(int(info.height), ch));
    VideoRef out = NewGrey(width, height, info, pool);
    AVFrame const* a = alpha->GetAVFrame();
    AVFrame* o = out->GetAVFrame();
    EffectsFFKernels::AverageBlocks(o->data[0], o->linesize[0], a->data[0], a->linesize[0],
                                    info.width, info.height, cw, ch, repeat);
    return out;
}

boost::intrusive_ptr<IOneInputEffectVideo> CreateAlphaExtractor(IEffectFactory::FactoryRef const&) {
    return new RefCounted<AlphaExtractor>();
}

boost::intrusive_ptr<IOneInputEffectVideo> CreateExtraAlphaExtractor(
    IEffectFactory::FactoryRef const&) {
    return new RefCounted<ExtraAlphaExtractor>();
}

}  // namespace Tramid::Proc
