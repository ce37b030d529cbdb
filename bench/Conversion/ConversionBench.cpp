// The resizer and the colour-space converter through the factory against a
// bare libswscale loop with the same flags (context built once), and the
// palette quantizer against libimagequant at speed 10 without dithering, on
// 1080p pictures of five kinds. Paired runs pinned to one core
// (bench/Support/PairedRuns.h), for example
//   taskset -c 13 build/bin/bench_conversion --repetitions=10
// After the table, the PSNR of each quantizer's result against the source.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libswscale/swscale.h>
}

#ifdef EFFECTSFF_HAVE_LIQ
#include <libimagequant.h>
#endif

#include "Proc/Effects/EffectsFF/ColorSpacePal8.h"
#include "Proc/Interfaces/IResize.h"
#include "Proc/Settings/SettingsColorspaceConverter.h"
#include "Support/PairedRuns.h"
#include "TestSupport.h"

namespace {

using namespace test;

// Every source graph below spells this size out again in its text, and Psnr, RunLiq and the bare
// scaler read W x H pixels from the rendered pictures, so a new size has to be changed in all of
// these places together.
constexpr int W = 1920, H = 1080;

// The quantizer's sources, as libavfilter sources of one 1080p picture.
struct Source {
    char const* name;
    char const* graph;
};
Source const SOURCES[] = {
    {"testsrc2", "testsrc2=size=1920x1080:rate=25"},
    {"mandelbrot", "mandelbrot=size=1920x1080"},
    // Soft blotches of colour with a fine grain, like foliage out of focus.
    {"natural",
     "color=c=0x708050:s=64x36,noise=alls=60:allf=u,scale=1920:1080:flags=bicubic,"
     "gblur=sigma=14,format=rgb24,noise=alls=8:allf=u"},
    {"gradients-noise",
     "gradients=s=1920x1080:c0=0x103090:c1=0xf0a020:c2=0x20c040:c3=0xa02060:"
     "nb_colors=4:x0=0:y0=0:x1=1919:y1=1079:seed=1,format=rgb24,"
     "noise=alls=12:allf=u"},
    {"life", "life=s=1920x1080:mold=10:ratio=0.5:death_color=#802040:life_color=#40c080"},
};

// One picture of `source` (testsrc2 by default) in `format`, rendered by
// libavfilter.
VideoRef TestPicture(PixFmt format, Source const& source = SOURCES[0]) {
    // Each pair of source name and format is rendered once and then kept, so the timed bodies and
    // PrintQuality get the very same frame. The reference into the map stays valid while later
    // calls add entries.
    static std::map<std::pair<std::string, PixFmt>, VideoRef> pictures;
    auto& picture = pictures[{source.name, format}];
    if (picture)
        return picture;
    AVFilterGraph* graph = avfilter_graph_alloc();
    AVFilterInOut *in = nullptr, *out = nullptr;
    // The format filter makes libavfilter convert the picture before it reaches the sink, so a
    // source need not produce the wanted format itself.
    std::string const description =
        std::string(source.graph) +
        ",format=" + std::string(PixFmtDescription::Find(format)->name) + ",buffersink";
    AVFramePtr frame(av_frame_alloc());
    if (avfilter_graph_parse2(graph, description.c_str(), &in, &out) >= 0 &&
        avfilter_graph_config(graph, nullptr) >= 0) {
        // The sink is looked up by its filter type, because configuring the graph can append
        // conversion filters after it, and then the last entry is no longer the sink.
        AVFilterContext* sink = graph->filters[graph->nb_filters - 1];
        for (unsigned i = 0; i < graph->nb_filters; ++i)
            if (std::strcmp(graph->filters[i]->filter->name, "buffersink") == 0)
                sink = graph->filters[i];
        // One frame is pulled and no more, which also ends the endless sources. A failure in
        // parsing, configuring or pulling leaves `picture` null, and the check further down ends
        // the program.
        if (av_buffersink_get_frame(sink, frame.get()) >= 0)
            picture = DataVideoFF::CreateShared(frame.get());
    }
    avfilter_inout_free(&in);
    avfilter_inout_free(&out);
    avfilter_graph_free(&graph);
    if (!picture) {
        std::fprintf(stderr, "cannot render %s\n", source.name);
        std::exit(1);
    }
    return picture;
}

// The bare baseline as one call: one context, the same output frame every time.
bench::Body BareScaleBody(PixFmt from, PixFmt to, int w, int h, int flags) {
    VideoRef const input = TestPicture(from);
    // The output and the context are made before the loop starts, so their cost stays out of the
    // timing.
    VideoRef const output =
        DataVideoFF::Create(to, Conf::FrameInfo{uint32_t(w), uint32_t(h), 1, 1});
    // The deleter ties the context to the returned closure: copies share one context, and the last
    // one to go frees it.
    std::shared_ptr<SwsContext> ctx(
        sws_getContext(W, H, PixelFormatFFMPEGFromTramid(from), w, h,
                       PixelFormatFFMPEGFromTramid(to), flags, nullptr, nullptr, nullptr),
        sws_freeContext);
    return [input, output, ctx] {
        AVFrame const* s = input->GetAVFrame();
        AVFrame* d = output->GetAVFrame();
        // The slice runs from row 0 over H rows of the source, the whole picture in one call, also
        // when the output has another height such as 720.
        bench::DoNotOptimize(
            sws_scale(ctx.get(), s->data, s->linesize, 0, H, d->data, d->linesize));
    };
}

bench::Body ThroughBody(EffectRef const& effect, PixFmt from) {
    VideoRef const input = TestPicture(from);
    return [effect, input] {
        // Process gets a local copy of the reference, so whatever it does to that pointer, `input`
        // still names the source picture in the next iteration.
        VideoRef frame = input;
        effect->Process(frame);
        bench::DoNotOptimize(frame.get());
    };
}

// Size, method and input format repeat what the baseline of the resizer row in main is given
// (1280x720, bicubic, yuv420p). Change both together or the ratio compares different work.
bench::Body ResizerBody() {
    EffectRef effect = CreateVideoEffect(IResize::CLASS_ID);
    SettingsResizer s;
    s.width = 1280;
    s.height = 720;
    s.method = SettingsResizer::Bicubic;
    dynamic_cast<IResize&>(*effect).SetSettings(s);
    return ThroughBody(effect, PixFmt::YUV420P);
}

// One destination serves all quantizer rows and PrintQuality, so its contents hold only until the
// next quantizer call.
VideoRef Palettised() {
    static VideoRef const out = DataVideoFF::Create(PixFmt::PAL8, Conf::FrameInfo{W, H, 1, 1});
    return out;
}

#ifdef EFFECTSFF_HAVE_LIQ
bench::Body QuantizerBody(Source const& source) {
    VideoRef const input = TestPicture(PixFmt::BGR24, source);
    VideoRef const output = Palettised();
    return [input, output] {
        // The quantizer is built anew in each iteration, so its setup is part of the time, as the
        // image and result objects are on the libimagequant side.
        ColorQuant q;
        bench::DoNotOptimize(q.Process(*input->GetAVFrame(), *output->GetAVFrame(), 255, 0));
    };
}
#endif

// Squared error of a palettised picture (indices, 4-byte entries in blue,
// green, red order) against the packed blue-green-red source.
double Psnr(uint8_t const* index, int indexLine, uint8_t const* palette, AVFrame const& source,
            int bOff, int gOff, int rOff) {
    double sum = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The row length of the indices is a parameter because frame rows may be padded while
            // libimagequant's are exactly W bytes. The fourth byte of an entry is not compared.
            uint8_t const* e = palette + 4 * index[y * indexLine + x];
            uint8_t const* s = source.data[0] + y * source.linesize[0] + 3 * x;
            // The bytes are promoted to int before the subtraction, so a difference keeps its sign
            // and lies between -255 and 255.
            int const d[3] = {e[bOff] - s[0], e[gOff] - s[1], e[rOff] - s[2]};
            for (int k : d)
                sum += double(k) * k;
        }
    double const mse = sum / (3.0 * W * H);
    // Identical pictures would divide by zero, so they are reported as 99 dB. Otherwise a mean
    // squared error of 65.025, for example, gives 65025 / 65.025 = 1000 and so 30 dB.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

#ifdef EFFECTSFF_HAVE_LIQ
// Indices are one byte a pixel in rows of W without padding. The palette is a copy, so it outlives
// the library's result object.
struct LiqResult {
    std::vector<uint8_t> indices;
    liq_palette palette{};
};

// The image reads its pixels through row pointers, so padded frame rows need no repacking. If
// quantization fails, the indices stay zero and the palette has a count of 0.
LiqResult RunLiq(liq_attr* attr, VideoRef const& rgba) {
    AVFrame const* f = rgba->GetAVFrame();
    std::vector<void*> rows(H);
    for (int y = 0; y < H; ++y)
        rows[size_t(y)] = f->data[0] + y * f->linesize[0];
    LiqResult r;
    r.indices.resize(size_t(W) * H);
    liq_image* image = liq_image_create_rgba_rows(attr, rows.data(), W, H, 0);
    liq_result* result = nullptr;
    if (image && liq_image_quantize(image, attr, &result) == LIQ_OK) {
        // Dithering is set on the result and has to be off before the remapping, which is the step
        // that applies it. The palette is read after the remapping, since that can still adjust
        // the colours, and before the result that owns it is destroyed.
        liq_set_dithering_level(result, 0);
        liq_write_remapped_image(result, image, r.indices.data(), r.indices.size());
        r.palette = *liq_get_palette(result);
        liq_result_destroy(result);
    }
    if (image)
        liq_image_destroy(image);
    return r;
}

// The caller owns the attributes and must destroy them. The limit of 255 colours equals the one
// ColorQuant is given, so both sides have the same palette to spend.
liq_attr* Speed10() {
    liq_attr* attr = liq_attr_create();
    liq_set_speed(attr, 10);
    liq_set_max_colors(attr, 255);
    return attr;
}

bench::Body LibImageQuantBody(Source const& source) {
    VideoRef const rgba = TestPicture(PixFmt::RGBA, source);
    std::shared_ptr<liq_attr> attr(Speed10(), liq_attr_destroy);
    // Only the attributes are reused; image, quantization, remapping and the index vector are paid
    // for in every iteration.
    return [rgba, attr] {
        LiqResult r = RunLiq(attr.get(), rgba);
        bench::DoNotOptimize(r.indices.data());
    };
}
#endif

void PrintQuality(Source const& source) {
    VideoRef const bgr = TestPicture(PixFmt::BGR24, source);
    VideoRef const out = Palettised();
    ColorQuant().Process(*bgr->GetAVFrame(), *out->GetAVFrame(), 255, 0);
    AVFrame const* o = out->GetAVFrame();
    // In a PAL8 frame data[0] holds the indices and data[1] the palette, whose entries lie in
    // memory as blue, green, red, alpha on a little-endian machine, hence the offsets 0, 1, 2.
    std::fprintf(bench::Out(), "%-16s PSNR against the source: quantizer %.2f dB", source.name,
                 Psnr(o->data[0], o->linesize[0], o->data[1], *bgr->GetAVFrame(), 0, 1, 2));
#ifdef EFFECTSFF_HAVE_LIQ
    liq_attr* attr = Speed10();
    LiqResult r = RunLiq(attr, TestPicture(PixFmt::RGBA, source));
    liq_attr_destroy(attr);
    // The library's entries are repacked into the same byte order, so one Psnr serves both. Room
    // for all 256 entries keeps every possible index byte inside the vector, whatever the count.
    std::vector<uint8_t> palette(256 * 4);
    for (unsigned i = 0; i < r.palette.count; ++i) {
        palette[4 * i] = r.palette.entries[i].b;
        palette[4 * i + 1] = r.palette.entries[i].g;
        palette[4 * i + 2] = r.palette.entries[i].r;
    }
    std::fprintf(bench::Out(), ", libimagequant %.2f dB (%u colours)",
                 Psnr(r.indices.data(), W, palette.data(), *bgr->GetAVFrame(), 0, 1, 2),
                 r.palette.count);
#endif
    std::fprintf(bench::Out(), "\n");
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options options;
    options.repetitions = 7;
    options.seconds = 0.25;
    if (!bench::Start(argc, argv, options,
                      "Resizer and converter / bare sws_scale, quantizer / libimagequant speed 10"))
        return 2;
    EffectRef alpha = CreateVideoEffect(SettingsColorspaceConverter::CLASS_ID);
    alpha->SetSettings(SettingsColorspaceConverter({PixFmt::YUV420P}, true));
    EffectRef plain = CreateVideoEffect(SettingsColorspaceConverter::CLASS_ID);
    plain->SetSettings(SettingsColorspaceConverter({PixFmt::RGB24}, true));
    // A row holds functions that build the bodies, not the bodies, so filling the table renders no
    // picture and creates no scaler context.
    struct Row {
        char const* ours;
        char const* base;
        std::function<bench::Body()> oursBody, baseBody;
        double goal;
        char const* note;
    };
    std::vector<Row> rows = {
        {"converter rgba>yuv420p premult", "bare sws_scale",
         [&] { return ThroughBody(alpha, PixFmt::RGBA); },
         [] { return BareScaleBody(PixFmt::RGBA, PixFmt::YUV420P, W, H, SWS_POINT); }, 1.15,
         "the premultiplication is extra work"},
        {"converter yuv420p>rgb24", "bare sws_scale",
         [&] { return ThroughBody(plain, PixFmt::YUV420P); },
         [] { return BareScaleBody(PixFmt::YUV420P, PixFmt::RGB24, W, H, SWS_POINT); }, 0, ""},
        {"resizer to 720p bicubic", "bare sws_scale", ResizerBody,
         [] { return BareScaleBody(PixFmt::YUV420P, PixFmt::YUV420P, 1280, 720, SWS_BICUBIC); },
         1.05, ""},
    };
#ifdef EFFECTSFF_HAVE_LIQ
    // At most a third: three times as fast.
    for (auto const& source : SOURCES)
        rows.push_back(
            {source.name, "libimagequant speed 10", [&source] { return QuantizerBody(source); },
             [&source] { return LibImageQuantBody(source); }, 1.0 / 3, "quantizer, 255 colours"});
#endif
    // The registered functions keep references into `rows`, which are used once RunRegistered
    // runs. Nothing may be added to the vector from here on, because growing it would move the
    // rows.
    for (auto const& r : rows)
        bench::Register({"1080p", r.ours, r.base, true, r.goal, r.note}, [&r] {
            return bench::Sides{r.oursBody(), r.baseBody()};
        });
    // The status is kept until the end so that the quality lines follow the table and the exit
    // code still tells how the benchmarks went.
    int const status = bench::RunRegistered();
#ifndef EFFECTSFF_HAVE_LIQ
    std::fprintf(bench::Out(),
                 "\nno libimagequant (apt-get install libimagequant-dev): no quantizer rows\n");
#endif
    std::fprintf(bench::Out(), "\n");
    for (auto const& source : SOURCES)
        PrintQuality(source);
    return status;
}
