// Border, smart blur and vignette: their descriptions and what they do to
// real pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <locale>

#include "Proc/Effects/EffectsFF/EffectFFMPEG.h"
#include "Proc/Effects/EffectsFF/SmartBlurFF.h"
#include "Proc/Interfaces/IEffectBorder.h"
#include "Proc/Interfaces/IEffectSmartBlur.h"
#include "Proc/Interfaces/IEffectVignette.h"
#include "TestSupport.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/opt.h>
}

namespace test {
namespace {

using EffectRef = boost::intrusive_ptr<IOneInputEffectVideo>;
using BorderMode = SettingsEffectBorder::Mode;

EffectRef Border(std::function<void(SettingsEffectBorder&)> const& set) {
    return MakeEffect<IEffectBorder>(set);
}
EffectRef Blur(std::function<void(SettingsEffectSmartBlur&)> const& set) {
    return MakeEffect<IEffectSmartBlur>(set);
}
EffectRef Vignette(std::function<void(SettingsEffectShapeMask&)> const& set) {
    // The vignette keeps its values in a nested `shape`. Unwrapping it here lets the cases set
    // those fields directly.
    return MakeEffect<IEffectVignette>([&](SettingsEffectVignette& s) { set(s.shape); });
}

Color const RED{255, 0, 0, 255};

// Gives the four sides the same fraction. A case that needs unequal sides calls this first and
// then overwrites single parts.
void Parts(SettingsEffectBorder& s, BorderMode::Value mode, double part) {
    s.mode = mode;
    s.leftPart = s.rightPart = s.topPart = s.bottomPart = part;
    s.color = RED;
}

std::vector<DescriptionCase> const& DescriptionCases() {
    using B = SettingsEffectBorder;
    using S = SettingsEffectSmartBlur;
    using V = SettingsEffectShapeMask;
    // Built once, on the first call. An entry holds a function and not an effect, so filling the
    // table creates no effects. The border sizes are summed as unsigned 32-bit numbers: in the
    // last border case 4294967295 + 3 gives 2, while the offset still prints 4294967295.
    static std::vector<DescriptionCase> const cases = {
        {"border pixels",
         [] {
             // Left and right add up to 30 for the width, top and bottom to 10 for the height. The
             // offsets are the left and top borders alone, 10 and 5.
             return Border(
                 [](B& s) { s.left = 10, s.right = 20, s.top = 5, s.bottom = 5, s.color = RED; });
         },
         "pad=iw+30:ih+10:10:5:color=#ff0000ff"},
        {"border own sides",
         [] { return Border([](B& s) { Parts(s, BorderMode::OWN_SIDE, 0.1); }); },
         "pad=iw*1.2:ih*1.2:iw*0.1:ih*0.1:color=#ff0000ff"},
        {"border width",
         [] {
             return Border([](B& s) {
                 // Starting from 0 leaves the bottom part at 0, so the height grows by the top
                 // part only. In this mode the height and the y offset are also measured in iw:
                 // 0.25 + 0.125 = 0.375 and 0.5 + 0 = 0.5.
                 Parts(s, BorderMode::WIDTH, 0);
                 s.leftPart = 0.25, s.rightPart = 0.125, s.topPart = 0.5;
             });
         },
         "pad=iw + iw*0.375:ih + iw*0.5:iw*0.25:iw*0.5:color=#ff0000ff"},
        {"border height", [] { return Border([](B& s) { Parts(s, BorderMode::HEIGHT, 0.2); }); },
         "pad=iw + ih*0.4:ih + ih*0.4:ih*0.2:ih*0.2:color=#ff0000ff"},
        {"border shorter", [] { return Border([](B& s) { Parts(s, BorderMode::SHORTER, 0.05); }); },
         "pad=iw + 'min(iw, ih)'*0.1:ih + 'min(iw, ih)'*0.1:'min(iw, ih)'*0.05:'min(iw, "
         "ih)'*0.05:color=#ff0000ff"},
        {"border longer", [] { return Border([](B& s) { Parts(s, BorderMode::LONGER, 0.05); }); },
         "pad=iw + 'max(iw, ih)'*0.1:ih + 'max(iw, ih)'*0.1:'max(iw, ih)'*0.05:'max(iw, "
         "ih)'*0.05:color=#ff0000ff"},
        {"border seven digits",
         [] { return Border([](B& s) { Parts(s, BorderMode::OWN_SIDE, 1.0 / 3); }); },
         "pad=iw*1.666667:ih*1.666667:iw*0.3333333:ih*0.3333333:color=#ff0000ff"},
        {"border unknown mode",
         [] {
             // 6 is not a known mode. Size and offsets are then left out of the text and only the
             // colour remains, so the left border of 4 does not appear.
             return Border([](B& s) { s.mode = BorderMode::Value(6), s.left = 4, s.color = RED; });
         },
         "pad:color=#ff0000ff"},
        {"border small colour bytes",
         [] { return Border([](B& s) {
                  // Bytes below 16 need a leading zero; without it 1, 2, 3, 4 would print as
                  // "1234" and no longer be four bytes.
                  s.left = 1, s.color = Color{1, 2, 3, 4};
              }); },
         "pad=iw+1:ih+0:1:0:color=#01020304"},
        {"border hex lowercase",
         [] { return Border([](B& s) {
                  s.top = 2, s.color = Color{0xab, 0xcd, 0xef, 0x10};
              }); },
         "pad=iw+0:ih+2:0:2:color=#abcdef10"},
        {"border sum in 32 bits",
         [] { return Border([](B& s) { s.left = 4294967295u, s.right = 3; }); },
         "pad=iw+2:ih+0:4294967295:0:color=#000000ff"},
        // Radius 46 maps to 2.354, 45 to 2.305; threshold -26 to -7.8, 27 to 8.1.
        {"blur rounding and cut",
         [] {
             // Radii are printed with two significant digits, so 2.354 becomes 2.4 and 2.305
             // becomes 2.3. Thresholds are cut towards zero instead: -7.8 gives -7, where rounding
             // would give -8. Strengths are divided by 100.
             return Blur([](S& s) {
                 s.lumaRadius = 46, s.chromaRadius = 45, s.lumaThreshold = -26,
                 s.chromaThreshold = 27, s.lumaStrength = 50;
             });
         },
         "smartblur=lr=2.4:cr=2.3:lt=-7:ct=8:ls=0.5:cs=0"},
        {"blur limits",
         [] {
             // Radius 0 maps to 0.1 and 100 to 0.1 + 4.9 = 5. Thresholds are multiplied by 0.3 and
             // strengths divided by 100, so the ends give -30, 30, -1 and 1.
             return Blur([](S& s) {
                 s.lumaRadius = 0, s.chromaRadius = 100, s.lumaThreshold = -100,
                 s.chromaThreshold = 100, s.lumaStrength = -100, s.chromaStrength = 100;
             });
         },
         "smartblur=lr=0.1:cr=5:lt=-30:ct=30:ls=-1:cs=1"},
        {"blur strength from base",
         [] {
             // The filter gets the strength minus its base, divided by 100: 30 - 50 = -20 gives
             // -0.2 and 80 - 5 = 75 gives 0.75. The 0.98 for both radii comes from the default,
             // which is not touched here.
             return Blur([](S& s) {
                 s.lumaStrength = 30, s.lumaStrengthBase = 50, s.chromaStrength = 80,
                 s.chromaStrengthBase = 5;
             });
         },
         "smartblur=lr=0.98:cr=0.98:lt=0:ct=0:ls=-0.2:cs=0.75"},
        {"blur extreme difference",
         [] {
             // The full difference is 4294967295, which would print as 4.3e+07, and a wrapped one
             // would be -1. The expected 2.1e+07 is 2147483647 / 100, so the difference stops at
             // the largest 32-bit value.
             return Blur([](S& s) {
                 s.lumaStrength = std::numeric_limits<int32_t>::max();
                 s.lumaStrengthBase = std::numeric_limits<int32_t>::min();
             });
         },
         "smartblur=lr=0.98:cr=0.98:lt=0:ct=0:ls=2.1e+07:cs=0"},
        {"vignette 16/9",
         [] {
             // The angle is strength times pi / 20, here 0.785, printed with two digits as 0.79.
             // The centre is written as a divisor: 1 / 0.5 gives w/2. In the next case 1 / 0.3
             // gives 3.3 and 1 / 0.8 = 1.25 gives 1.2.
             return Vignette([](V& s) {
                 s.strength = 5, s.centerX = 0.5, s.centerY = 0.5, s.aspectNumerator = 16,
                 s.aspectDenominator = 9;
             });
         },
         "vignette=a=0.79:x0=w/2:y0=h/2:aspect=16/9"},
        {"vignette centre 0.3",
         [] { return Vignette([](V& s) { s.strength = 10, s.centerX = 0.3, s.centerY = 0.8; }); },
         "vignette=a=1.6:x0=w/3.3:y0=h/1.2:aspect=1/1"},
        {"vignette approximated aspect",
         [] { return Vignette([](V& s) { s.strength = 1, s.aspectNumerator = M_PI; }); },
         "vignette=a=0.16:x0=w/2:y0=h/2:aspect=355/113"},
        {"vignette hd aspect",
         [] {
             // The aspect is written in lowest terms: 1920 and 1080 share the factor 120, which
             // leaves 16/9. A value that is no simple fraction is approximated, as 355/113 for pi
             // in the case above.
             return Vignette([](V& s) {
                 s.strength = 2, s.aspectNumerator = 1920, s.aspectDenominator = 1080;
             });
         },
         "vignette=a=0.31:x0=w/2:y0=h/2:aspect=16/9"},
        {"vignette zero centre and aspect",
         [] {
             // The centre is a divisor, so 0 turns into 1 / 0 and prints as "inf". A zero
             // denominator gives the aspect 0/1.
             return Vignette([](V& s) { s.strength = 4, s.centerX = 0, s.aspectDenominator = 0; });
         },
         "vignette=a=0.63:x0=w/inf:y0=h/2:aspect=0/1"},
    };
    return cases;
}

TEST(FrameDescriptions, MatchTheFilterTextsInAnyLocale) {
    // In a filter description the comma separates filters, so numbers must keep the decimal point
    // whatever the locale. "0,1" would be read as the end of one filter and the start of another.
    ExpectDescriptionsInAnyLocale(DescriptionCases());
}

TEST(FrameDescriptions, OnlySmartBlurStartsWithItsFilterName) {
    // These effects have had no settings yet. The smart blur has a text even so, and still passes
    // frames through without a graph, so a text that is not empty does not mean that the settings
    // have an effect.
    EXPECT_EQ(Options(CreateVideoEffect(IEffectSmartBlur::CLASS_ID)), "smartblur");
    EXPECT_EQ(Options(CreateVideoEffect(IEffectBorder::CLASS_ID)), "");
    EXPECT_EQ(Options(CreateVideoEffect(IEffectVignette::CLASS_ID)), "");
}

TEST(SmartBlurLimits, AreExportedAndMatchTheFilter) {
    EXPECT_EQ(SmartBlurFF::COND_RADIUS_MIN_FF, 0.1);
    EXPECT_EQ(SmartBlurFF::COND_RADIUS_MAX_FF, 5.0);
    EXPECT_EQ(SmartBlurFF::COND_STRENGTH_MIN_FF, -1.0);
    EXPECT_EQ(SmartBlurFF::COND_STRENGTH_MAX_FF, 1.0);
    EXPECT_EQ(SmartBlurFF::COND_THRESHOLD_MIN_FF, -30);
    EXPECT_EQ(SmartBlurFF::COND_THRESHOLD_MAX_FF, 30);
    // And they are the filter's own option limits, so FFmpeg drift shows.
    AVFilter const* filter = avfilter_get_by_name("smartblur");
    // The smart blur filter is among the GPL parts of FFmpeg, so a library built without them does
    // not have it. The test must stop here, because the filter is dereferenced below.
    ASSERT_NE(filter, nullptr);
    struct Limit {
        char const* option;
        double min, max;
    };
    // Only the luma options are looked up. The thresholds are integers, converted to double so
    // that one struct and one loop serve all three options.
    for (Limit const l :
         {Limit{"luma_radius", SmartBlurFF::COND_RADIUS_MIN_FF, SmartBlurFF::COND_RADIUS_MAX_FF},
          Limit{"luma_strength", SmartBlurFF::COND_STRENGTH_MIN_FF,
                SmartBlurFF::COND_STRENGTH_MAX_FF},
          Limit{"luma_threshold", double(SmartBlurFF::COND_THRESHOLD_MIN_FF),
                double(SmartBlurFF::COND_THRESHOLD_MAX_FF)}}) {
        // The class pointer stands for an object of the class (a fake object).
        void* object = const_cast<AVClass**>(&filter->priv_class);
        // The option table can be read through the class alone, so no filter instance or graph has
        // to be created.
        AVOption const* option = av_opt_find(object, l.option, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
        ASSERT_NE(option, nullptr) << l.option;
        EXPECT_EQ(option->min, l.min) << l.option;
        EXPECT_EQ(option->max, l.max) << l.option;
    }
    // The host's slider ends reach exactly the filter's ends.
    auto blur = Blur([](SettingsEffectSmartBlur& s) {
        // Luma and chroma are given opposite ends for radius, threshold and strength, so a mix-up
        // of the two channels would change the text.
        s.lumaRadius = IEffectSmartBlur::COND_RADIUS_MAX;
        s.chromaRadius = IEffectSmartBlur::COND_RADIUS_MIN;
        s.lumaThreshold = IEffectSmartBlur::COND_THRESHOLD_MAX;
        s.chromaThreshold = IEffectSmartBlur::COND_THRESHOLD_MIN;
        s.lumaStrength = IEffectSmartBlur::COND_STRENGTH_MIN;
        s.chromaStrength = IEffectSmartBlur::COND_STRENGTH_MAX;
    });
    EXPECT_EQ(Options(blur), "smartblur=lr=5:cr=0.1:lt=30:ct=-30:ls=-1:cs=1");
    VideoRef frame = MakeNoiseFrame(PixFmt::YUV420P, 16, 16);
    // The text alone does not show that libavfilter accepts values lying exactly on its limits;
    // running a frame does.
    EXPECT_TRUE(RunFrame(blur, frame));
}

// Trees use the documented keys; the border colour is a "#rrggbbaa" string.
TEST(FrameSettings, ArriveAsPropertyTrees) {
    auto border = CreateVideoEffect(IEffectBorder::CLASS_ID);
    Core::Property b(IEffectBorder::CLASS_ID);
    b.SetChildT("mode", 3LL);
    b.SetChildT("bottomPart", 0.5);
    b.SetChildT("color", std::string("#0a0b0c0d"));
    border->SetSettings(b);
    // Mode 3 measures both axes by the height. Only the bottom part was set, so the height grows
    // by half while the offsets are 0; absent keys keep their defaults.
    EXPECT_EQ(Options(border), "pad=iw + ih*0:ih + ih*0.5:ih*0:ih*0:color=#0a0b0c0d");
    EXPECT_EQ(border->GetSettings()["color"].GetString(), "#0a0b0c0d");

    auto vignette = CreateVideoEffect(IEffectVignette::CLASS_ID);
    Core::Property v(IEffectVignette::CLASS_ID);
    v.SetChildT("centerX", 0.25);
    v.SetChildT("centerY", 0.4);
    v.SetChildT("aspectNumerator", 4LL);
    v.SetChildT("aspectDenominator", 3LL);
    v.SetChildT("strength", 10LL);
    vignette->SetSettings(v);
    // Strength 10 gives pi / 2, printed as 1.6. The centre fractions 0.25 and 0.4 become the
    // divisors 4 and 2.5.
    EXPECT_EQ(Options(vignette), "vignette=a=1.6:x0=w/4:y0=h/2.5:aspect=4/3");

    auto blur = CreateVideoEffect(IEffectSmartBlur::CLASS_ID);
    Core::Property s(IEffectSmartBlur::CLASS_ID);
    s.SetChildT("chromaStrength", 20LL);
    s.SetChildT("chromaStrengthBase", 10LL);
    s.SetChildT("lumaThreshold", 50LL);
    blur->SetSettings(s);
    // Threshold 50 becomes 50 * 0.3 = 15 and the net chroma strength 20 - 10 = 10 becomes 0.1.
    EXPECT_EQ(Options(blur), "smartblur=lr=0.98:cr=0.98:lt=15:ct=0:ls=0:cs=0.1");

    // Values that do not fit the field name the key and change nothing.
    for (auto [key, value] : {std::pair{"left", -1LL}, std::pair{"top", 1LL << 32}}) {
        // The fields are unsigned and 32 bits wide. -1 and 4294967296 are the nearest integers on
        // either side of their range.
        Core::Property wrong(IEffectBorder::CLASS_ID);
        wrong.SetChildT(key, value);
        EXPECT_NE(ThrownDescription([&] { border->SetSettings(wrong); }).find(key),
                  std::string::npos);
    }
    Core::Property wrongBlur(IEffectSmartBlur::CLASS_ID);
    // This is -2147483649, one below the smallest signed 32-bit value. It is computed in 64 bits,
    // where it does not overflow.
    wrongBlur.SetChildT("lumaStrength", -(1LL << 31) - 1);
    EXPECT_NE(ThrownDescription([&] { blur->SetSettings(wrongBlur); }).find("lumaStrength"),
              std::string::npos);
    // The text from the first tree is still there after both refused ones.
    EXPECT_EQ(Options(border), "pad=iw + ih*0:ih + ih*0.5:ih*0:ih*0:color=#0a0b0c0d");
}

TEST(FrameEffects, EmptySettingsPassTheSameFrameWithoutAGraph) {
    // Whether a border is empty depends on the fields its mode uses. A part set in the default
    // pixel mode and pixels set in the height mode both count as nothing, and a colour alone adds
    // no border. The vignettes have no strength, so centre and aspect do not matter.
    std::vector<EffectRef> const empty = {
        CreateVideoEffect(IEffectBorder::CLASS_ID),
        Border([](SettingsEffectBorder& s) { s.leftPart = 0.5, s.color = RED; }),
        Border([](SettingsEffectBorder& s) { s.mode = BorderMode::HEIGHT, s.left = 7; }),
        CreateVideoEffect(IEffectSmartBlur::CLASS_ID),
        Blur([](SettingsEffectSmartBlur& s) {
            // Both strengths equal their bases, so the net strength is 0 for luma and chroma and
            // the radius of 90 has nothing to act with.
            s.lumaStrength = s.lumaStrengthBase = 40;
            s.chromaStrength = s.chromaStrengthBase = -10;
            s.lumaRadius = 90;
        }),
        CreateVideoEffect(IEffectVignette::CLASS_ID),
        Vignette([](SettingsEffectShapeMask& s) { s.centerX = 0.1, s.aspectNumerator = 3; }),
    };
    ExpectEmptySettingsPassThrough(empty, PixFmt::YUV420P);
}

// Expected size and position of the input inside the bordered picture.
struct Placement {
    // `width` and `height` are those of the whole output, borders included; `x` and `y` are the
    // widths of the left and top borders.
    int width, height, x, y;
};

// Compares each byte of the output with either the input or the border colour. A failed ASSERT
// leaves only this function, so the caller goes on with its other cases, and `name` tells which
// one failed.
void ExpectBordered(VideoRef const& in, VideoRef const& out, Placement const& p, Color const& c,
                    std::string const& name) {
    ASSERT_TRUE(out) << name;
    // This has to hold before the loops run, since they count on four bytes per pixel in the order
    // red, green, blue, alpha.
    ASSERT_EQ(out->GetPixelFormat(), PixFmt::RGBA) << name;
    ASSERT_EQ(out->GetWidth(), p.width) << name;
    ASSERT_EQ(out->GetHeight(), p.height) << name;
    int const inW = in->GetWidth(), inH = in->GetHeight();
    uint8_t const colour[4] = {c.red, c.green, c.blue, c.alpha};
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // The lower bounds belong to the picture and the upper ones do not. With a 40 x 20
            // input placed at 3,2 the picture covers columns 3 to 42 and rows 2 to 21.
            bool const inside = x >= p.x && x < p.x + inW && y >= p.y && y < p.y + inH;
            for (int b = 0; b < 4; ++b) {
                // At is indexed by bytes along a row, hence the factor 4. With p.x = 3, byte 1 of
                // output pixel 5 is compared with input byte 4 * 2 + 1 = 9.
                int const expected = inside ? At(in, 0, 4 * (x - p.x) + b, y - p.y) : colour[b];
                ASSERT_EQ(At(out, 0, 4 * x + b, y), expected)
                    << name << " at " << x << "," << y << " byte " << b;
            }
        }
    }
}

TEST(BorderEffect, AddsTheBordersInTheirColourAroundTheUntouchedPicture) {
    using B = SettingsEffectBorder;
    // Four different components make a swapped channel visible. The alpha of 128 must arrive as it
    // is, not be blended or made opaque.
    Color const colour{10, 200, 30, 128};
    struct Case {
        char const* name;
        std::function<void(B&)> set;
        Placement placement;  // for a 40 x 20 input
    };
    // The sizes follow from the 40 x 20 input. For "pixels" they are 40 + 3 + 5 = 48 and 20 + 2 +
    // 4 = 26. "Of the width" adds 40 * 0.25 = 10 rows on top, and "of the height" adds 20 * 0.5 =
    // 10 columns on the left and 20 * 0.2 = 4 rows below.
    std::vector<Case> const cases = {
        {"pixels", [](B& s) { s.left = 3, s.right = 5, s.top = 2, s.bottom = 4; }, {48, 26, 3, 2}},
        {"left only", [](B& s) { s.left = 6; }, {46, 20, 6, 0}},
        {"own sides",
         [](B& s) {
             // Left and right are 4 and 8 columns of the width 40, and the top is 10 rows of the
             // height 20.
             s.mode = BorderMode::OWN_SIDE, s.leftPart = 0.1, s.rightPart = 0.2, s.topPart = 0.5;
         },
         {52, 30, 4, 10}},
        {"of the width",
         [](B& s) { s.mode = BorderMode::WIDTH, s.topPart = 0.25; },
         {40, 30, 0, 10}},
        {"of the height",
         [](B& s) { s.mode = BorderMode::HEIGHT, s.leftPart = 0.5, s.bottomPart = 0.2; },
         {50, 24, 10, 0}},
        {"of the shorter side",
         [](B& s) {
             // The shorter side is 20, so each border is 2 pixels wide on both axes.
             s.mode = BorderMode::SHORTER,
             s.leftPart = s.rightPart = s.topPart = s.bottomPart = 0.1;
         },
         {44, 24, 2, 2}},
        {"of the longer side",
         [](B& s) {
             // The longer side is 40, so each border is 4 pixels wide, above and below too.
             s.mode = BorderMode::LONGER, s.leftPart = s.rightPart = s.topPart = s.bottomPart = 0.1;
         },
         {48, 28, 4, 4}},
    };
    VideoRef in = MakeNoiseFrame(PixFmt::RGBA, 40, 20, 3);
    for (auto const& c : cases) {
        auto effect = Border([&](B& s) {
            // The case sets its sizes first and the colour is added afterwards, so the table needs
            // no colours.
            c.set(s);
            s.color = colour;
        });
        ExpectBordered(in, RunFrame(effect, in), c.placement, colour, c.name);
    }
}

TEST(BorderEffect, NegotiatesTheBorderedSize) {
    auto effect = Border([](SettingsEffectBorder& s) { s.left = 8, s.bottom = 6; });
    auto format = Conf::IFormatCodecVideo::Create(PixFmt::RGBA, Conf::FrameInfo{40, 20, 1, 1});
    effect->UpdateFormatCodec(format);
    // Negotiation alone reports the new size, without a frame: 40 + 8 = 48 and 20 + 6 = 26. Aspect
    // and pixel format stay as they were.
    EXPECT_EQ(format->GetFrameInfo(), (Conf::FrameInfo{48, 26, 1, 1}));
    EXPECT_EQ(format->GetPixelFormat(), PixFmt::RGBA);
}

// Energy of the differences between horizontal neighbours: noise has a lot,
// blur lowers it, sharpening raises it.
double Roughness(VideoRef const& frame) {
    double sum = 0;
    int const w = frame->GetWidth(), h = frame->GetHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 1; x < w; ++x) {
            // Squaring keeps rises and falls from cancelling each other. Only plane 0 is read,
            // which is luma in the YUV frames used here.
            double const d = At(frame, 0, x, y) - At(frame, 0, x - 1, y);
            sum += d * d;
        }
    // Each row has w - 1 pairs of neighbours, so the result is a mean per pair and the frame must
    // be at least two pixels wide.
    return sum / (static_cast<double>(w - 1) * h);
}

TEST(SmartBlurEffect, BlursWithPositiveAndSharpensWithNegativeStrength) {
    using S = SettingsEffectSmartBlur;
    // Soft noise (values 64 to 191) leaves room to sharpen without clipping.
    VideoRef noisy = MakeNoiseFrame(PixFmt::YUV420P, 64, 48, 11);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < PlaneRows(noisy, p); ++y)
            for (int x = 0; x < PlaneRowBytes(noisy, p); ++x)
                At(noisy, p, x, y) = 64 + At(noisy, p, x, y) / 2;
    // Measured after the noise was softened, since the limits below are relative to the frame that
    // is really filtered.
    double const before = Roughness(noisy);

    VideoRef blurred = RunFrame(Blur([](S& s) { s.lumaRadius = 40, s.lumaStrength = 100; }), noisy);
    ASSERT_TRUE(blurred);
    EXPECT_LT(Roughness(blurred), before * 0.5);

    VideoRef sharpened =
        RunFrame(Blur([](S& s) { s.lumaRadius = 20, s.lumaStrength = -100; }), noisy);
    ASSERT_TRUE(sharpened);
    EXPECT_GT(Roughness(sharpened), before * 1.2);

    // Strength measured from the base: the same net strength, the same result.
    VideoRef shifted = RunFrame(
        Blur([](S& s) { s.lumaRadius = 40, s.lumaStrength = 70, s.lumaStrengthBase = -30; }),
        noisy);
    // 70 - (-30) = 100 is the net strength of the first blur, with the same radius, so the pixels
    // must match exactly and not just look alike. One row is compared.
    for (int x = 0; x < 64; ++x)
        ASSERT_EQ(At(shifted, 0, x, 7), At(blurred, 0, x, 7));
}

// Luma settings act on the luma plane only and chroma settings on the two
// chroma planes only (a chroma strength equal to its base leaves chroma as
// it is, rather than taking over the luma values).
TEST(SmartBlurEffect, EachChannelsSettingsActOnItsOwnPlanes) {
    using S = SettingsEffectSmartBlur;
    VideoRef noisy = MakeNoiseFrame(PixFmt::YUV420P, 32, 32, 4);
    // Counts the samples of one plane that differ from the input, so 0 means that the plane came
    // through untouched.
    auto const changed = [&](VideoRef const& out, int plane) {
        int n = 0;
        for (int y = 0; y < PlaneRows(noisy, plane); ++y)
            for (int x = 0; x < PlaneRowBytes(noisy, plane); ++x)
                n += At(out, plane, x, y) != At(noisy, plane, x, y);
        return n;
    };
    VideoRef luma = RunFrame(Blur([](S& s) { s.lumaRadius = 40, s.lumaStrength = 100; }), noisy);
    ASSERT_TRUE(luma);
    // Some samples keep their value by chance when blurred, so more than half is asked for instead
    // of all of them.
    EXPECT_GT(changed(luma, 0), 32 * 32 / 2);
    EXPECT_EQ(changed(luma, 1), 0);
    EXPECT_EQ(changed(luma, 2), 0);

    VideoRef chroma =
        RunFrame(Blur([](S& s) { s.chromaRadius = 40, s.chromaStrength = 100; }), noisy);
    ASSERT_TRUE(chroma);
    EXPECT_EQ(changed(chroma, 0), 0);
    // The chroma planes of a 32 x 32 YUV420P frame are 16 x 16, which is why the limit is smaller
    // than for luma.
    EXPECT_GT(changed(chroma, 1), 16 * 16 / 2);
    EXPECT_GT(changed(chroma, 2), 16 * 16 / 2);
}

TEST(VignetteEffect, DarkensTheCornersMoreThanTheCentre) {
    // On a flat picture every difference in the output comes from the vignette.
    VideoRef flat = MakeFrame(PixFmt::GRAY8, 64, 48, [](int, int, int) { return 200; });
    VideoRef out = RunFrame(Vignette([](SettingsEffectShapeMask& s) { s.strength = 6; }), flat);
    ASSERT_TRUE(out);
    int const centre = At(out, 0, 32, 24);
    // A few levels of loss are allowed at the centre.
    EXPECT_GE(centre, 195);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 47}, std::pair{63, 47}})
        EXPECT_LT(At(out, 0, x, y), centre - 60) << x << "," << y;
    // Halfway to a corner lies between the two.
    int const between = At(out, 0, 16, 12);
    // 16,12 is the midpoint between the corner at 0,0 and the centre at 32,24.
    EXPECT_LT(between, centre);
    EXPECT_GT(between, At(out, 0, 0, 0));

    // A centre moved to the left keeps the left edge brighter than the right.
    VideoRef left = RunFrame(
        Vignette([](SettingsEffectShapeMask& s) { s.strength = 6, s.centerX = 0.25; }), flat);
    // 0.25 puts the centre at column 16 of 64. The left edge is then 16 columns away and the right
    // edge 47, so the right one is darker.
    EXPECT_GT(At(left, 0, 0, 24), At(left, 0, 63, 24) + 30);
    // A centre of 0 reaches the filter as "w/inf", which it reads as the
    // left edge.
    VideoRef edge =
        RunFrame(Vignette([](SettingsEffectShapeMask& s) { s.strength = 6, s.centerX = 0; }), flat);
    ASSERT_TRUE(edge);
    EXPECT_GE(At(edge, 0, 0, 24), 195);
    // Column 32 is 32 columns from the edge centre but only 16 from the centre at 0.25, so it must
    // be darker here.
    EXPECT_LT(At(edge, 0, 32, 24), At(left, 0, 32, 24));
}

// Out-of-range values reach the filter, which refuses them; correcting the
// settings makes the same effect work again.
TEST(FrameEffects, RejectedValuesFailTheGraphUntilCorrected) {
    // Each setter runs on the same effect with a bad and a good value and changes one field
    // between them, so that field alone decides. Option values are refused when the text is
    // parsed. A size is known only once the input is, so it fails later, when the graph is
    // configured.
    std::vector<RejectedValueCase> const cases = {
        {"unknown border mode", CreateVideoEffect(IEffectBorder::CLASS_ID),
         [](EffectRef const& e, bool bad) {
             SettingsEffectBorder s;
             s.mode = bad ? BorderMode::Value(9) : BorderMode::PIXELS;
             // The left border keeps the corrected settings from being empty, so the good value
             // really goes through a graph.
             s.left = 4;
             e->SetSettings(s);
         },
         "Cannot parse graph"},
        {"border narrower than the picture", CreateVideoEffect(IEffectBorder::CLASS_ID),
         [](EffectRef const& e, bool bad) {
             SettingsEffectBorder s;
             s.mode = BorderMode::OWN_SIDE;
             // -0.5 gives a width of iw*0.5, 8 for the 16 pixel frame, which cannot hold the
             // picture. 0.5 gives 24.
             s.rightPart = bad ? -0.5 : 0.5;
             e->SetSettings(s);
         },
         "Cannot configure graph"},
        {"blur radius beyond 5", CreateVideoEffect(IEffectSmartBlur::CLASS_ID),
         [](EffectRef const& e, bool bad) {
             SettingsEffectSmartBlur s;
             // 150 maps to 0.1 + 7.35 = 7.45, above the limit of 5; 50 maps to 2.55.
             s.lumaRadius = bad ? 150 : 50;
             // Without a net strength the settings would count as empty, and the bad radius would
             // never reach the filter.
             s.lumaStrength = 20;
             e->SetSettings(s);
         },
         "Cannot parse graph"},
        {"blur threshold beyond 30", CreateVideoEffect(IEffectSmartBlur::CLASS_ID),
         [](EffectRef const& e, bool bad) {
             SettingsEffectSmartBlur s;
             // -200 becomes -60, beyond the limit of -30, while -50 becomes -15. The chroma
             // strength below is needed for the same reason as in the radius case.
             s.chromaThreshold = bad ? -200 : -50;
             s.chromaStrength = -20;
             e->SetSettings(s);
         },
         "Cannot parse graph"},
        {"blur net strength beyond 1", CreateVideoEffect(IEffectSmartBlur::CLASS_ID),
         [](EffectRef const& e, bool bad) {
             SettingsEffectSmartBlur s;
             s.lumaStrength = 100;
             // Each value is within its own range, but the difference 100 - (-100) = 200 gives a
             // strength of 2. With a base of 0 it is 1, just on the limit.
             s.lumaStrengthBase = bad ? -100 : 0;
             e->SetSettings(s);
         },
         "Cannot parse graph"},
    };
    VideoRef frame = MakeNoiseFrame(PixFmt::YUV420P, 16, 16);
    ExpectRejectedUntilCorrected(cases, frame);
}

}  // namespace
}  // namespace test
