#include "Proc/Effects/EffectsFF/DeinterlaceFFDoubleFPS.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "Proc/Data/DataVideoFF.h"
#include "Proc/Effects/EffectsFF/DeinterlaceFF.h"

namespace Tramid::Proc {

namespace {

using Lock = boost::unique_lock<boost::recursive_mutex>;

bool SameShape(IDataVideo const& a, IDataVideo const& b) {
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           a.GetPixelFormat() == b.GetPixelFormat();
}

// Rows y of `work` from rows (y | first) of `a`, rows y + 1 from rows
// (y | second) of `b`, on planes of `rows` rows of `bytes` picture bytes. A
// source row past the end is the last one and a destination row past the end
// is not written, so an odd row count stays inside every plane. Only picture
// bytes are copied: a row's padding is not the picture's, and the rows of a
// shared or bottom-up frame may have none.
void WeavePlane(AVFrame* work, AVFrame const* a, AVFrame const* b, int plane, int rows,
                size_t bytes, int first, int second) {
    if (!work->data[plane] || !a->data[plane] || !b->data[plane] || rows <= 0) {
        return;
    }
    auto row = [plane](AVFrame const* f, int y) {
        return f->data[plane] + ptrdiff_t(y) * f->linesize[plane];
    };
    for (int y = 0; y < rows; y += 2) {
        std::memcpy(work->data[plane] + ptrdiff_t(y) * work->linesize[plane],
                    row(a, std::min(y | first, rows - 1)), bytes);
        if (y + 1 < rows) {
            std::memcpy(work->data[plane] + ptrdiff_t(y + 1) * work->linesize[plane],
                        row(b, std::min(y | second, rows - 1)), bytes);
        }
    }
}

}  // namespace

DeinterlaceFFDoubleFPS::DeinterlaceFFDoubleFPS(
    boost::intrusive_ptr<IEffectFactory const> const& factory)
    : converter(Deinterlacing::CreateConverter(factory, {PixFmt::YUV420P})) {}

boost::intrusive_ptr<IDeinterlace> DeinterlaceFFDoubleFPS::Create(
    boost::intrusive_ptr<IEffectFactory const> const& factory) {
    return new DeinterlaceFFDoubleFPS(factory);
}

Core::Property DeinterlaceFFDoubleFPS::GetSettings() const {
    return Deinterlacing::MakeSettings(DEINTERLACE_IMPL_DOUBLE_FPS_FFMPEG);
}

void DeinterlaceFFDoubleFPS::SetSettings(Core::Property const& tree) {
    Deinterlacing::CheckSettings(tree, DEINTERLACE_IMPL_DOUBLE_FPS_FFMPEG);
}

void DeinterlaceFFDoubleFPS::Reset() {
    Lock lock(mutex);
    pendingFrame.reset();
    currentFrame.reset();
}

void DeinterlaceFFDoubleFPS::UpdateFormatCodec(
    boost::intrusive_ptr<Conf::IFormatCodecVideo>& format) {
    if (format->IsImage()) {
        return;
    }
    converter->UpdateFormatCodec(format);
    auto const fps = format->FindChild(Conf::IFormatCodecVideo::TAG_FPS);
    if (fps != format->end()) {
        format->SetChildT(Conf::IFormatCodecVideo::TAG_FPS, fps->GetRatio() * 2);
    }
}

void DeinterlaceFFDoubleFPS::Process(boost::intrusive_ptr<IDataVideo>& frame) {
    Lock lock(mutex);
    if (frame) {
        if (!frame->IsInterlaced()) {
            return;
        }
        boost::intrusive_ptr<IDataVideo> converted = frame;
        converter->Process(converted);
        if (!converted) {
            return;
        }
        // The converter's own frame need not carry the field order, which
        // the weave depends on.
        if (converted != frame) {
            converted->SetInterlaced(true);
            converted->SetTopFieldFirst(frame->IsTopFieldFirst());
        }
        currentFrame = converted;
    } else if (!currentFrame) {
        return;
    }
    topFieldFirst =
        static_cast<IDataVideo const&>(*currentFrame).GetAVFrame()->top_field_first != 0;
    if (!pendingFrame) {
        FirstHalf(frame);
    } else if (SameShape(*pendingFrame, *currentFrame)) {
        Weave(frame);
    } else {
        SecondHalfAlone(frame);
    }
}

// A pending half of another size or format cannot be woven with the new
// frame. Its time slot still gets a picture, the previous frame's own; the
// new frame's own picture follows on the next call.
void DeinterlaceFFDoubleFPS::SecondHalfAlone(boost::intrusive_ptr<IDataVideo>& frame) {
    boost::intrusive_ptr<IDataVideo> out = Deinterlacing::Deinterlaced(*pendingFrame);
    frame = out ? out : pendingFrame;
    pendingFrame.reset();
}

void DeinterlaceFFDoubleFPS::Weave(boost::intrusive_ptr<IDataVideo>& frame) {
    Conf::FrameInfo const info = currentFrame->GetFrameInfo();
    PixFmt const format = currentFrame->GetPixelFormat();
    if (!weaveFrame || !SameShape(*weaveFrame, *currentFrame)) {
        weaveFrame = DataVideoFF::Create(format, info);
    }
    int const tff = topFieldFirst ? 1 : 0, bff = 1 - tff;
    int const h = static_cast<int>(info.height);
    AVFrame* const work = weaveFrame->GetWritableAVFrame();
    AVFrame const* const pending = static_cast<IDataVideo const&>(*pendingFrame).GetAVFrame();
    AVFrame const* const current = static_cast<IDataVideo const&>(*currentFrame).GetAVFrame();
    auto const ff = static_cast<AVPixelFormat>(current->format);
    for (int plane = 0; plane < 3; ++plane) {
        int const bytes = av_image_get_linesize(ff, current->width, plane);
        if (bytes > 0) {
            WeavePlane(work, pending, current, plane, plane == 0 ? h : h / 2, size_t(bytes), tff,
                       bff);
        }
    }

    boost::intrusive_ptr<IDataVideo> const out = Deinterlacing::Deinterlaced(*weaveFrame);
    if (!out) {
        frame = pendingFrame;
        pendingFrame.reset();
        return;
    }
    out->SetTime(pendingFrame->GetTime());
    out->SetDuration(currentFrame->GetTime() - pendingFrame->GetTime());
    pendingFrame.reset();
    frame = out;
}

void DeinterlaceFFDoubleFPS::FirstHalf(boost::intrusive_ptr<IDataVideo>& frame) {
    boost::intrusive_ptr<IDataVideo> const out = Deinterlacing::Deinterlaced(*currentFrame);
    if (!out) {
        // Converted but not deinterlaced, in the format negotiation announced.
        frame = currentFrame;
        currentFrame.reset();
        return;
    }
    int64_t const t = currentFrame->GetTime();
    int64_t const d = currentFrame->GetDuration();
    int64_t const half = d / 2;
    out->SetTime(t);
    out->SetDuration(half);
    pendingFrame = currentFrame->Clone(false);
    pendingFrame->SetTime(t + half);
    pendingFrame->SetDuration(d - half);
    currentFrame.reset();
    frame = out;
}

}  // namespace Tramid::Proc
