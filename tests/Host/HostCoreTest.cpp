// The stand-in host framework: property trees, settings tables, formats,
// data objects, the factory and plug-in loading.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "Core/Interfaces/PropertyJson.h"
#include "Proc/Interfaces/IEffectEdgeDetect.h"
#include "Proc/Interfaces/IEffectNegateVideo.h"
#include "TestSupport.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace test {
namespace {

using Core::Property;

TEST(PropertyTree, TypedGettersRefuseOtherTypes) {
    Property node("root");
    node.SetChildT("n", 5LL);
    node.SetChildT("s", std::string("text"));
    node.SetChildT("r", Core::Ratio(16, 9));
    // A getter answers only for the type the node was stored with; a number is not turned into
    // text, nor text into a number or a truth value.
    EXPECT_EQ(node["n"].GetInt64(), 5);
    EXPECT_EQ(node["r"].GetRatio(), Core::Ratio(16, 9));
    EXPECT_THROW(node["n"].GetString(), Core::MethodIsNotApplicable);
    EXPECT_THROW(node["s"].GetInt64(), Core::MethodIsNotApplicable);
    EXPECT_THROW(node["s"].GetBool(), Core::MethodIsNotApplicable);
    // Looking up a missing child throws. It neither returns an empty node nor creates one.
    EXPECT_THROW(node["missing"], Core::MethodIsNotApplicable);
    try {
        // A node that holds an integer cannot take children. The exception names the method, the
        // node and the node's type, so the failing place in a large tree can be found from the
        // error alone.
        node["n"].SetChildT("x", 1LL);
        FAIL();
    } catch (Core::MethodIsNotApplicable const& e) {
        EXPECT_EQ(*boost::get_error_info<Core::TagMethodName>(e), "SetChildT");
        EXPECT_EQ(*boost::get_error_info<Core::TagPropertyName>(e), "n");
        EXPECT_EQ(*boost::get_error_info<Core::TagPropertyType>(e), Core::PROPERTY_INT64);
        EXPECT_FALSE(boost::get_error_info<TagCallStack>(e)->empty());
    }
    // SetChildT overwrites, CreateChildT appends.
    node.SetChildT("n", 6LL);
    node.CreateChildT("n", 7LL);
    // With two children of the same name the lookup finds the first, so the appended 7 stays
    // hidden behind the 6.
    EXPECT_EQ(node["n"].GetInt64(), 6);
    // Three original children plus the appended second "n"; the overwrite added none.
    EXPECT_EQ(node.GetChildren().size(), 4u);
}

TEST(PropertyTree, ValuesAsTextAndJsonRoundTrip) {
    Property node("root");
    node.SetChildT("b", true);
    node.SetChildT("i", -3LL);
    node.SetChildT("d", 0.1);
    node.SetChildT("r", Core::Ratio(30000, 1001));
    node.SetChildT("s", std::string("#ff0000ff"));
    node.AddChild(Property("child")).SetChildT("x", 1LL);
    EXPECT_EQ(Core::PropertyValueToString(node["d"]), "0.1");
    EXPECT_EQ(Core::PropertyValueToString(node["r"]), "30000/1001");
    EXPECT_EQ(Core::PropertyValueToString(node["b"]), "true");
    // Members keep the order in which the children were added, and the expected text below depends
    // on that. A ratio has no JSON type of its own and is written as a string.
    Core::Json const json = Core::PropertyToJson(node);
    EXPECT_EQ(json.dump(),
              R"({"b":true,"i":-3,"d":0.1,"r":"30000/1001","s":"#ff0000ff","child":{"x":1}})");
    Property const back = Core::PropertyFromJson("root", json);
    // Compared exactly and not within a tolerance: the short text "0.1" must read back as the same
    // double.
    EXPECT_EQ(back["d"].GetDouble(), 0.1);
    EXPECT_EQ(back["child"]["x"].GetInt64(), 1);
    EXPECT_THROW(Core::PropertyFromJson("x", Core::Json::array()), Core::PropertyException);
}

TEST(PropertyTree, RatioApproximation) {
    struct Case {
        double value;
        long long maxDen;
        Core::Ratio expected;
    };
    // The second number caps the denominator. For pi with a cap of 1000 the answer is 355/113,
    // since the next better continued fraction step needs a denominator of 33102. A negative value
    // carries its sign in the numerator, and a cap of 1 still allows whole numbers.
    for (auto const& c : {Case{16.0 / 9.0, 1000, {16, 9}}, Case{3.14159265358979, 1000, {355, 113}},
                          Case{0.5, 1000, {1, 2}}, Case{-1.25, 10, {-5, 4}}, Case{2.0, 1, {2, 1}},
                          Case{0.3333333, 10, {1, 3}}})
        EXPECT_EQ(Core::RatioFromDoubleApprox(c.value, c.maxDen), c.expected) << c.value;
}

TEST(CallStack, IsSymbolised) {
    std::string const stack = GetCallStack();
    // GoogleTest turns the suite and test name into a class called CallStack_IsSymbolised_Test, so
    // this text appears only if the test's own frame was resolved to a symbol. Renaming the test
    // means changing this string too.
    EXPECT_NE(stack.find("CallStack_IsSymbolised"), std::string::npos) << stack;
    EXPECT_NE(stack.find('\n'), std::string::npos);
}

TEST(PixelFormats, HostNumbersMapByIdentity) {
    struct Case {
        PixFmt host;
        int value;
        AVPixelFormat ff;
    };
    for (auto const& c :
         {Case{PixFmt::YUV420P, 0, AV_PIX_FMT_YUV420P}, Case{PixFmt::RGB24, 2, AV_PIX_FMT_RGB24},
          Case{PixFmt::PAL8, 11, AV_PIX_FMT_PAL8}, Case{PixFmt::BGR8, 19, AV_PIX_FMT_BGR8},
          Case{PixFmt::RGB8, 22, AV_PIX_FMT_RGB8}, Case{PixFmt::NV12, 25, AV_PIX_FMT_NV12},
          Case{PixFmt::ARGB, 27, AV_PIX_FMT_ARGB}, Case{PixFmt::ABGR, 29, AV_PIX_FMT_ABGR},
          Case{PixFmt::BGRA, 30, AV_PIX_FMT_BGRA}, Case{PixFmt::XRGB, 295, AV_PIX_FMT_0RGB},
          Case{PixFmt::BGR0, 298, AV_PIX_FMT_BGR0},
          Case{PixFmt::YUVJ411P, 320, AV_PIX_FMT_YUVJ411P}}) {
        // The number is pinned as well as the mapping. An enumerator inserted or moved in the
        // host's list fails here even if both conversions still agree with each other.
        EXPECT_EQ(static_cast<int>(c.host), c.value);
        EXPECT_EQ(PixelFormatFFMPEGFromTramid(c.host), c.ff) << c.value;
        EXPECT_EQ(PixelFormatTramidFromFFMPEGSafe(c.ff), c.host) << c.value;
        ASSERT_NE(PixFmtDescription::Find(c.host), nullptr);
        EXPECT_STREQ(PixFmtDescription::Find(c.host)->name, av_get_pix_fmt_name(c.ff));
    }
    // The two conversions differ only in how they report a format the host does not have: this one
    // answers NONE, the next one throws.
    EXPECT_EQ(PixelFormatTramidFromFFMPEGSafe(AV_PIX_FMT_P010LE), PixFmt::NONE);
    EXPECT_THROW(PixelFormatTramidFromFFMPEGUnSafe(AV_PIX_FMT_P010LE), FilterException);
    // A number outside the host's enumeration is answered with FFmpeg's "none" and does not pass
    // through as a number.
    EXPECT_EQ(PixelFormatFFMPEGFromTramid(static_cast<PixFmt>(1000)), AV_PIX_FMT_NONE);
    EXPECT_EQ(PixFmtDescription::Find(PixFmt::NONE), nullptr);
    EXPECT_TRUE(PixFmtDescription::Find(PixFmt::RGBA)->hasAlpha);
    // RGB0 has a fourth byte for each pixel, but it is padding and must not count as alpha.
    EXPECT_FALSE(PixFmtDescription::Find(PixFmt::RGB0)->hasAlpha);
}

TEST(SampleFormatsAndLayouts, MapToFFmpeg) {
    EXPECT_EQ(SampleFormatFFMPEGFromTramid(SampleFmt::FLTP), AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(SampleFmtRecord::Find("s16")->format, SampleFmt::S16);
    EXPECT_EQ(LayoutRecord::Find("stereo")->value, 2);
    // The host's 2 stands for stereo, while FFmpeg's value is a bit mask: front left 1 plus front
    // right 2 gives 3. An unset layout stays 0.
    EXPECT_EQ(ChannelLayoutFFMPEGFromTramid(2), 3u);
    EXPECT_EQ(ChannelLayoutTramidFromFFMPEG(3), 2);
    EXPECT_EQ(ChannelLayoutFFMPEGFromTramid(0), 0u);
}

TEST(DataVideo, AllocatesAlignedPlanesAndClonesDeeply) {
    for (PixFmt f : {PixFmt::YUV420P, PixFmt::RGB24, PixFmt::NV12, PixFmt::PAL8, PixFmt::GRAY8}) {
        // The odd width keeps rows from being aligned by chance. An RGB24 row has 33 * 3 = 99
        // bytes, so its line size must be padded to at least 128.
        VideoRef frame = MakeNoiseFrame(f, 33, 7);
        AVFrame const* av = frame->GetAVFrame();
        for (int p = 0; p < PlaneCount(frame); ++p) {
            EXPECT_EQ(av->linesize[p] % 64, 0) << static_cast<int>(f) << " plane " << p;
            EXPECT_GE(av->linesize[p], PlaneRowBytes(frame, p));
        }
        EXPECT_EQ(frame->GetPixelFormat(), f);
        VideoRef copy = frame->Clone(false);
        EXPECT_EQ(copy->GetTime(), frame->GetTime());
        // Inverting all bits changes the byte whatever the noise put there, so equal bytes
        // afterwards can only mean shared memory.
        At(copy, 0, 0, 0) ^= 0xFF;
        EXPECT_NE(At(copy, 0, 0, 0), At(frame, 0, 0, 0));
        VideoRef shared = frame->Clone(true);
        EXPECT_EQ(shared->GetAVFrame()->data[0], av->data[0]);
    }
    // No format and a zero width are refused at creation, before any frame exists.
    EXPECT_THROW(DataVideoFF::Create(PixFmt::NONE, 8, 8, 1, 1), FilterException);
    EXPECT_THROW(DataVideoFF::Create(PixFmt::RGB24, 0, 8, 1, 1), FilterException);
}

// A frame whose buffers another frame shares is copied on its first write
// and only then; reading never copies; bottom-up rows become top-down.
TEST(DataVideo, WritableAccessCopiesSharedOrBottomUpPlanesOnly) {
    for (PixFmt f : {PixFmt::YUV420P, PixFmt::RGB24, PixFmt::NV12}) {
        VideoRef const original = MakeNoiseFrame(f, 33, 7);
        // A deep copy kept for comparison only. The original's buffers are shared, written around
        // and finally given away below.
        VideoRef const expected = original->Clone(false);

        VideoRef shared = original->Clone(true);
        uint8_t* const planes = original->GetAVFrame()->data[0];
        EXPECT_EQ(shared->GetAVFrame()->data[0], planes) << "read access never copies";
        // Two frames refer to the same buffers here, so asking for write access must move this one
        // to buffers of its own.
        AVFrame* writable = shared->GetWritableAVFrame();
        EXPECT_NE(writable->data[0], planes) << static_cast<int>(f);
        EXPECT_EQ(writable->linesize[0] % DataVideoFF::LINE_ALIGN, 0);
        writable->data[0][0] ^= 0xFF;
        EXPECT_EQ(original->GetAVFrame()->data[0], planes);
        EXPECT_EQ(planes[0], expected->GetAVFrame()->data[0][0]) << "the other frame is untouched";
        EXPECT_EQ(shared->GetWritableAVFrame(), writable) << "exclusive now: no second copy";
        // The copy above dropped the other reference, so the original is the sole owner again and
        // keeps its address.
        EXPECT_EQ(original->GetWritableAVFrame()->data[0], planes) << "exclusive again";

        // Rows bottom-up, as a vertical flip hands them over: the last row
        // first, negative line sizes.
        AVFramePtr flipped = RefAVFrame(original->GetAVFrame());
        for (int p = 0; p < PlaneCount(original); ++p) {
            // Points at the last row and steps backwards. With 7 rows the pointer moves 6 line
            // sizes ahead, so row 0 is the old row 6 and row 6 is the old row 0. Chroma planes
            // have fewer rows, hence the count for each plane.
            flipped->data[p] += (PlaneRows(original, p) - 1) * flipped->linesize[p];
            flipped->linesize[p] = -flipped->linesize[p];
        }
        VideoRef upsideDown = DataVideoFF::CreateTaken(std::move(flipped));
        av_frame_unref(original->GetAVFrame());  // the bottom-up frame holds the only reference
        // The buffers are exclusive now, so the negative line size alone makes this call copy. The
        // picture stays flipped; only its order in memory changes.
        AVFrame* topDown = upsideDown->GetWritableAVFrame();
        EXPECT_GT(topDown->linesize[0], 0) << static_cast<int>(f);
        EXPECT_EQ(DifferingBytes(upsideDown, expected, true), 0) << static_cast<int>(f);
    }
}

TEST(SettingsTables, ConvertCheckAndDescribe) {
    using S = SettingsEffectEdgeDetect;
    Property tree(IEffectEdgeDetect::CLASS_ID);
    tree.SetChildT("low", 0.25);
    S const s = IEffectEdgeDetect::Property2Settings(tree);
    EXPECT_EQ(s.low, 0.25);
    EXPECT_EQ(s.high, S().high);  // missing keys keep their default
    Property const back = IEffectEdgeDetect::Settings2Property(s);
    EXPECT_EQ(back.GetName(), IEffectEdgeDetect::CLASS_ID);
    EXPECT_EQ(IEffectEdgeDetect::Property2Settings(back), s);
    // Guards the round trip above: if the stored value equalled the default, a lost key would go
    // unnoticed.
    EXPECT_NE(IEffectEdgeDetect::Property2Settings(back).low, S().low);

    // Integers are accepted for reals, nothing else crosses types.
    Property integer(IEffectEdgeDetect::CLASS_ID);
    integer.SetChildT("high", 1LL);
    EXPECT_EQ(IEffectEdgeDetect::Property2Settings(integer).high, 1.0);
    Property wrong(IEffectEdgeDetect::CLASS_ID);
    wrong.SetChildT("mode", std::string("wires"));
    EXPECT_EQ(ThrownDescription([&] { IEffectEdgeDetect::Property2Settings(wrong); }),
              "Setting 'mode' expects an integer");
    // Enumerations are 32-bit: a wider value is refused, not wrapped.
    Property wide(IEffectEdgeDetect::CLASS_ID);
    // Cut to 32 bits this number would become 2, which is a valid mode, so a silent wrap would
    // select the wrong mode without any error.
    wide.SetChildT("mode", (1LL << 32) + 2);
    EXPECT_EQ(ThrownDescription([&] { IEffectEdgeDetect::Property2Settings(wide); }),
              "Setting 'mode' is out of the integer's range");

    auto const* info = FindSettingsClass(IEffectEdgeDetect::CLASS_ID);
    ASSERT_NE(info, nullptr);
    auto const parameters = info->parameters();
    ASSERT_EQ(parameters.size(), 3u);
    EXPECT_EQ(parameters[0].key, "mode");
    // A parameter given as text may use the enumerator's name; it is parsed to the number that the
    // tree stores.
    EXPECT_EQ(parameters[0].Parse("colormix").GetInt64(), 2);
    EXPECT_EQ(parameters[1].Parse("0.5").GetDouble(), 0.5);
    // The decimal sign is a point, and a comma is an error and not the end of the number. Likewise
    // "12x" below is refused instead of being read as 12.
    EXPECT_THROW(parameters[1].Parse("0,5"), Core::PropertyException);
    EXPECT_EQ(parameters[1].range.max, 1.0);

    auto const* negate = FindSettingsClass(IEffectNegateVideo::CLASS_ID);
    ASSERT_NE(negate, nullptr);
    EXPECT_THROW(negate->parameters()[0].Parse("12x"), Core::PropertyException);
    EXPECT_EQ(negate->defaults()["channels"].GetInt64(), 0);
}

TEST(ColorText, RoundTrips) {
    Color c;
    ASSERT_TRUE(ColorFromString("#01020304", c));
    EXPECT_EQ(c, (Color{1, 2, 3, 4}));
    EXPECT_EQ(ColorToString(c), "#01020304");
    ASSERT_TRUE(ColorFromString("#ff8000", c));
    // Six digits mean an opaque colour. The variable still held alpha 4 from the parse above, so
    // 255 shows that alpha is set and not left alone.
    EXPECT_EQ(c.alpha, 255);
    // The leading # is required, and a digit that is not hexadecimal fails the whole text. Both
    // are reported by the return value, without an exception.
    EXPECT_FALSE(ColorFromString("ff8000", c));
    EXPECT_FALSE(ColorFromString("#ff80zz", c));
}

TEST(Factory, ResolvesNamesAndDefaults) {
    auto factory = EffectFactory::Create();
    int built = 0;
    // The creator is handed the factory that was asked, which lets an effect build others through
    // it. This one counts its calls and borrows a real effect from the loaded plug-in.
    IEffectFactory::VideoCreator first = [&](IEffectFactory::FactoryRef const& f) {
        ++built;
        EXPECT_EQ(f.get(), factory.get());
        return LoadedFactory().CreateEffect(IEffectNegateVideo::CLASS_ID, ImplNames::FFMPEG);
    };
    factory->RegisterCreator("A", "one", first, 0);
    factory->RegisterCreator("A", "two", first, 0);
    EXPECT_TRUE(factory->CreateEffect("A", "two"));
    // Nothing is registered under the default name itself, yet the class still resolves to one of
    // its two entries. Both share one creator and priority 0, so the test leaves open which one
    // was taken.
    EXPECT_TRUE(factory->CreateEffect("A", ImplNames::DEFAULT));
    EXPECT_EQ(built, 2);
    EXPECT_EQ(ThrownDescription([&] { factory->CreateEffect("A", "three"); }),
              "No effect registered for class A and implementation three");
    EXPECT_EQ(ThrownDescription([&] { factory->CreateEffect("B", ImplNames::DEFAULT); }),
              "No effect registered for class B and implementation Default");
    // Video and audio creators are kept apart: a name registered for video does not answer an
    // audio request.
    EXPECT_THROW(factory->CreateEffectAudio("A", "one"), EffectException);
}

TEST(PluginLoading, ErrorsNameThePath) {
    auto factory = EffectFactory::Create();
    std::string const missing = "/nonexistent/libNothing.so";
    EXPECT_EQ(ThrownDescription([&] {
                  LoadPlugin(missing, *factory);
              }).rfind("Cannot load plug-in " + missing, 0),
              0u);
    // A real library without the entry point.
    EXPECT_EQ(ThrownDescription([&] { LoadPlugin(HOST_LIBRARY_PATH, *factory); }),
              std::string("Plug-in ") + HOST_LIBRARY_PATH + " has no Registrator entry point");
    // Neither failed load leaves a registration behind.
    EXPECT_TRUE(factory->GetRegistrations().empty());
}

}  // namespace
}  // namespace test
