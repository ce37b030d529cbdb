/*
 * Rotates 8-bit frames by running a kernel over horizontal slices of the output, and reports false
 * for frames it does not handle. A rotation has to be accepted by Configure first, which keeps it
 * with the steps derived from its angle. Process then reuses two cached results, the fill bytes
 * for the pixel format and the slice count for the input, describes each plane to the kernel and
 * puts the finished output in place of the input. It returns false before the frame is changed.
 */
#include "Proc/Effects/EffectsFF/RotateDirect.h"

#include <cfloat>
#include <cmath>

extern "C" {
#include <libavutil/common.h>
#include <libavutil/csp.h>
#include <libavutil/pixdesc.h>
}

#include "Proc/Effects/EffectsFF/GraphThreads.h"
#include "Proc/Formats/PixFmt.h"

namespace Tramid::Proc {

namespace {

using EffectsFFKernels::RotatePlane;

// The rotate filter's 8-bit formats.
AVPixelFormat const g_kernelFormats[] = {
    AV_PIX_FMT_GBRP,    AV_PIX_FMT_GBRAP,    AV_PIX_FMT_ARGB,     AV_PIX_FMT_RGBA,
    AV_PIX_FMT_ABGR,    AV_PIX_FMT_BGRA,     AV_PIX_FMT_0RGB,     AV_PIX_FMT_RGB0,
    AV_PIX_FMT_0BGR,    AV_PIX_FMT_BGR0,     AV_PIX_FMT_RGB24,    AV_PIX_FMT_BGR24,
    AV_PIX_FMT_GRAY8,   AV_PIX_FMT_YUV410P,  AV_PIX_FMT_YUV444P,  AV_PIX_FMT_YUVJ444P,
    AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVA444P, AV_PIX_FMT_YUVA420P};

bool Taken(AVPixelFormat format) {
    for (AVPixelFormat f : g_kernelFormats)
        if (f == format)
            return true;
    return false;
}

// Where the filter copies rows instead of interpolating.
bool CopiedByTheFilter(double angle) {
    // Only these four values match: -pi/2 or a full turn of 2 pi is not among them and counts as
    // interpolated.
    for (double a : {0.0, M_PI / 2, M_PI, 3 * M_PI / 2})
        if (std::fabs(angle - a) < FLT_EPSILON)
            return true;
    return false;
}

}  // namespace

// Works in doubles from 0 to 1, then lets the format's descriptor say which plane and byte each
// component goes to. For BGRA that puts blue, green, red and alpha in bytes 0 to 3 of plane 0.
bool RotateDirect::FillBytes(AVPixelFormat format, Color const& fill, uint8_t (&bytes)[4][4]) {
    AVPixFmtDescriptor const* const desc = av_pix_fmt_desc_get(format);
    if (!desc || !Taken(format))
        return false;
    bool const rgb = (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    // The filter's drawing code: BT.601 (SMPTE 170M) for YUV, limited range
    // unless the format is a full-range (J) one or RGB; the same double
    // arithmetic in the same order, so the same roundings.
    bool const full = rgb || format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ444P;
    uint8_t const rgba[4] = {fill.red, fill.green, fill.blue, fill.alpha};
    double rgbad[4], yuvad[4];
    for (int i = 0; i < 4; ++i)
        rgbad[i] = rgba[i] / 255.;
    if (rgb) {
        for (int i = 0; i < 3; ++i)
            yuvad[i] = rgbad[i];
    } else {
        AVLumaCoefficients const* const luma = av_csp_luma_coeffs_from_avcsp(AVCOL_SPC_SMPTE170M);
        double const cr = av_q2d(luma->cr), cg = av_q2d(luma->cg), cb = av_q2d(luma->cb);
        // Scales the two colour differences to the range -0.5 to 0.5, which is why blue in the
        // second row and red in the third weigh exactly 0.5.
        double const bscale = 0.5 / (cb - 1.0), rscale = 0.5 / (cr - 1.0);
        double const m[3][3] = {
            {cr, cg, cb}, {bscale * cr, bscale * cg, 0.5}, {0.5, rscale * cg, rscale * cb}};
        for (int i = 0; i < 3; ++i)
            yuvad[i] = rgbad[0] * m[i][0] + rgbad[1] * m[i][1] + rgbad[2] * m[i][2];
    }
    yuvad[3] = rgbad[3];
    // Stops before index 3, so alpha keeps its full range. Opaque red in limited-range YUV ends as
    // 81, 90, 240: luma is 0.299 * 219 + 16 = 81.5, cut to 81 once the final rounding is done.
    for (int i = 0; i < 3; ++i) {
        bool const chroma = !rgb && i > 0;
        if (!full) {
            yuvad[i] *= (chroma ? 224. : 219.) / 255.;
            yuvad[i] += (chroma ? 128. : 16.) / 255.;
        } else if (chroma) {
            yuvad[i] += 0.5;
        }
    }
    // In a two-component format the second component is alpha, not chroma. GRAY8 has one component
    // and reads index 0 only.
    if (desc->nb_components <= 2)
        yuvad[1] = yuvad[3];
    // Bytes that no component claims, such as the padding byte of 0RGB, stay 0.
    for (auto& plane : bytes)
        for (uint8_t& b : plane)
            b = 0;
    for (int i = 0; i < desc->nb_components; ++i) {
        AVComponentDescriptor const& c = desc->comp[i];
        bytes[c.plane][c.offset] = static_cast<uint8_t>(
            static_cast<unsigned>(yuvad[i] * ((1 << (c.depth + c.shift)) - 1) + 0.5));
    }
    return true;
}

// Every size FFmpeg cannot allocate lies beyond MAX_SIDE: such frames go to
// the graph, whose build refuses them.
void RotateDirect::Configure(Rotation const& r) {
    // Written as a negated comparison so that a NaN angle is turned away too. A size of 0 passes,
    // since it stands for the input's own.
    if (!(std::fabs(r.angle) <= EffectsFFKernels::RotationSteps::MAX_ANGLE) ||
        CopiedByTheFilter(r.angle) || r.outWidth < 0 || r.outHeight < 0 ||
        r.outWidth > RotatePlane::MAX_SIDE || r.outHeight > RotatePlane::MAX_SIDE) {
        rotation.reset();
        return;
    }
    // The cached bytes belong to one fill colour; forgetting their format makes Process compute
    // them again.
    if (!rotation || rotation->fill != r.fill)
        fillFormat = AV_PIX_FMT_NONE;
    rotation = r;
    steps = EffectsFFKernels::RotationStepsFor(r.angle);
}

bool RotateDirect::Process(boost::intrusive_ptr<IDataVideo>& frame) {
    if (!rotation || !frame)
        return false;
    AVFrame const* const in = static_cast<IDataVideo const&>(*frame).GetAVFrame();
    AVPixelFormat const format = PixelFormatFFMPEGFromTramid(frame->GetPixelFormat());
    if (!in) {
        return false;
    }
    // A refusal is cached as well, so an unsupported format is looked up once and not for each
    // frame.
    if (format != fillFormat) {
        fillTaken = FillBytes(format, rotation->fill, fillBytes);
        fillFormat = format;
    }
    Conf::FrameInfo info = frame->GetFrameInfo();
    int const width = static_cast<int>(info.width), height = static_cast<int>(info.height);
    if (!fillTaken || width < 1 || height < 1 || width > RotatePlane::MAX_SIDE ||
        height > RotatePlane::MAX_SIDE) {
        return false;
    }
    info.width = rotation->outWidth > 0 ? rotation->outWidth : info.width;
    info.height = rotation->outHeight > 0 ? rotation->outHeight : info.height;
    boost::intrusive_ptr<DataVideoFF> out = outputs.Get(frame->GetPixelFormat(), info);
    AVFrame* const o = out->GetAVFrame();

    AVPixFmtDescriptor const* const desc = av_pix_fmt_desc_get(format);
    int const planes = av_pix_fmt_count_planes(format);
    RotatePlane plane[4];
    for (int p = 0; p < planes; ++p) {
        // Plane 3 is alpha and has the full size. The shifts are 0 for planar RGB, so its planes 1
        // and 2 are not reduced. Sizes round up: a 5 pixel wide 4:2:0 frame has chroma 3 wide.
        bool const chroma = p == 1 || p == 2;
        int const cw = chroma ? desc->log2_chroma_w : 0, ch = chroma ? desc->log2_chroma_h : 0;
        RotatePlane& q = plane[p];
        q.src = in->data[p];
        q.srcLineSize = in->linesize[p];
        q.inWidth = AV_CEIL_RSHIFT(width, cw);
        q.inHeight = AV_CEIL_RSHIFT(height, ch);
        q.dst = o->data[p];
        q.dstLineSize = o->linesize[p];
        q.outWidth = AV_CEIL_RSHIFT(static_cast<int>(info.width), cw);
        q.outHeight = AV_CEIL_RSHIFT(static_cast<int>(info.height), ch);
        q.fill = fillBytes[p];
    }
    // Components sharing a plane have the same step, so repeated writes agree: 4 bytes for RGBA, 3
    // for RGB24, 1 for planar formats.
    for (int i = 0; i < desc->nb_components; ++i)
        plane[desc->comp[i].plane].step = desc->comp[i].step;
    VideoInputKey const key = VideoInputKey::Of(*frame);
    if (!(key == slicedFor)) {
        int64_t const pixels = int64_t(info.width) * info.height;
        slices = static_cast<int>(std::min<int64_t>(
            GraphThreads::SlicesFor("rotate", pixels, GraphThreads::Limit()), info.height));
        slicedFor = key;
    }
    // Neighbouring slices share their boundary expression, so rows are neither skipped nor done
    // twice: 10 rows in 3 slices split as 0-3, 3-6 and 6-10. The jobs refer to locals of this
    // call, so they must be finished when RunSlices returns.
    GraphThreads::RunSlices(slices, [&](int job, int n) {
        for (int p = 0; p < planes; ++p) {
            int const rows = plane[p].outHeight;
            EffectsFFKernels::RotateRows(plane[p], steps, int(int64_t(rows) * job / n),
                                         int(int64_t(rows) * (job + 1) / n));
        }
    });
    // Has to precede the move below, while `frame` still refers to the input.
    FrameProperties::Of(*frame).ApplyTo(*out);
    frame = std::move(out);
    return true;
}

}  // namespace Tramid::Proc
