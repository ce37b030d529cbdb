/*
 * Builds frames with known bytes, runs them through effects and compares the results byte by byte,
 * with bare libswscale and libavfilter paths as baselines. Comparisons walk plane, row and byte
 * using sizes derived from the pixel format, so row padding is never compared. The scoped helpers
 * change process-wide state (the global locale, standard output's locale, the log verbosity) and
 * put it back on destruction, so they have to be nested and must not overlap across threads. The
 * Expect functions report through gtest and need effects whose frame count is still zero.
 */
#include "TestSupport.h"

#include "Proc/Effects/EffectsFF/EffectFFMPEG.h"
#include "Proc/Settings/SettingsEffectFlip.h"

#include <cstring>
#include <iostream>
#include <random>

#include <glog/logging.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace test {

EffectFactory& LoadedFactory() {
    // A function-local static: the first caller loads the plug-in, and threads arriving meanwhile
    // wait until that is finished.
    static boost::intrusive_ptr<EffectFactory> const factory = [] {
        auto f = EffectFactory::Create();
        LoadPlugin(EFFECTSFF_PLUGIN_PATH, *f);
        return f;
    }();
    return *factory;
}

boost::intrusive_ptr<IOneInputEffectVideo> CreateVideoEffect(std::string const& classId,
                                                             std::string const& implName) {
    return LoadedFactory().CreateEffect(classId, implName);
}

int PlaneCount(VideoRef const& frame) {
    return av_pix_fmt_count_planes(static_cast<AVPixelFormat>(frame->GetAVFrame()->format));
}

int PlaneRowBytes(VideoRef const& frame, int plane) {
    AVFrame const* f = frame->GetAVFrame();
    int sizes[4] = {0, 0, 0, 0};
    // Gives the bytes that hold picture data, not the frame's linesize, which may include padding.
    // A yuv420p frame 5 wide gives 5, 3 and 3.
    av_image_fill_linesizes(sizes, static_cast<AVPixelFormat>(f->format), f->width);
    return sizes[plane];
}

int PlaneRows(VideoRef const& frame, int plane) {
    AVFrame const* f = frame->GetAVFrame();
    AVPixFmtDescriptor const* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
    // Only planes 1 and 2 of non-RGB formats are subsampled; planar RGB and a fourth (alpha) plane
    // keep the full height. Rounding is upwards, so a 4:2:0 frame 5 high has 3 chroma rows.
    bool const chroma = (plane == 1 || plane == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
    return chroma ? AV_CEIL_RSHIFT(f->height, d->log2_chroma_h) : f->height;
}

uint8_t& At(VideoRef const& frame, int plane, int x, int y) {
    AVFrame* f = frame->GetWritableAVFrame();
    return f->data[plane][static_cast<ptrdiff_t>(y) * f->linesize[plane] + x];
}

namespace {

// Pixel formats are not compared here, only the plane count and the size. The callers take row
// lengths from the first frame, so both need the same bytes per row.
bool SameLayout(VideoRef const& a, VideoRef const& b) {
    return PlaneCount(a) == PlaneCount(b) && a->GetWidth() == b->GetWidth() &&
           a->GetHeight() == b->GetHeight();
}

// Through the read-only view: reading must not make a frame copy itself.
uint8_t const* Row(VideoRef const& frame, int plane, int y) {
    AVFrame const* f = static_cast<IDataVideo const&>(*frame).GetAVFrame();
    return f->data[plane] + static_cast<ptrdiff_t>(y) * f->linesize[plane];
}

}  // namespace

bool SamePixels(VideoRef const& a, VideoRef const& b) {
    if (!SameLayout(a, b))
        return false;
    for (int p = 0; p < PlaneCount(a); ++p)
        for (int y = 0; y < PlaneRows(a, p); ++y)
            if (std::memcmp(Row(a, p, y), Row(b, p, y), PlaneRowBytes(a, p)) != 0)
                return false;
    return true;
}

int DifferingBytes(VideoRef const& a, VideoRef const& b, bool upsideDown) {
    if (!SameLayout(a, b)) {
        ADD_FAILURE() << "the pictures differ in size or planes";
        return -1;
    }
    int differing = 0;
    for (int p = 0; p < PlaneCount(a); ++p) {
        int const rows = PlaneRows(a, p);
        for (int y = 0; y < rows; ++y) {
            uint8_t const* ra = Row(a, p, y);
            // Rows are mirrored within each plane: with 4 rows, row 0 is compared with row 3.
            // Chroma planes thus flip by their own height.
            uint8_t const* rb = Row(b, p, upsideDown ? rows - 1 - y : y);
            for (int x = 0; x < PlaneRowBytes(a, p); ++x)
                differing += ra[x] != rb[x];
        }
    }
    return differing;
}

VideoRef Swscaled(VideoRef const& in, PixFmt format, int width, int height, int flags) {
    // Starting from the input's frame info carries its other properties over; only the size is
    // replaced.
    Conf::FrameInfo info = in->GetFrameInfo();
    info.width = uint32_t(width);
    info.height = uint32_t(height);
    VideoRef out = DataVideoFF::Create(format, info);
    AVFrame const* s = in->GetAVFrame();
    AVFrame* d = out->GetWritableAVFrame();
    SwsContext* ctx =
        sws_getContext(s->width, s->height, static_cast<AVPixelFormat>(s->format), width, height,
                       static_cast<AVPixelFormat>(d->format), flags, nullptr, nullptr, nullptr);
    EXPECT_TRUE(ctx);
    sws_scale(ctx, s->data, s->linesize, 0, s->height, d->data, d->linesize);
    sws_freeContext(ctx);
    return out;
}

VideoRef MakeFrame(PixFmt format, int width, int height, Fill const& fill, uint32_t aspectNum,
                   uint32_t aspectDen) {
    VideoRef frame = DataVideoFF::Create(format, width, height, aspectNum, aspectDen);
    for (int p = 0; p < PlaneCount(frame); ++p)
        for (int y = 0; y < PlaneRows(frame, p); ++y)
            for (int x = 0; x < PlaneRowBytes(frame, p); ++x)
                At(frame, p, x, y) = fill(p, x, y);
    // A fixed nonzero time and duration, so a test can tell whether an effect carried them over.
    frame->SetTime(40000);
    frame->SetDuration(40000);
    return frame;
}

VideoRef MakeNoiseFrame(PixFmt format, int width, int height, uint32_t seed) {
    // One draw per picture byte, in MakeFrame's plane, row, byte order. Padding takes no draw, so
    // the same seed, format and size give the same picture whatever the alignment.
    std::mt19937 random(seed);
    return MakeFrame(format, width, height,
                     [&](int, int, int) { return static_cast<uint8_t>(random() & 0xFF); });
}

EffectRef MakeFlip(bool horizontal, bool vertical) {
    return MakeEffect<SettingsEffectFlip>(SettingsEffectFlip::CLASS_ID, [=](SettingsEffectFlip& s) {
        s.horizontal = horizontal;
        s.vertical = vertical;
    });
}

// Only exceptions derived from std::exception are turned into text; others pass through to the
// caller.
std::string ThrownDescription(std::function<void()> const& call) {
    try {
        call();
    } catch (std::exception const& e) {
        return DescriptionOf(e);
    }
    return std::string();
}

// The frame is taken by value: Process may replace this pointer, while the caller's own still
// refers to the input.
VideoRef RunFrame(boost::intrusive_ptr<IOneInputEffectVideo> const& effect, VideoRef frame) {
    effect->Process(frame);
    return frame;
}

namespace {
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character's value is the group size: 3 digits, so 1234567 is written 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};
}  // namespace

ScopedCommaLocale::ScopedCommaLocale()
    : previous_(std::locale::global(std::locale(std::locale::classic(), new CommaPunct))) {}

ScopedCommaLocale::~ScopedCommaLocale() {
    std::locale::global(previous_);
}

ScopedOutputLocale::ScopedOutputLocale(std::locale const& locale)
    : previous_(std::cout.imbue(locale)) {}

ScopedOutputLocale::~ScopedOutputLocale() {
    std::cout.imbue(previous_);
}

std::string Options(EffectRef const& effect) {
    return effect->GetStatistic()["Options"].GetString();
}

// The effects are made anew in each round, so their text is formatted under the locale being
// tested. Standard output needs a round of its own because an existing stream keeps its locale
// when the global one changes.
void ExpectDescriptionsInAnyLocale(std::vector<DescriptionCase> const& cases) {
    auto check = [&](char const* where) {
        for (auto const& c : cases)
            EXPECT_EQ(Options(c.make()), c.expected) << c.name << where;
    };
    check("");
    ScopedCommaLocale const commaLocale;
    check(" (process locale)");
    ScopedOutputLocale const outputLocale{std::locale()};
    check(" (standard output's locale)");
}

void ExpectRejectedUntilCorrected(std::vector<RejectedValueCase> const& cases,
                                  VideoRef const& frame) {
    for (auto const& c : cases) {
        c.set(c.effect, true);
        // Two attempts show that the failure repeats and that a failed build is not taken for a
        // finished one the second time.
        for (int i = 0; i < 2; ++i) {
            VideoRef f = frame;
            EXPECT_EQ(ThrownDescription([&] { c.effect->Process(f); }), c.message) << c.name;
            // Process works on the pointer it is given, so after the throw it must still refer to
            // the input frame.
            EXPECT_EQ(f.get(), frame.get()) << c.name;
        }
        c.set(c.effect, false);
        VideoRef out = RunFrame(c.effect, frame);
        ASSERT_TRUE(out) << c.name;
        EXPECT_NE(out.get(), frame.get()) << c.name;
        // Exactly 1: the two failed attempts must not have been counted.
        EXPECT_EQ(c.effect->GetStatistic()["Count"].GetInt64(), 1) << c.name;
    }
}

BareGraph::BareGraph(std::string const& description, std::string const& sourceArguments,
                     int threads)
    : graph_(avfilter_graph_alloc()) {
    graph_->nb_threads = threads;
    // On failure the constructor returns with built_ still false, which makes Run refuse to touch
    // the graph.
    if (avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                     sourceArguments.c_str(), nullptr, graph_) < 0 ||
        avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, graph_) < 0)
        return;
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    // Names are seen from the description's side: its input "in" is fed by the source's output,
    // and its "out" feeds the sink. They are duplicated on the heap because they are freed
    // together with the descriptors.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    // The parser frees both descriptors.
    built_ = avfilter_graph_parse(graph_, description.c_str(), inputs, outputs, nullptr) >= 0 &&
             avfilter_graph_config(graph_, nullptr) >= 0;
}

BareGraph::~BareGraph() {
    // Frees the source and sink contexts too, as they belong to the graph.
    avfilter_graph_free(&graph_);
}

unsigned BareGraph::FilterCount() const {
    return graph_->nb_filters;
}

bool BareGraph::Run(AVFrame* in, AVFrame* out, bool keepInput) {
    // Each step runs only if the one before succeeded. A filter that still holds the frame back
    // also gives false, although the input has been pushed by then.
    return built_ &&
           av_buffersrc_add_frame_flags(source_, in, keepInput ? AV_BUFFERSRC_FLAG_KEEP_REF : 0) >=
               0 &&
           av_buffersink_get_frame(sink_, out) >= 0;
}

class TraceCapture::Sink : public google::LogSink {
public:
    void send(google::LogSeverity, char const*, char const*, int, const struct ::tm*,
              char const* message, size_t length) override {
        // Any thread that logs may call this, so the lock covers the list both here and in Lines,
        // which returns a copy.
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(message, length);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

TraceCapture::TraceCapture() : sink_(std::make_unique<Sink>()), verbosity_(FLAGS_v) {
    // The sink is registered before the verbosity rises, and the destructor undoes this in
    // reverse, removing the sink before its memory goes.
    google::AddLogSink(sink_.get());
    FLAGS_v = 30;
}

TraceCapture::~TraceCapture() {
    FLAGS_v = verbosity_;
    google::RemoveLogSink(sink_.get());
}

std::vector<std::string> TraceCapture::Lines() {
    std::lock_guard<std::mutex> lock(sink_->mutex);
    return sink_->lines;
}

void ExpectEmptySettingsPassThrough(std::vector<EffectRef> const& effects, PixFmt format) {
    for (auto const& effect : effects) {
        VideoRef in = MakeNoiseFrame(format, 16, 8);
        // The counter is shared by all effects, so it is compared with its value just before the
        // frame. No other thread may build graphs meanwhile.
        uint64_t const built = EffectFFMPEG::GraphsBuilt();
        EXPECT_EQ(RunFrame(effect, in).get(), in.get()) << Options(effect);
        EXPECT_EQ(EffectFFMPEG::GraphsBuilt(), built) << Options(effect);
        EXPECT_EQ(effect->GetStatistic()["Count"].GetInt64(), 1);
    }
}

}  // namespace test
