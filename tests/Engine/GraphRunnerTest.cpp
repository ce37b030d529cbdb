// The filter graph and the video and audio runners.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
}

#include "Proc/Effects/EffectsFF/EffectFFMPEG.h"
#include "Proc/Effects/EffectsFF/EffectFFMPEGAudio.h"
#include "Proc/Effects/EffectsFF/EffectFFMPEGVideo.h"
#include "TestSupport.h"

namespace test {
namespace {

// The last two values are the pixel aspect and default to square pixels; Info(720, 576, 16, 15)
// ends up as pixel_aspect=16/15 in the source arguments.
Conf::FrameInfo Info(uint32_t w, uint32_t h, uint32_t num = 1, uint32_t den = 1) {
    return Conf::FrameInfo{w, h, num, den};
}

TEST(FilterGraph, BuildFailuresCarryTheirMessages) {
    std::string const args = EffectFFMPEGVideo::SourceArguments(AV_PIX_FMT_RGB24, Info(64, 48));
    struct Case {
        int type;
        std::string filters, arguments, message;
    };
    // The rows fail at successively later stages: type check, buffer source, parsing,
    // configuration. A bad colour is already refused while parsing, but pad=10:10 is valid text
    // and fails only once it meets the 64x48 input.
    std::vector<Case> const cases = {
        {2, "null", args, "Wrong ffmpeg filter type"},
        {0, "null", "video_size=0x0:pix_fmt=-7", "Cannot create buffer source"},
        {0, "nosuchfilter", args, "Cannot parse graph"},
        {0, "", args, "Cannot parse graph"},
        {0, "pad=iw+10:ih:color=#nonsense", args, "Cannot parse graph"},
        {0, "pad=10:10", args, "Cannot configure graph"},  // smaller than the input
    };
    for (auto const& c : cases) {
        // Read again for each row, so a failed build that raised the counter is reported against
        // the row that caused it.
        uint64_t const built = EffectFFMPEG::GraphsBuilt();
        EXPECT_EQ(ThrownDescription([&] {
                      // The cast lets the table hand over 2, a value the constructor has to reject
                      // at run time.
                      EffectFFMPEG graph(static_cast<EffectFFMPEG::EffectType>(c.type), c.filters,
                                         c.arguments, AV_PIX_FMT_RGB24, -1);
                  }),
                  c.message)
            << c.filters;
        EXPECT_EQ(EffectFFMPEG::GraphsBuilt(), built);
    }
}

TEST(VideoRunner, SourceArgumentsAreExact) {
    EXPECT_EQ(EffectFFMPEGVideo::SourceArguments(AV_PIX_FMT_YUV420P, Info(1920, 1080)),
              "video_size=1920x1080:pix_fmt=0:time_base=1/1000000:pixel_aspect=1/1");
    // The pixel format is passed as the enum's number, so the expected text takes it from the
    // constant in the headers in use.
    EXPECT_EQ(EffectFFMPEGVideo::SourceArguments(AV_PIX_FMT_ARGB, Info(720, 576, 16, 15)),
              "video_size=720x576:pix_fmt=" + std::to_string(AV_PIX_FMT_ARGB) +
                  ":time_base=1/1000000:pixel_aspect=16/15");
}

TEST(VideoRunner, NullPassesPixelsTimeAndAspect) {
    VideoRef in = MakeNoiseFrame(PixFmt::YUV420P, 40, 30);
    // Has to come before Create(), which receives the aspect through GetFrameInfo().
    in->GetAVFrame()->sample_aspect_ratio = AVRational{4, 3};
    in->SetTime(123456);
    in->SetDuration(40000);
    auto runner =
        EffectFFMPEGVideo::Create("null", AV_PIX_FMT_YUV420P, in->GetFrameInfo(), AV_PIX_FMT_NONE);
    // The returned pointer must be the sole owner; a surplus reference would keep the runner alive
    // for good.
    EXPECT_EQ(runner->GetRefCount(), 1);
    // Process() replaces the pointer it is given. The copy keeps the input at hand for comparison
    // and gives the frame a second holder.
    VideoRef out = in;
    runner->Process(out);
    ASSERT_TRUE(out);
    ASSERT_NE(out.get(), in.get());
    EXPECT_EQ(out->GetPixelFormat(), PixFmt::YUV420P);
    EXPECT_EQ(out->GetFrameInfo(), Info(40, 30, 4, 3));
    EXPECT_EQ(out->GetTime(), 123456);
    EXPECT_EQ(out->GetDuration(), 40000);
    // Covers luma at 40x30 and both chroma planes at 20x15, 1800 bytes in all; ASSERT ends the
    // test at the first mismatch.
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < PlaneRows(in, p); ++y)
            for (int x = 0; x < PlaneRowBytes(in, p); ++x)
                ASSERT_EQ(At(out, p, x, y), At(in, p, x, y));
    // The output owns its pixels; the input is untouched by later changes.
    At(out, 0, 0, 0) ^= 0xFF;
    // The XOR changes every bit of the byte, so the two could be equal again only if both frames
    // used the same memory.
    EXPECT_NE(At(out, 0, 0, 0), At(in, 0, 0, 0));
}

// Outputs are handed over as the graph gives them: a vertical flip's output
// is the input's own buffer read bottom-up, which the first write copies.
TEST(VideoRunner, OutputsAreHandedOverAndCopiedOnlyWhenWritten) {
    VideoRef const in = MakeNoiseFrame(PixFmt::YUV420P, 40, 30);
    // A copy with pixels of its own, so it still shows the original picture if a write to the
    // output reaches the input.
    VideoRef const before = in->Clone(false);
    auto runner =
        EffectFFMPEGVideo::Create("vflip", AV_PIX_FMT_YUV420P, in->GetFrameInfo(), AV_PIX_FMT_NONE);
    VideoRef out = in;
    runner->Process(out);
    ASSERT_TRUE(out);
    // Read-only access through the const interface, so that looking at the record does not count
    // as the write that triggers the copy.
    AVFrame const* shared = static_cast<IDataVideo const&>(*out).GetAVFrame();
    // Each frame has its own AVBufferRef; the AVBuffer behind it is what tells whether the memory
    // is shared.
    EXPECT_EQ(shared->buf[0]->buffer, in->GetAVFrame()->buf[0]->buffer) << "no copy";
    // A negative line size means data[0] points at the last stored row and each step goes one row
    // up, so output row 0 is input row 29.
    EXPECT_LT(shared->linesize[0], 0);
    // Reading through the shared planes sees the flipped picture.
    EXPECT_EQ(shared->data[0][0], At(before, 0, 0, 29));
    EXPECT_EQ(DifferingBytes(out, before, true), 0);
    // Without a copy on this write, the changed byte would land in row 29 of the input, which the
    // next check reads.
    At(out, 0, 0, 0) ^= 0xFF;
    EXPECT_EQ(At(in, 0, 0, 29), At(before, 0, 0, 29)) << "the input is untouched";
}

TEST(VideoRunner, ScalingKeepsTheInputAspectAndNegotiates) {
    auto format = Conf::IFormatCodecVideo::Create(PixFmt::RGB24, Info(640, 480, 4, 3));
    // The format still describes the 640x480 input while the runner is built; UpdateFormatCodec()
    // then overwrites it with what the graph delivers.
    auto runner = EffectFFMPEGVideo::Create(
        "scale=320:240,format=gray", boost::intrusive_ptr<Conf::IFormatCodecVideo const>(format),
        AV_PIX_FMT_NONE);
    runner->UpdateFormatCodec(format);
    // The sink accepts only the input format: grey is converted back.
    EXPECT_EQ(format->GetPixelFormat(), PixFmt::RGB24);
    EXPECT_EQ(format->GetFrameInfo().width, 320u);
    EXPECT_EQ(format->GetFrameInfo().height, 240u);
    EXPECT_EQ(format->GetFps(), Core::Ratio(25));

    VideoRef frame = MakeNoiseFrame(PixFmt::RGB24, 640, 480);
    frame->GetAVFrame()->sample_aspect_ratio = AVRational{4, 3};
    runner->Process(frame);
    ASSERT_TRUE(frame);
    // Scaling corrects the pixel aspect by the change in shape: 4/3 * (640 * 240) / (480 * 320) is
    // 4/3 again, because both sides are halved.
    EXPECT_EQ(frame->GetFrameInfo(), Info(320, 240, 4, 3));
}

TEST(VideoRunner, HeldBackFramesComeOutLaterWithTheTimeOfTheirCall) {
    // Supplies only the frame info for Create(); it is never pushed.
    VideoRef proto = MakeNoiseFrame(PixFmt::GRAY8, 16, 16);
    auto runner = EffectFFMPEGVideo::Create("tmedian=radius=1", AV_PIX_FMT_GRAY8,
                                            proto->GetFrameInfo(), AV_PIX_FMT_NONE);
    std::vector<int64_t> times;
    for (int i = 0; i < 5; ++i) {
        VideoRef frame = MakeNoiseFrame(PixFmt::GRAY8, 16, 16, i + 1);
        frame->SetTime(1000 * i);
        runner->Process(frame);
        // -1 marks a call without output. Zero would not do, since it is the genuine time of the
        // first frame.
        times.push_back(frame ? frame->GetTime() : -1);
    }
    // The filter needs look-ahead: nothing at first, then one frame per call,
    // stamped with the call's input rather than the frame's own origin.
    ASSERT_EQ(times.front(), -1);
    // The number of calls held back is left open. If output starts with the third call, times is
    // -1, -1, 2000, 3000, 4000.
    size_t first = 0;
    while (first < times.size() && times[first] == -1)
        ++first;
    // Without this, a runner that never delivered would skip the loop below and pass.
    ASSERT_LT(first, times.size());
    for (size_t i = first; i < times.size(); ++i)
        EXPECT_EQ(times[i], 1000 * static_cast<int64_t>(i));
}

// The graph sees the frame's own time, whether the host's record already
// carries it (as frames out of a graph do) or says something else; the
// record stays as it was and keeps no reference of the graph's behind.
TEST(VideoRunner, TheGraphSeesTheFramesTimeAndTheRecordStaysAsItWas) {
    struct Case {
        char const* name;
        int64_t time, recordPts;
        int luma;  // T * 1000, T in seconds
    };
    // The last row would give luma 0 if the graph used the record's 7 microseconds instead of the
    // frame's 50000. It also goes back in time on the same runner, which must not matter.
    std::vector<Case> const cases = {
        {"record without a time stamp", 100000, AV_NOPTS_VALUE, 100},
        {"record carrying the frame's time", 120000, 120000, 120},
        {"record with another time stamp", 50000, 7, 50},
    };
    // T is in seconds, so 120000 microseconds give 0.12 * 1000 + 0.5 = 120.5, stored as 120. The
    // added half keeps a product just below the whole number from being cut to 119.
    auto runner = EffectFFMPEGVideo::Create("geq=lum='T*1000+0.5':cb=128:cr=128",
                                            AV_PIX_FMT_YUV420P, Info(16, 8), AV_PIX_FMT_NONE);
    for (auto const& c : cases) {
        VideoRef const in = MakeNoiseFrame(PixFmt::YUV420P, 16, 8);
        in->SetTime(c.time);
        AVFrame* const record = in->GetAVFrame();
        record->pts = c.recordPts;
        // With in still holding the frame, the runner may not take its buffers over.
        VideoRef out = in;
        runner->Process(out);
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(At(out, 0, 3, 2), c.luma) << c.name;
        EXPECT_EQ(out->GetTime(), c.time) << c.name;
        // Released before the count is taken, so a reference held by the output cannot be mistaken
        // for one left behind by the graph.
        out.reset();
        EXPECT_EQ(record->pts, c.recordPts) << c.name;
        EXPECT_EQ(record->width, 16) << c.name;
        EXPECT_EQ(record->height, 8) << c.name;
        EXPECT_EQ(av_buffer_get_ref_count(record->buf[0]), 1) << c.name;
    }
}

// A frame its caller holds alone goes to the graph with its buffers, so a
// filter that can work in place (negate) does, whether the record carries
// the frame's time or not; one held elsewhere too stays as it was.
TEST(VideoRunner, AFrameGivenAloneIsWorkedInPlaceOneHeldElsewhereIsLeft) {
    auto runner =
        EffectFFMPEGVideo::Create("negate", AV_PIX_FMT_YUV420P, Info(16, 8), AV_PIX_FMT_NONE);
    for (bool const alone : {true, false}) {
        for (bool const recordHasTime : {true, false}) {
            SCOPED_TRACE(std::string(alone ? "alone" : "held elsewhere") +
                         (recordHasTime ? ", record with its time" : ", record without"));
            VideoRef in = MakeNoiseFrame(PixFmt::YUV420P, 16, 8);
            in->SetTime(40000);
            in->SetDuration(40000);
            in->SetInterlaced(true);
            in->SetTopFieldFirst(true);
            in->GetAVFrame()->pts = recordHasTime ? 40000 : AV_NOPTS_VALUE;
            // Must own its pixels: when the frame is given alone, in is emptied and its buffer is
            // overwritten, leaving this as the only record of the original.
            VideoRef const before = in->Clone(false);
            // Taken before the move below, after which in may be null. It serves only as an
            // address to compare.
            AVBuffer const* const buffer = in->GetAVFrame()->buf[0]->buffer;
            // Either branch yields a new pointer. Moving leaves in null and out as the sole
            // holder; copying leaves two holders, which forbids work in place.
            VideoRef out = alone ? std::move(in) : in;
            runner->Process(out);
            ASSERT_TRUE(out);
            EXPECT_EQ(static_cast<IDataVideo const&>(*out).GetAVFrame()->buf[0]->buffer == buffer,
                      alone);
            // Negation maps an 8-bit sample v to 255 - v, so 40 becomes 215 and subtracting again
            // gives 40.
            EXPECT_EQ(255 - At(out, 0, 5, 3), At(before, 0, 5, 3));
            EXPECT_EQ(out->GetTime(), 40000);
            EXPECT_EQ(out->GetDuration(), 40000);
            EXPECT_TRUE(out->IsInterlaced());
            EXPECT_TRUE(out->IsTopFieldFirst());
            // Only here is in still set; in the other case it was moved from.
            if (!alone) {
                EXPECT_EQ(DifferingBytes(in, before), 0) << "the input is untouched";
                EXPECT_EQ(av_buffer_get_ref_count(in->GetAVFrame()->buf[0]), 1);
            }
        }
    }
}

TEST(VideoRunner, NullFrameTouchesNothing) {
    auto runner = EffectFFMPEGVideo::Create("null", AV_PIX_FMT_GRAY8, Info(8, 8), AV_PIX_FMT_NONE);
    VideoRef none;
    // An empty reference must be neither dereferenced nor turned into a frame.
    runner->Process(none);
    EXPECT_FALSE(none);
}

TEST(AudioRunner, SourceArgumentsAreExact) {
    Conf::SampleInfo info;
    // The third argument is a layout code, not a channel count: 2 gives stereo, mask 0x3, while
    // the 7 used further down gives six channels.
    info.Init(SampleFmt::FLTP, 48000, 2);
    EXPECT_EQ(EffectFFMPEGAudio::SourceArguments(info),
              "time_base=1/1000000:sample_rate=48000:sample_fmt=fltp:channel_layout=0x3");
}

// Fills every channel with the same square wave, eight samples at -0.25, then eight at 0.25. The
// info must be planar float, since each channel is written through its own plane as float.
boost::intrusive_ptr<IDataAudio> Tone(Conf::SampleInfo const& info, int count) {
    auto buffer = DataAudioFF::CreateBySampleCount(info, count);
    AVFrame* f = buffer->GetAVFrame();
    for (int ch = 0; ch < f->ch_layout.nb_channels; ++ch) {
        auto* samples = reinterpret_cast<float*>(f->extended_data[ch]);
        for (int i = 0; i < count; ++i)
            samples[i] = 0.25f * ((i / 8) % 2 ? 1 : -1);
    }
    buffer->SetTime(500000);
    // The LL factor widens the product before the division: 4800 samples at 48000 Hz give 100000
    // microseconds. Fractions are dropped, so 256 samples give 5333.
    buffer->SetDuration(count * 1000000LL / info.rate);
    return buffer;
}

TEST(AudioRunner, ResamplingGivesTheNewFormatButTheInputsTime) {
    Conf::SampleInfo info;
    info.Init(SampleFmt::FLTP, 48000, 2);
    auto runner = EffectFFMPEGAudio::Create("aresample=24000", info, AV_SAMPLE_FMT_NONE);
    auto format = Conf::IFormatCodecAudio::Create(info);
    runner->UpdateFormatCodec(format);
    EXPECT_EQ(format->GetSampleInfo().rate, 24000);
    EXPECT_EQ(format->GetSampleInfo().format, SampleFmt::FLTP);
    EXPECT_EQ(format->GetSampleInfo().layout, 2);

    boost::intrusive_ptr<IDataAudio> data;
    // A resampler may hold samples back, so up to four blocks are offered until one call delivers.
    // All carry the same time, so the expected values do not depend on which call that is.
    for (int i = 0; i < 4 && !data; ++i) {
        // Made anew on each pass, because a call without output leaves data empty.
        data = Tone(info, 4800);
        runner->Process(data);
    }
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetSampleRate(), 24000);
    EXPECT_EQ(data->GetSampleInfo().layout, 2);
    EXPECT_EQ(data->GetTime(), 500000);
    // The input's 4800 / 48000 s, passed on as it was rather than worked out from the samples that
    // came out.
    EXPECT_EQ(data->GetDuration(), 100000);
}

TEST(AudioRunner, PlanarSixChannelsCopyEveryPlane) {
    Conf::SampleInfo info;
    info.Init(SampleFmt::FLTP, 48000, 7);  // 5.1
    auto runner = EffectFFMPEGAudio::Create("anull", info, AV_SAMPLE_FMT_NONE);
    auto data = Tone(info, 256);
    // Keeps the input alive for the comparison once Process() has replaced data.
    auto const in = data;
    runner->Process(data);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->GetAVFrame()->ch_layout.nb_channels, 6);
    // Planar audio keeps each channel in a separate plane, here 256 floats or 1024 bytes, so
    // checking the first alone would say nothing about the other five.
    for (int ch = 0; ch < 6; ++ch)
        EXPECT_EQ(0, std::memcmp(data->GetAVFrame()->extended_data[ch],
                                 in->GetAVFrame()->extended_data[ch], 256 * sizeof(float)))
            << "channel " << ch;
}

TEST(PropertyToOptions, FollowsTheTableAndChecksRequiredRows) {
    // Each row holds the property's name, the option's name and whether it is required.
    std::vector<FFMpegStringValue> const table = {{"Radius", "lr", true},
                                                  {"Strength", "ls", false}};
    Core::Property both("Blur");
    // Set in the opposite order to the table, so the expected text shows that the rows decide the
    // order of the options.
    both.SetChildT("Strength", 0.5);
    both.SetChildT("Radius", 5LL);
    EXPECT_EQ(PropertyToFFMpegString(both, table), "lr='5':ls='0.5':");
    Core::Property radiusOnly("Blur");
    radiusOnly.SetChildT("Radius", 5LL);
    EXPECT_EQ(PropertyToFFMpegString(radiusOnly, table), "lr='5':");
    // Properties without a row are left out, so an empty table gives an empty text even with both
    // values set.
    EXPECT_EQ(PropertyToFFMpegString(both, {}), "");
    // The message names the option, lr, and not the property, Radius.
    EXPECT_EQ(ThrownDescription([&] { PropertyToFFMpegString(Core::Property("Blur"), table); }),
              "Required parameter lr was not set");
}

// Reads back what a metadata filter received as its value: the quoted text
// must arrive unchanged and must not add filters or options.
std::string MetadataValueThroughGraph(std::string const& value) {
    Core::Property settings("Probe");
    settings.SetChildT("Value", value);
    std::string const description = "metadata=mode=add:key=probe:" +
                                    PropertyToFFMpegString(settings, {{"Value", "value", true}});
    BareGraph graph(description, "video_size=8x8:pix_fmt=8:time_base=1/25:pixel_aspect=1/1");
    // Source, metadata and sink make three. A value that escaped its quotes, say with ",null",
    // would add a fourth filter.
    if (!graph.IsBuilt() || graph.FilterCount() != 3)
        return "<graph failed>";
    VideoRef frame = MakeNoiseFrame(PixFmt::GRAY8, 8, 8);
    AVFramePtr out(av_frame_alloc());
    if (!graph.Run(frame->GetAVFrame(), out.get()))
        return "<graph failed>";
    AVDictionaryEntry* e = av_dict_get(out->metadata, "probe", nullptr, 0);
    // Copied into a string because the entry belongs to the metadata of out, which is freed on
    // return.
    std::string const result = e ? e->value : "<no value>";
    return result;
}

TEST(PropertyToOptions, QuotedValuesSurviveBothLevelsOfTheSyntax) {
    // The text is parsed twice, by the graph and then by the filter's options, and each level has
    // its own special characters. A bare colon would end the option, a comma the filter, and outer
    // blanks would be trimmed.
    for (std::string value :
         {std::string("plain"), std::string("a:b"), std::string("it's"), std::string("x,y;z[w]"),
          std::string("back\\slash"), std::string("k=v"), std::string("'':,null;[a]"),
          std::string("with blank"), std::string(" both ends "), std::string("\ttab")}) {
        EXPECT_EQ(MetadataValueThroughGraph(value), value);
    }
}

}  // namespace
}  // namespace test
