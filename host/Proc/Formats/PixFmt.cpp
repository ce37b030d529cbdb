/*
 * Translates pixel formats, sample formats and channel layouts between host and FFmpeg values by
 * searching fixed tables. Names and properties of pixel and sample formats are asked of FFmpeg
 * once, on first use, and kept in static tables. A failed lookup gives null, NONE or 0, except in
 * the one pixel translation that throws. Records are returned as pointers into static storage, so
 * callers must not free them.
 */
#include "Proc/Formats/PixFmt.h"

#include <algorithm>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

#include "Core/Interfaces/Exception.h"

namespace Tramid::Proc {

namespace {

struct PixEntry {
    PixFmt format;
    AVPixelFormat ffmpeg;
};

// The same list expands into the PixFmt enum, so a format added there appears in both places. The
// numeric value is not needed here.
constexpr PixEntry g_pixTable[] = {
#define X(name, value, ff) {PixFmt::name, ff},
#include "Proc/Formats/PixFmtTable.inc"
#undef X
};

// Descriptions are built once from FFmpeg's descriptors so the names match
// FFmpeg's own.
struct DescriptionTable {
    PixFmtDescription entries[std::size(g_pixTable)];
    DescriptionTable() {
        for (size_t i = 0; i < std::size(g_pixTable); ++i) {
            AVPixFmtDescriptor const* d = av_pix_fmt_desc_get(g_pixTable[i].ffmpeg);
            // The substitute name keeps the field non-null, which the search by name relies on
            // when it compares it with a std::string.
            entries[i] = {g_pixTable[i].format, g_pixTable[i].ffmpeg, d ? d->name : "unknown",
                          d && (d->flags & AV_PIX_FMT_FLAG_ALPHA) != 0};
        }
    }
};

DescriptionTable const& Descriptions() {
    // Initialization of a local static is thread-safe, so concurrent first calls still build one
    // table.
    static DescriptionTable const table;
    return table;
}

}  // namespace

PixFmtDescription const* PixFmtDescription::Find(PixFmt format) {
    for (auto const& e : Descriptions().entries)
        if (e.format == format)
            return &e;
    return nullptr;
}

PixFmtDescription const* PixFmtDescription::Find(std::string const& name) {
    for (auto const& e : Descriptions().entries)
        if (name == e.name)
            return &e;
    return nullptr;
}

AVPixelFormat PixelFormatFFMPEGFromTramid(PixFmt format) {
    for (auto const& e : g_pixTable)
        if (e.format == format)
            return e.ffmpeg;
    return AV_PIX_FMT_NONE;
}

// The table is searched in order, so if two rows shared an FFmpeg format the earlier one would be
// returned.
PixFmt PixelFormatTramidFromFFMPEGSafe(AVPixelFormat format) {
    for (auto const& e : g_pixTable)
        if (e.ffmpeg == format)
            return e.format;
    return PixFmt::NONE;
}

PixFmt PixelFormatTramidFromFFMPEGUnSafe(AVPixelFormat format) {
    PixFmt const result = PixelFormatTramidFromFFMPEGSafe(format);
    if (result == PixFmt::NONE) {
        // FFmpeg has no name for a value it does not know, so the message then shows the number.
        char const* name = av_get_pix_fmt_name(format);
        TRAMID_THROW(FilterException, std::string("Unsupported pixel format ") +
                                          (name ? name : std::to_string(format)));
    }
    return result;
}

AVPixelFormat FindBestPixelFormatOfList(std::vector<AVPixelFormat> const& list,
                                        AVPixelFormat source, bool hasAlpha, int* loss) {
    // FFmpeg's list ends at the first AV_PIX_FMT_NONE, so unknown entries
    // are left out rather than cutting the list short.
    std::vector<AVPixelFormat> usable;
    for (AVPixelFormat f : list)
        if (av_pix_fmt_desc_get(f))
            usable.push_back(f);
    usable.push_back(AV_PIX_FMT_NONE);
    int ignored = 0;
    int& mask = loss ? *loss : ignored;
    // Cleared before the search because FFmpeg also reads it, as losses to disregard, and a
    // leftover value would change the choice. It also gives the early return below a defined mask.
    mask = 0;
    // A size of 1 means that only the terminator is there, so no usable candidate was listed.
    if (!av_pix_fmt_desc_get(source) || usable.size() == 1)
        return AV_PIX_FMT_NONE;
    return avcodec_find_best_pix_fmt_of_list(usable.data(), source, hasAlpha ? 1 : 0, &mask);
}

namespace {
// NONE is left out, so looking it up gives null. The order carries no meaning, as searches compare
// values and never index.
constexpr SampleFmt g_sampleFormats[] = {SampleFmt::U8,   SampleFmt::S16,  SampleFmt::S32,
                                         SampleFmt::FLT,  SampleFmt::DBL,  SampleFmt::U8P,
                                         SampleFmt::S16P, SampleFmt::S32P, SampleFmt::FLTP,
                                         SampleFmt::DBLP, SampleFmt::S64,  SampleFmt::S64P};

struct SampleTable {
    SampleFmtRecord entries[std::size(g_sampleFormats)];
    SampleTable() {
        for (size_t i = 0; i < std::size(g_sampleFormats); ++i) {
            auto const ff = static_cast<AVSampleFormat>(g_sampleFormats[i]);
            // FFmpeg reports bytes, so S16 with 2 bytes becomes 16 bits, and FLTP with 4 becomes
            // 32 bits and planar.
            entries[i] = {g_sampleFormats[i], av_get_sample_fmt_name(ff),
                          8 * av_get_bytes_per_sample(ff), av_sample_fmt_is_planar(ff) != 0};
        }
    }
};
SampleTable const& Samples() {
    static SampleTable const table;
    return table;
}
}  // namespace

SampleFmtRecord const* SampleFmtRecord::Find(std::string const& name) {
    for (auto const& e : Samples().entries)
        if (name == e.name)
            return &e;
    return nullptr;
}
SampleFmtRecord const* SampleFmtRecord::Find(SampleFmt format) {
    for (auto const& e : Samples().entries)
        if (e.format == format)
            return &e;
    return nullptr;
}

AVSampleFormat SampleFormatFFMPEGFromTramid(SampleFmt format) {
    // The numbers are shared, so the cast is enough once the table has confirmed the format.
    return SampleFmtRecord::Find(format) ? static_cast<AVSampleFormat>(format) : AV_SAMPLE_FMT_NONE;
}
SampleFmt SampleFormatTramidFromFFMPEG(AVSampleFormat format) {
    // The enum has a fixed underlying type, so casting an unlisted number is well defined; the
    // table then turns it into NONE.
    auto const host = static_cast<SampleFmt>(format);
    return SampleFmtRecord::Find(host) ? host : SampleFmt::NONE;
}

namespace {
// 5.0 and 5.1 stand for the back-channel masks, and only 5.1 has a separate side variant. Values
// are stable identifiers rather than channel counts: value 4 has 3 channels.
constexpr LayoutRecord g_layouts[] = {
    {0, 0, "unspecified", 0},
    {1, 1, "mono", AV_CH_LAYOUT_MONO},
    {2, 2, "stereo", AV_CH_LAYOUT_STEREO},
    {3, 3, "2.1", AV_CH_LAYOUT_2POINT1},
    {4, 3, "3.0", AV_CH_LAYOUT_SURROUND},
    {5, 4, "quad", AV_CH_LAYOUT_QUAD},
    {6, 5, "5.0", AV_CH_LAYOUT_5POINT0_BACK},
    {7, 6, "5.1", AV_CH_LAYOUT_5POINT1_BACK},
    {8, 6, "5.1(side)", AV_CH_LAYOUT_5POINT1},
    {9, 8, "7.1", AV_CH_LAYOUT_7POINT1},
};
}  // namespace

LayoutRecord const* LayoutRecord::Find(std::string const& name) {
    for (auto const& e : g_layouts)
        if (name == e.name)
            return &e;
    return nullptr;
}
LayoutRecord const* LayoutRecord::Find(ChannelLayout value) {
    for (auto const& e : g_layouts)
        if (e.value == value)
            return &e;
    return nullptr;
}

uint64_t ChannelLayoutFFMPEGFromTramid(ChannelLayout layout) {
    auto const* r = LayoutRecord::Find(layout);
    // An unknown layout and the unspecified one both give 0, so the caller can't tell them apart
    // from the result.
    return r ? r->ffmpegMask : 0;
}
ChannelLayout ChannelLayoutTramidFromFFMPEG(uint64_t mask) {
    if (mask == 0)
        return 0;
    // The whole mask must match: a 5.0 layout with side channels is not in the table and gives 0,
    // although it too has five channels.
    for (auto const& e : g_layouts)
        if (e.ffmpegMask == mask)
            return e.value;
    return 0;
}

}  // namespace Tramid::Proc
