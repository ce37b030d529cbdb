#pragma once
// Host pixel, sample and channel-layout formats and their translation to
// FFmpeg. Translation is always by format identity through these functions.

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

namespace Tramid::Proc {

enum class PixFmt : int32_t {
    NONE = -1,
#define X(name, value, ff) name = value,
#include "Proc/Formats/PixFmtTable.inc"
#undef X
};

struct PixFmtDescription {
    PixFmt format;
    AVPixelFormat ffmpeg;
    char const* name;  // stable, lower case ("yuv420p"); FFmpeg's name
    bool hasAlpha;
    // nullptr for PixFmt::NONE or a value the host does not know.
    static PixFmtDescription const* Find(PixFmt format);
    static PixFmtDescription const* Find(std::string const& name);
};

AVPixelFormat PixelFormatFFMPEGFromTramid(PixFmt format);        // AV_PIX_FMT_NONE if unknown
PixFmt PixelFormatTramidFromFFMPEGSafe(AVPixelFormat format);    // PixFmt::NONE if unknown
PixFmt PixelFormatTramidFromFFMPEGUnSafe(AVPixelFormat format);  // throws FilterException

// The best format of `list` to convert `source` into (FFmpeg's own search),
// with the loss mask of that choice (0: lossless); AV_PIX_FMT_NONE when no
// listed format fits. `hasAlpha` false: losing the alpha costs nothing.
AVPixelFormat FindBestPixelFormatOfList(std::vector<AVPixelFormat> const& list,
                                        AVPixelFormat source, bool hasAlpha, int* loss);

// Host sample formats carry FFmpeg's AVSampleFormat numbers (stable).
enum class SampleFmt : int32_t {
    NONE = AV_SAMPLE_FMT_NONE,
    U8 = AV_SAMPLE_FMT_U8,
    S16 = AV_SAMPLE_FMT_S16,
    S32 = AV_SAMPLE_FMT_S32,
    FLT = AV_SAMPLE_FMT_FLT,
    DBL = AV_SAMPLE_FMT_DBL,
    U8P = AV_SAMPLE_FMT_U8P,
    S16P = AV_SAMPLE_FMT_S16P,
    S32P = AV_SAMPLE_FMT_S32P,
    FLTP = AV_SAMPLE_FMT_FLTP,
    DBLP = AV_SAMPLE_FMT_DBLP,
    S64 = AV_SAMPLE_FMT_S64,
    S64P = AV_SAMPLE_FMT_S64P,
};

struct SampleFmtRecord {
    SampleFmt format;
    char const* name;
    int bitsPerSample;
    bool planar;
    static SampleFmtRecord const* Find(std::string const& name);
    static SampleFmtRecord const* Find(SampleFmt format);
};

AVSampleFormat SampleFormatFFMPEGFromTramid(SampleFmt format);
SampleFmt SampleFormatTramidFromFFMPEG(AVSampleFormat format);

// Host channel layouts: 0 means "unspecified", 2 is stereo.
using ChannelLayout = int32_t;

struct LayoutRecord {
    ChannelLayout value;
    int channels;
    char const* name;
    uint64_t ffmpegMask;
    static LayoutRecord const* Find(std::string const& name);
    static LayoutRecord const* Find(ChannelLayout value);
};

uint64_t ChannelLayoutFFMPEGFromTramid(ChannelLayout layout);  // 0 if unknown
ChannelLayout ChannelLayoutTramidFromFFMPEG(uint64_t mask);    // 0 if unknown

}  // namespace Tramid::Proc
