#include "TestSupport.h"

#include <iostream>
#include <random>

#include <glog/logging.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace test {

EffectFactory& LoadedFactory() {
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
    av_image_fill_linesizes(sizes, static_cast<AVPixelFormat>(f->format), f->width);
    return sizes[plane];
}

int PlaneRows(VideoRef const& frame, int plane) {
    AVFrame const* f = frame->GetAVFrame();
    AVPixFmtDescriptor const* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
    bool const chroma = (plane == 1 || plane == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
    return chroma ? AV_CEIL_RSHIFT(f->height, d->log2_chroma_h) : f->height;
}

uint8_t& At(VideoRef const& frame, int plane, int x, int y) {
    AVFrame* f = frame->GetAVFrame();
    return f->data[plane][static_cast<ptrdiff_t>(y) * f->linesize[plane] + x];
}

VideoRef MakeFrame(PixFmt format, int width, int height, Fill const& fill, uint32_t aspectNum,
                   uint32_t aspectDen) {
    VideoRef frame = DataVideoFF::Create(format, width, height, aspectNum, aspectDen);
    for (int p = 0; p < PlaneCount(frame); ++p)
        for (int y = 0; y < PlaneRows(frame, p); ++y)
            for (int x = 0; x < PlaneRowBytes(frame, p); ++x)
                At(frame, p, x, y) = fill(p, x, y);
    frame->SetTime(40000);
    frame->SetDuration(40000);
    return frame;
}

VideoRef MakeNoiseFrame(PixFmt format, int width, int height, uint32_t seed) {
    std::mt19937 random(seed);
    return MakeFrame(format, width, height,
                     [&](int, int, int) { return static_cast<uint8_t>(random() & 0xFF); });
}

std::string ThrownDescription(std::function<void()> const& call) {
    try {
        call();
    } catch (std::exception const& e) {
        return DescriptionOf(e);
    }
    return std::string();
}

VideoRef RunFrame(boost::intrusive_ptr<IOneInputEffectVideo> const& effect, VideoRef frame) {
    effect->Process(frame);
    return frame;
}

namespace {
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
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

class TraceCapture::Sink : public google::LogSink {
public:
    void send(google::LogSeverity, char const*, char const*, int, const struct ::tm*,
              char const* message, size_t length) override {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(message, length);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

TraceCapture::TraceCapture() : sink_(std::make_unique<Sink>()), verbosity_(FLAGS_v) {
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

}  // namespace test
