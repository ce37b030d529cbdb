#include "Input.h"

#include <csignal>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "Proc/Formats/PixFmt.h"

namespace effectsff {

namespace {
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}
}  // namespace

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking read returns and the loop sees the flag.
    sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() {
    return g_interrupted != 0;
}

int InterruptCallback(void*) {
    return g_interrupted ? 1 : 0;
}

FramePtr PrepareVideoFrame(Input const& input, FramePtr frame) {
    // Many codecs leave the pixel aspect to the container.
    if (frame->sample_aspect_ratio.num <= 0 || frame->sample_aspect_ratio.den <= 0)
        frame->sample_aspect_ratio = input.GuessAspect(*frame);
    if (frame->sample_aspect_ratio.num <= 0 || frame->sample_aspect_ratio.den <= 0)
        frame->sample_aspect_ratio = AVRational{1, 1};
    auto const format = static_cast<AVPixelFormat>(frame->format);
    if (Tramid::Proc::PixelFormatTramidFromFFMPEGSafe(format) == Tramid::Proc::PixFmt::NONE) {
        AVPixFmtDescriptor const* d = av_pix_fmt_desc_get(format);
        bool const alpha = d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
        frame = ConvertFrame(*frame, alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_YUV420P, frame->width,
                             frame->height);
    }
    return frame;
}

}  // namespace effectsff
