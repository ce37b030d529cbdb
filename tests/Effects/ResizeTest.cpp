// The resizers through the factory: each method against a bare libswscale
// run, the point rule for equal sizes, refused methods, context reuse and
// rebuilds (counted), the target size and format, and the two creators.
#include <typeinfo>

#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include "Conf/Interfaces/IFormatCodec.h"
#include "Core/Interfaces/Statistics.h"
#include "Proc/FFWrapper/SafeSwsContext.h"
#include "Proc/Interfaces/IResize.h"
#include "TestSupport.h"

namespace test {
namespace {

// The cast is to a reference, so an effect that does not implement IResizeComplex throws
// std::bad_cast here instead of yielding a null pointer. The returned pointer takes its own
// reference before the local `effect` gives up its one, so the object outlives this function.
boost::intrusive_ptr<IResizeComplex> Complex() {
    EffectRef effect = CreateVideoEffect(IResizeComplex::EXTENDED_CLASS_ID);
    return &dynamic_cast<IResizeComplex&>(*effect);
}

// A width or height of 0 leaves that side to be worked out from the input. The method goes in
// unchecked, which lets a test pass a value outside the enumeration.
boost::intrusive_ptr<IResize> Plain(uint32_t width, uint32_t height,
                                    SettingsResizer::ResizeMethods method) {
    EffectRef effect = CreateVideoEffect(IResize::CLASS_ID);
    boost::intrusive_ptr<IResize> resize = &dynamic_cast<IResize&>(*effect);
    SettingsResizer s;
    s.width = width;
    s.height = height;
    s.method = method;
    resize->SetSettings(s);
    return resize;
}

// Method k corresponds to the libswscale flag 1 << k, so 0 gives SWS_FAST_BILINEAR (1), 2 gives
// SWS_BICUBIC (4) and 10 gives SWS_SPLINE (1024). The target differs from the 96x64 input on both
// sides, which keeps the equal-size point rule out of play.
TEST(Resize, EachMethodScalesAsLibswscaleWithItsFlag) {
    VideoRef in = MakeNoiseFrame(PixFmt::YUV420P, 96, 64, 9);
    for (int k = 0; k <= 10; ++k) {
        auto method = static_cast<SettingsResizer::ResizeMethods>(k);
        VideoRef out = RunFrame(Plain(56, 40, method), in);
        ASSERT_EQ(out->GetPixelFormat(), PixFmt::YUV420P);
        EXPECT_TRUE(SamePixels(out, Swscaled(in, PixFmt::YUV420P, 56, 40, 1 << k)))
            << IResize::ResizeMethods2String(method);
        // Bicubic is the nearest other algorithm: its bytes differ, so the
        // comparison above tells flags apart.
        if (k != 2 && k != 6) {
            EXPECT_FALSE(SamePixels(out, Swscaled(in, PixFmt::YUV420P, 56, 40, SWS_BICUBIC))) << k;
        }
    }
}

// 11 is one past the last method and -1 is below the first. Size 0x0 keeps the input's size, where
// point would be used anyway, yet the method is still checked. Setting the bad value does not
// throw; the refusal comes from Process, which leaves the caller's frame pointer as it was.
TEST(Resize, UnsupportedMethodsAreRefusedEvenAtTheSameSize) {
    VideoRef in = MakeNoiseFrame(PixFmt::RGB24, 32, 24);
    for (int bad : {11, -1}) {
        auto resize = Plain(0, 0, static_cast<SettingsResizer::ResizeMethods>(bad));
        VideoRef frame = in;
        EXPECT_EQ(ThrownDescription([&] { resize->Process(frame); }),
                  "Unsupported resize method '" + std::to_string(bad) + "'");
        EXPECT_EQ(frame.get(), in.get());
    }
    EXPECT_EQ(IResize::ResizeMethods2String(SettingsResizer::Lanczos), "Lanczos");
}

// Width and height are not set, so the output stays 40x30. The second comparison proves that
// Lanczos would have given other bytes, without which the first would show nothing.
TEST(Resize, SameSizeUsesPointWhateverTheMethod) {
    VideoRef in = MakeNoiseFrame(PixFmt::RGB24, 40, 30);
    auto resize = Complex();
    SettingsResizer s;
    s.method = SettingsResizer::Lanczos;
    resize->SetSettings(s);
    resize->SetOutputPixelFormat(PixFmt::YUV420P);  // chroma filtered: flags show
    VideoRef out = RunFrame(resize, in);
    EXPECT_TRUE(SamePixels(out, Swscaled(in, PixFmt::YUV420P, 40, 30, SWS_POINT)));
    EXPECT_FALSE(SamePixels(out, Swscaled(in, PixFmt::YUV420P, 40, 30, SWS_LANCZOS)));
}

TEST(Resize, ContextKeptUntilInputFormatOrChangesDropIt) {
    auto resize = Complex();
    SettingsResizer s;
    s.width = 32;
    s.height = 20;
    s.method = SettingsResizer::Bilinear;
    resize->SetSettings(s);
    resize->Reset();  // never processed: only the base's reset
    // The counter is shared by all contexts, so the test works with the difference from this
    // reading.
    unsigned long const start = SafeSwsContext::Built();
    auto built = [&] { return SafeSwsContext::Built() - start; };
    // Each call makes a new frame, so a kept context shows that reuse depends on the frame's
    // format, size and pixel aspect and not on the frame object.
    auto run = [&](PixFmt f, int w, int h, int num = 1, int den = 1) {
        VideoRef in = MakeNoiseFrame(f, w, h);
        in->GetAVFrame()->sample_aspect_ratio = AVRational{num, den};
        return RunFrame(resize, in);
    };
    run(PixFmt::RGB24, 64, 40);
    run(PixFmt::RGB24, 64, 40);
    EXPECT_EQ(built(), 1u);
    run(PixFmt::RGB24, 64, 40, 4, 3);  // pixel aspect: rebuilt
    EXPECT_EQ(built(), 2u);
    run(PixFmt::BGR24, 64, 40, 4, 3);
    EXPECT_EQ(built(), 3u);
    resize->SetOutputPixelFormat(PixFmt::NONE);  // unchanged: kept
    run(PixFmt::BGR24, 64, 40, 4, 3);
    EXPECT_EQ(built(), 3u);
    resize->SetOutputPixelFormat(PixFmt::GRAY8);
    VideoRef grey = run(PixFmt::BGR24, 64, 40, 4, 3);
    EXPECT_EQ(built(), 4u);
    EXPECT_EQ(grey->GetPixelFormat(), PixFmt::GRAY8);
    resize->SetOutputPixelFormat(PixFmt::GRAY8);
    run(PixFmt::BGR24, 64, 40, 4, 3);
    EXPECT_EQ(built(), 4u);

    // A new target size never reuses the context built for the old one.
    VideoRef in = MakeNoiseFrame(PixFmt::RGB24, 64, 40, 3);
    // Going back to 48 builds again, since the context for the earlier 48 was not put aside. Three
    // sizes on top of the four contexts so far give the 7 expected below; the first of them also
    // covers the change back to RGB24.
    for (uint32_t w : {48u, 24u, 48u}) {
        s.width = w;
        resize->SetSettings(s);
        VideoRef out = RunFrame(resize, in);
        EXPECT_TRUE(SamePixels(out, Swscaled(in, PixFmt::GRAY8, int(w), 20, SWS_BILINEAR))) << w;
    }
    EXPECT_EQ(built(), 7u);
}

// The missing side follows the ratio of the input's pixel counts: 320 * 360 / 640 = 180, 101 * 640
// / 360 = 179.6 giving 180, and 99 * 480 / 640 = 74.25 giving 74. A side given explicitly is kept
// even when odd, as 99 is for YUV420P. The 4:3 aspect takes no part in the sum.
TEST(Resize, TargetSizeFollowsAspectOnTheChromaGridAndIsNegotiated) {
    struct Case {
        uint32_t w, h;
        PixFmt format;
        uint32_t inW, inH, outW, outH;
    };
    for (Case c : {Case{320, 0, PixFmt::YUV420P, 640, 360, 320, 180},
                   Case{0, 100, PixFmt::YUV420P, 640, 360, 178, 100},  // 177.8 to even
                   Case{0, 100, PixFmt::RGB24, 640, 360, 178, 100},
                   Case{0, 101, PixFmt::RGB24, 640, 360, 180, 101},
                   Case{99, 0, PixFmt::YUV420P, 640, 480, 99, 74},
                   Case{99, 0, PixFmt::RGB24, 640, 480, 99, 74},
                   Case{0, 0, PixFmt::YUV420P, 64, 48, 64, 48}}) {
        auto resize = Plain(c.w, c.h, SettingsResizer::Bicubic);
        auto format =
            Conf::IFormatCodecVideo::Create(c.format, Conf::FrameInfo{c.inW, c.inH, 4, 3});
        // The negotiated format must announce the same size that Process later delivers, so both
        // are held to the same expected numbers.
        resize->UpdateFormatCodec(format);
        Conf::FrameInfo const info = format->GetFrameInfo();
        EXPECT_EQ(info.width, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(info.height, c.outH) << c.w << "x" << c.h;
        EXPECT_EQ(info.aspectNumerator, 4u);
        EXPECT_EQ(format->GetPixelFormat(), c.format);

        VideoRef in = MakeNoiseFrame(c.format, int(c.inW), int(c.inH));
        in->SetTime(5000);
        in->SetDuration(40000);
        VideoRef out = RunFrame(resize, in);
        EXPECT_EQ(out->GetWidth(), c.outW);
        EXPECT_EQ(out->GetHeight(), c.outH);
        EXPECT_EQ(out->GetTime(), 5000);
        EXPECT_EQ(out->GetDuration(), 40000);
    }
    auto resize = Complex();
    SettingsResizerComplex s;
    s.width = 20;
    s.height = 10;
    s.pixelFormat = PixFmt::GRAY8;
    // The settings go in through their base type, and the pixel format of the derived type must
    // still arrive.
    resize->SetSettings(static_cast<Settings const&>(s));
    auto format = Conf::IFormatCodecVideo::Create(PixFmt::RGB24, Conf::FrameInfo{40, 20, 1, 1});
    resize->UpdateFormatCodec(format);
    EXPECT_EQ(format->GetPixelFormat(), PixFmt::GRAY8);
    EXPECT_EQ(format->GetFrameInfo().width, 20u);
}

TEST(Resize, BothCreatorsBuildOneClassWithOneCount) {
    EffectRef plain = CreateVideoEffect(IResize::CLASS_ID);
    EffectRef complex = CreateVideoEffect(IResizeComplex::EXTENDED_CLASS_ID);
    EXPECT_NE(plain.get(), complex.get());
    IOneInputEffectVideo const& plainEffect = *plain;
    IOneInputEffectVideo const& complexEffect = *complex;
    // Applied to references of a polymorphic type, typeid gives the class of the object itself,
    // not of the interface.
    EXPECT_EQ(typeid(plainEffect), typeid(complexEffect));
    EXPECT_TRUE(dynamic_cast<IResizeComplex*>(plain.get()));
    IResize* asResize = dynamic_cast<IResize*>(complex.get());
    IResizeComplex* asComplex = dynamic_cast<IResizeComplex*>(complex.get());
    // Both interfaces must lead to one reference count. A pointer taken through IResize has to
    // show up when read through IResizeComplex, and the other way round; with separate counts, one
    // side could destroy the object while the other still held it.
    long const before = complex->GetRefCount();
    boost::intrusive_ptr<IResize> one(asResize);
    EXPECT_EQ(asComplex->GetRefCount(), before + 1);
    boost::intrusive_ptr<IResizeComplex> two(asComplex);
    EXPECT_EQ(asResize->GetRefCount(), before + 2);
    EXPECT_EQ(complex->GetStatistic()[Core::PerformanceTimer::IMPL_NAME].GetString(),
              ImplNames::FFMPEG);
}

// The tree's name is the class id and is checked, so "Other" is refused. The message names
// IResize::CLASS_ID although the effect was created under the extended id. "gray" is FFmpeg's name
// for GRAY8.
TEST(Resize, SettingsTreesOfBothForms) {
    EffectRef effect = CreateVideoEffect(IResizeComplex::EXTENDED_CLASS_ID);
    Core::Property tree(IResizeComplex::EXTENDED_CLASS_ID);
    tree.SetChildT("width", 16LL);
    tree.SetChildT("height", 8LL);
    tree.SetChildT("pixelFormat", std::string("gray"));
    effect->SetSettings(tree);
    VideoRef out = RunFrame(effect, MakeNoiseFrame(PixFmt::RGB24, 32, 16));
    EXPECT_EQ(out->GetPixelFormat(), PixFmt::GRAY8);
    EXPECT_EQ(out->GetWidth(), 16u);
    EXPECT_EQ(effect->GetSettings()["width"].GetInt64(), 16);
    EXPECT_EQ(ThrownDescription([&] { effect->SetSettings(Core::Property("Other")); }),
              IResize::CLASS_ID + " was initialized with incorrect class!");
}

}  // namespace
}  // namespace test
