// Colour balance per tone, brightness/contrast/saturation/gamma/hue and the
// channel mixer: their descriptions and what they do to real pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <locale>

#include "Proc/Effects/EffectsFF/EffectFFMPEG.h"
#include "Proc/Interfaces/IEffectBalanceChroma.h"
#include "Proc/Interfaces/IEffectColorBalance.h"
#include "Proc/Interfaces/IEffectColorChannelMixer.h"
#include "TestSupport.h"

namespace test {
namespace {

using EffectRef = boost::intrusive_ptr<IOneInputEffectVideo>;

// The callback receives the settings to edit, so a test names only the fields it changes and the
// others keep their defaults.
EffectRef Chroma(std::function<void(SettingsEffectBalanceChroma&)> const& set) {
    return MakeEffect<IEffectBalanceChroma>(set);
}
// One settings object can yield two filters, eq and hue; which of them appear in the text depends
// on the fields set here.
EffectRef Balance(std::function<void(SettingsEffectColorBalance&)> const& set) {
    return MakeEffect<IEffectColorBalance>(set);
}
// With an empty callback the matrix is the identity, as the "mixer identity" case shows, so a test
// that redirects a channel must also clear the weight it replaces.
EffectRef Mixer(std::function<void(SettingsEffectColorChannelMixer&)> const& set) {
    return MakeEffect<IEffectColorChannelMixer>(set);
}

// Each case holds a name, a maker and the expected text. The maker is a lambda, so the effect is
// built when the case runs, under the locale then in force, and not when the table is filled.
std::vector<DescriptionCase> const& DescriptionCases() {
    using C = SettingsEffectBalanceChroma;
    using B = SettingsEffectColorBalance;
    using M = SettingsEffectColorChannelMixer;
    // The maps for saturation and gamma bend at zero. Saturation -50 gives 1 - 0.5 = 0.5, but +50
    // gives 1 + 2 * 0.5 = 2. Gamma -50 gives 1 - 0.9 * 0.5 = 0.55, but +50 gives 1 + 9 * 0.5 =
    // 5.5. These numbers are written with two significant digits, so gamma 33, which is 3.97,
    // appears as 4.
    static std::vector<DescriptionCase> const cases = {
        // Zero shifts are left out; the filter name stays.
        {"chroma all zero", [] { return Chroma([](C&) {}); }, "colorbalance="},
        {"chroma two shifts",
         [] { return Chroma([](C& s) { s.shadowsRed = 50, s.highlightsBlue = -25; }); },
         "colorbalance=rs=0.5:bh=-0.25:"},
        {"chroma 33", [] { return Chroma([](C& s) { s.midtonesRed = 33; }); },
         "colorbalance=rm=0.33:"},
        {"chroma unclamped", [] { return Chroma([](C& s) { s.midtonesRed = 150; }); },
         "colorbalance=rm=1.5:"},
        {"chroma two digits", [] { return Chroma([](C& s) { s.midtonesGreen = -7; }); },
         "colorbalance=gm=-0.07:"},
        {"chroma all in order",
         [] {
             // Nine different values, so two options written in the wrong order or from the wrong
             // field change the text. Each is divided by 100.
             return Chroma([](C& s) {
                 s.shadowsRed = 1, s.shadowsGreen = 2, s.shadowsBlue = 3, s.midtonesRed = 4,
                 s.midtonesGreen = 5, s.midtonesBlue = 6, s.highlightsRed = 7,
                 s.highlightsGreen = 8, s.highlightsBlue = 9;
             });
         },
         "colorbalance=rs=0.01:gs=0.02:bs=0.03:rm=0.04:gm=0.05:bm=0.06:rh=0.07:gh=0.08:bh=0.09:"},
        {"contrast max", [] { return Balance([](B& s) { s.contrast = 127; }); }, "eq=contrast=2"},
        {"contrast min", [] { return Balance([](B& s) { s.contrast = -127; }); }, "eq=contrast=0"},
        {"brightness", [] { return Balance([](B& s) { s.brightness = 51; }); },
         "eq=contrast=1:brightness=0.2"},
        {"saturation low", [] { return Balance([](B& s) { s.saturation = -50; }); },
         "eq=contrast=1:saturation=0.5"},
        {"saturation high", [] { return Balance([](B& s) { s.saturation = 50; }); },
         "eq=contrast=1:saturation=2"},
        {"gamma low", [] { return Balance([](B& s) { s.gamma = -50; }); },
         "eq=contrast=1:gamma=0.55"},
        {"gamma two digits", [] { return Balance([](B& s) { s.gamma = 33; }); },
         "eq=contrast=1:gamma=4"},
        // Each term of the condition that writes eq, alone.
        {"gamma red alone", [] { return Balance([](B& s) { s.gammaRed = -10; }); },
         "eq=contrast=1:gamma_r=0.91"},
        {"gamma green alone", [] { return Balance([](B& s) { s.gammaGreen = 50; }); },
         "eq=contrast=1:gamma_g=5.5"},
        {"gamma blue alone", [] { return Balance([](B& s) { s.gammaBlue = 10; }); },
         "eq=contrast=1:gamma_b=1.9"},
        {"gammas and weight",
         [] {
             // The channel gammas follow the same map as the common one: 100 gives 1 + 9 = 10,
             // -100 gives 1 - 0.9 = 0.1 and 10 gives 1.9. The weight is a plain percentage, so 50
             // becomes 0.5.
             return Balance([](B& s) {
                 s.gammaRed = 100, s.gammaGreen = -100, s.gammaBlue = 10, s.gammaWeight = 50;
             });
         },
         "eq=contrast=1:gamma_r=10:gamma_g=0.1:gamma_b=1.9:gamma_weight=0.5"},
        {"all eq options in order",
         [] {
             // Contrast -64 is 1 - 64 / 127 = 0.496, which two digits turn into 0.5. Brightness is
             // divided by 255, so -255 gives -1, and saturation 100 gives 1 + 2 = 3.
             return Balance([](B& s) {
                 s.contrast = -64, s.brightness = -255, s.saturation = 100, s.gamma = 100,
                 s.gammaRed = -10;
             });
         },
         "eq=contrast=0.5:brightness=-1:saturation=3:gamma=10:gamma_r=0.91"},
        {"hue alone", [] { return Balance([](B& s) { s.hue = 30; }); }, "hue=h=30"},
        {"hue negative", [] { return Balance([](B& s) { s.hue = -1000; }); }, "hue=h=-1000"},
        {"eq and hue", [] { return Balance([](B& s) { s.hue = 30, s.contrast = 127; }); },
         "eq=contrast=2[s];[s]hue=h=30"},
        {"weight alone", [] { return Balance([](B& s) { s.gammaWeight = 40; }); }, ""},
        {"mixer identity", [] { return Mixer([](M&) {}); },
         "colorchannelmixer=1:0:0:0:0:1:0:0:0:0:1:0:0:0:0:1"},
        {"mixer ten digits",
         [] { return Mixer([](M& s) { s.rr = 1.0 / 3, s.ab = -2.0 / 3, s.aa = 1e-12; }); },
         "colorchannelmixer=0.3333333333:0:0:0:0:1:0:0:0:0:1:0:0:0:-0.6666666667:1e-12"},
        {"mixer by position",
         [] {
             return Mixer([](M& s) {
                 double v = 0;
                 // The weights rise by an eighth from 0.125 to 2. Each is different and exact in
                 // binary, so the text shows any weight that lands in the wrong position and no
                 // rounding can blur it.
                 for (double* f : {&s.rr, &s.rg, &s.rb, &s.ra, &s.gr, &s.gg, &s.gb, &s.ga, &s.br,
                                   &s.bg, &s.bb, &s.ba, &s.ar, &s.ag, &s.ab, &s.aa})
                     *f = (v += 0.125);
             });
         },
         "colorchannelmixer=0.125:0.25:0.375:0.5:0.625:0.75:0.875:1:1.125:1.25:1.375:1.5:1.625:1."
         "75:1.875:2"},
    };
    return cases;
}

TEST(ColourDescriptions, MatchTheFilterTextsInAnyLocale) {
    // The filter parser expects a point as decimal sign, so a locale that writes a comma must not
    // reach the number formatting.
    ExpectDescriptionsInAnyLocale(DescriptionCases());
}

TEST(ColourDescriptions, NewEffectsDescribeNothing) {
    // These effects never received settings, which differs from receiving default ones: the table
    // above expects "colorbalance=" and a full identity matrix after default settings.
    for (auto const& id : {IEffectBalanceChroma::CLASS_ID, IEffectColorBalance::CLASS_ID,
                           IEffectColorChannelMixer::CLASS_ID})
        EXPECT_EQ(Options(CreateVideoEffect(id)), "") << id;
}

// Trees use the documented keys; missing keys keep their defaults.
TEST(ColourSettings, ArriveAsPropertyTrees) {
    auto chroma = CreateVideoEffect(IEffectBalanceChroma::CLASS_ID);
    Core::Property c(IEffectBalanceChroma::CLASS_ID);
    // Values arrive as 64-bit integers in slider units and go through the same maps as the typed
    // settings.
    c.SetChildT("midtonesBlue", 20LL);
    c.SetChildT("highlightsGreen", -5LL);
    chroma->SetSettings(c);
    // The options follow the filter's fixed order, not the order of the keys, and the seven shifts
    // missing from the tree stay out of the text.
    EXPECT_EQ(Options(chroma), "colorbalance=bm=0.2:gh=-0.05:");

    auto balance = CreateVideoEffect(IEffectColorBalance::CLASS_ID);
    Core::Property b(IEffectColorBalance::CLASS_ID);
    b.SetChildT("gammaGreen", 50LL);
    b.SetChildT("gammaWeight", 25LL);
    b.SetChildT("hue", 90LL);
    balance->SetSettings(b);
    // When both filters are needed, eq writes to the label [s] and hue reads from it, so hue works
    // on the corrected picture.
    EXPECT_EQ(Options(balance), "eq=contrast=1:gamma_g=5.5:gamma_weight=0.25[s];[s]hue=h=90");

    auto mixer = CreateVideoEffect(IEffectColorChannelMixer::CLASS_ID);
    Core::Property m(IEffectColorChannelMixer::CLASS_ID);
    m.SetChildT("gg", 0.5);
    // An integer child must be accepted where the setting is a double.
    m.SetChildT("ba", 2LL);
    mixer->SetSettings(m);
    // Only the sixth and the twelfth number differ from the identity matrix.
    EXPECT_EQ(Options(mixer), "colorchannelmixer=1:0:0:0:0:0.5:0:0:0:0:1:2:0:0:0:1");
    // The tree read back is complete: it also holds weights that the tree passed in never
    // mentioned.
    Core::Property back = mixer->GetSettings();
    EXPECT_EQ(back["gg"].GetDouble(), 0.5);
    EXPECT_EQ(back["rr"].GetDouble(), 1.0);
}

TEST(ColourEffects, EmptySettingsPassTheSameFrameWithoutAGraph) {
    using B = SettingsEffectColorBalance;
    // Each effect appears once without settings and once with settings that change nothing. A
    // non-empty text is no reason to build a graph: default chroma and identity mixer settings
    // both have one, yet the same frame must come back. A gamma weight without any gamma also
    // counts as no change.
    std::vector<EffectRef> const empty = {CreateVideoEffect(IEffectBalanceChroma::CLASS_ID),
                                          Chroma([](auto&) {}),
                                          CreateVideoEffect(IEffectColorBalance::CLASS_ID),
                                          Balance([](B& s) { s.gammaWeight = 70; }),
                                          CreateVideoEffect(IEffectColorChannelMixer::CLASS_ID),
                                          Mixer([](auto&) {})};
    ExpectEmptySettingsPassThrough(empty, PixFmt::RGB24);
}

TEST(ChannelMixer, SwappingRedAndBlueIsExactOnRgb) {
    auto swap =
        Mixer([](SettingsEffectColorChannelMixer& s) { s.rr = 0, s.rb = 1, s.bb = 0, s.br = 1; });
    // One effect receives three formats in turn, so it must follow a change of format between
    // frames.
    for (auto [format, bytes] :
         {std::pair{PixFmt::RGB24, 3}, std::pair{PixFmt::RGBA, 4}, std::pair{PixFmt::BGRA, 4}}) {
        // An odd width and height leave no even block to rely on.
        VideoRef in = MakeNoiseFrame(format, 23, 11, 5);
        VideoRef out = RunFrame(swap, in);
        ASSERT_TRUE(out);
        // The filter graph must give back the input's own format, or the byte comparison below
        // would compare different layouts.
        ASSERT_EQ(out->GetPixelFormat(), format);
        // Red and blue sit at bytes 0 and 2 in all three layouts.
        int const from[4] = {2, 1, 0, 3};
        // `x - x % bytes` is the first byte of the pixel and `from` picks the source byte in it.
        // For RGB24, x = 5 is byte 2 of the pixel at 3, so it must equal input byte 3. Green and
        // alpha map to themselves.
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 23 * bytes; ++x)
                ASSERT_EQ(At(out, 0, x, y), At(in, 0, x - x % bytes + from[x % bytes], y))
                    << "format " << static_cast<int>(format) << " at " << x << "," << y;
    }
}

TEST(ChannelMixer, AlphaRowMixesIntoAlpha) {
    // Alpha from red only: the output alpha is the input red.
    auto effect = Mixer([](SettingsEffectColorChannelMixer& s) { s.aa = 0, s.ar = 1; });
    // Noise gives red and alpha unrelated values, so an alpha that was merely kept would not pass.
    VideoRef in = MakeNoiseFrame(PixFmt::RGBA, 16, 4, 9);
    VideoRef out = RunFrame(effect, in);
    ASSERT_TRUE(out);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
            // Alpha must equal the input red exactly, while green, checked next, shows that the
            // colour rows stay as they were.
            ASSERT_EQ(At(out, 0, 4 * x + 3, y), At(in, 0, 4 * x, y));
            ASSERT_EQ(At(out, 0, 4 * x + 1, y), At(in, 0, 4 * x + 1, y));
        }
}

struct LumaStats {
    // Both in luma levels from 0 to 255, held as doubles so that small shifts of the mean remain
    // visible.
    double mean = 0, deviation = 0;
};

// Reads one byte per pixel from the first plane, so the frame must be 8-bit planar YUV or grey and
// must not be empty. The deviation is the root of the mean square minus the squared mean: levels
// 60 and 62 have mean 61 and mean square 3722, and 3722 - 3721 gives a deviation of 1.
LumaStats Luma(VideoRef const& frame) {
    int const w = frame->GetWidth(), h = frame->GetHeight();
    double sum = 0, squares = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double const v = At(frame, 0, x, y);
            sum += v;
            squares += v * v;
        }
    double const n = static_cast<double>(w) * h;
    double const mean = sum / n;
    return {mean, std::sqrt(squares / n - mean * mean)};
}

VideoRef Gradient() {
    // Luma from 60 to 190, neutral chroma.
    return MakeFrame(PixFmt::YUV420P, 64, 32,
                     [](int plane, int x, int) { return plane == 0 ? 60 + 2 * x : 128; });
}

TEST(ColorBalance, BrightnessRaisesAndContrastSpreadsLuma) {
    using B = SettingsEffectColorBalance;
    // The ramp ends at 60 + 2 * 63 = 186, so shifts of 51 stay between 9 and 237. Nothing clips,
    // which is why the deviation can be expected to stay the same.
    VideoRef in = Gradient();
    LumaStats const before = Luma(in);

    // Brightness 51 is 0.2 of the full range, about 51 levels.
    LumaStats const brighter = Luma(RunFrame(Balance([](B& s) { s.brightness = 51; }), in));
    EXPECT_NEAR(brighter.mean, before.mean + 51, 5.0);
    EXPECT_NEAR(brighter.deviation, before.deviation, 1.0);
    LumaStats const darker = Luma(RunFrame(Balance([](B& s) { s.brightness = -51; }), in));
    EXPECT_NEAR(darker.mean, before.mean - 51, 5.0);
    EXPECT_NEAR(darker.deviation, before.deviation, 1.0);

    // Contrast 64 is a factor of about 1.5 around mid level. The ramp then spans roughly 26 to
    // 215, again without clipping, so the deviation grows by nearly the full factor and the mean,
    // 123 before, moves by less than 5.
    LumaStats const spread = Luma(RunFrame(Balance([](B& s) { s.contrast = 64; }), in));
    EXPECT_GT(spread.deviation, before.deviation * 1.4);
    EXPECT_NEAR(spread.mean, before.mean, 5.0);
    // Contrast -127 is a factor of 0, which puts every pixel on the same level.
    LumaStats const flat = Luma(RunFrame(Balance([](B& s) { s.contrast = -127; }), in));
    EXPECT_LT(flat.deviation, 1.0);
}

// eq takes its values as expressions here and clips them instead of refusing
// them: a brightness beyond the slider gives the brightest picture.
// Saturation and gamma on luma and chroma of a YUV picture, including the
// direction of each map: below 0 lessens, above 0 strengthens.
TEST(ColorBalance, SaturationAndGammaActInTheirDirection) {
    using B = SettingsEffectColorBalance;
    // Luma 40 to 190 across, a strong colour (U 170, V 90).
    VideoRef in = MakeFrame(PixFmt::YUV420P, 16, 16, [](int plane, int x, int) {
        return plane == 0 ? 40 + 10 * x : plane == 1 ? 170 : 90;
    });
    // One sample is enough because both chroma planes are uniform. The sum of the two distances
    // from 128 measures the strength of the colour.
    auto const chromaDistance = [](VideoRef const& f) {
        return std::abs(At(f, 1, 3, 3) - 128) + std::abs(At(f, 2, 3, 3) - 128);
    };
    int const distance = chromaDistance(in);  // 42 + 38

    VideoRef grey = RunFrame(Balance([](B& s) { s.saturation = -100; }), in);
    ASSERT_TRUE(grey);
    EXPECT_LE(chromaDistance(grey), 2);
    VideoRef halfGrey = RunFrame(Balance([](B& s) { s.saturation = -50; }), in);
    // Saturation -50 is a factor of 0.5, so 80 becomes about 40. For +50 below the factor is 2,
    // giving about 160, with U near 212 and V near 52, both inside the byte range.
    EXPECT_NEAR(chromaDistance(halfGrey), distance / 2, 3);
    VideoRef vivid = RunFrame(Balance([](B& s) { s.saturation = 50; }), in);
    EXPECT_NEAR(chromaDistance(vivid), 2 * distance, 6);
    // Saturation belongs to the chroma planes only, so luma must match exactly, without a
    // tolerance.
    for (VideoRef const& f : {grey, halfGrey, vivid})
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(At(f, 0, x, 5), At(in, 0, x, 5)) << "saturation changed luma";

    // Gamma above 0 lifts the middle levels, below 0 lowers them; a small
    // weight leaves the picture almost as it was.
    int const middle = At(in, 0, 8, 5);
    // The middle level is 40 + 10 * 8 = 120. Gamma 5.5 raises it to about 222 and gamma 0.55
    // lowers it to about 65, so the margins of 60 and 30 leave room for rounding.
    EXPECT_GT(At(RunFrame(Balance([](B& s) { s.gamma = 50; }), in), 0, 8, 5), middle + 60);
    EXPECT_LT(At(RunFrame(Balance([](B& s) { s.gamma = -50; }), in), 0, 8, 5), middle - 30);
    // Weight 1 is 0.01: the result is 99 % of the old level and 1 % of the corrected one, about
    // 121 for 120.
    VideoRef weak = RunFrame(Balance([](B& s) { s.gamma = 50, s.gammaWeight = 1; }), in);
    EXPECT_NEAR(At(weak, 0, 8, 5), middle, 3);
}

TEST(ColorBalance, OutOfRangeValuesAreClippedByTheFilter) {
    using B = SettingsEffectColorBalance;
    VideoRef in = Gradient();
    // 600 / 255 is about 2.35, beyond the filter's upper limit of 1, while 255 gives exactly that
    // limit. Both must therefore give the same picture.
    VideoRef beyond = RunFrame(Balance([](B& s) { s.brightness = 600; }), in);
    VideoRef top = RunFrame(Balance([](B& s) { s.brightness = 255; }), in);
    ASSERT_TRUE(beyond);
    ASSERT_TRUE(top);
    for (int x = 0; x < 64; ++x)
        ASSERT_EQ(At(beyond, 0, x, 3), At(top, 0, x, 3));
    // Column 0 is the darkest of the ramp, so white here means that the whole row is white.
    EXPECT_EQ(At(top, 0, 0, 3), 255);
}

TEST(ColorBalance, HueAfterEqRotatesChroma) {
    using B = SettingsEffectColorBalance;
    // A strongly blue picture: hue 180 turns its chroma to the other side.
    VideoRef in = MakeFrame(PixFmt::YUV420P, 32, 16, [](int plane, int, int) {
        return plane == 0 ? 100 : plane == 1 ? 200 : 90;
    });
    // The small contrast change brings eq into the graph, so hue runs second in a chain. Its
    // factor of about 1.08 moves luma 100 only to about 98, within the tolerance below.
    VideoRef out = RunFrame(Balance([](B& s) { s.hue = 180, s.contrast = 10; }), in);
    ASSERT_TRUE(out);
    // Half a turn mirrors chroma around 128: U goes from 200 to about 56 and V from 90 to about
    // 166. The bounds check the side and a clear distance, not the exact value.
    EXPECT_LT(At(out, 1, 5, 5), 128 - 40);
    EXPECT_GT(At(out, 2, 5, 5), 128 + 20);
    EXPECT_NEAR(At(out, 0, 5, 5), 100, 6);
}

// Red shift of one tone range, measured on grey levels. This FFmpeg weighs
// the tones by the sum of the largest and smallest component, so its
// "midtones" sit around level 64 and mid grey already counts as highlight.
TEST(BalanceChroma, ShiftsTheNamedChannelInItsToneRange) {
    using C = SettingsEffectBalanceChroma;
    // For each range, one grey level that must move and one that must stay exactly as it was.
    struct Case {
        char const* name;
        std::function<void(C&)> set;
        int shifted, untouched;  // grey levels
    };
    std::vector<Case> const cases = {
        {"shadows", [](C& s) { s.shadowsRed = 30; }, 16, 96},
        {"midtones", [](C& s) { s.midtonesRed = 30; }, 64, 160},
        {"highlights", [](C& s) { s.highlightsRed = 30; }, 160, 16},
    };
    int const levels[] = {16, 64, 96, 160};
    // Here x counts bytes, and 12 bytes are four RGB24 pixels, so the row of 16 pixels holds four
    // blocks, one for each level.
    VideoRef in =
        MakeFrame(PixFmt::RGB24, 4 * 4, 2, [&](int, int x, int) { return levels[x / 12 % 4]; });
    for (auto const& c : cases) {
        VideoRef out = RunFrame(Chroma(c.set), in);
        ASSERT_TRUE(out) << c.name;
        // Red is checked only at the two levels the case names; at the others the range may apply
        // in part. Green and blue are checked at all four.
        for (int i = 0; i < 4; ++i) {
            int const x = 12 * i;  // a pixel of the block of levels[i]
            int const level = levels[i];
            if (level == c.shifted) {
                EXPECT_GT(At(out, 0, x, 0), level + 30) << c.name;
            }
            if (level == c.untouched) {
                EXPECT_EQ(At(out, 0, x, 0), level) << c.name;
            }
            EXPECT_EQ(At(out, 0, x + 1, 0), level) << c.name << " green";
            EXPECT_EQ(At(out, 0, x + 2, 0), level) << c.name << " blue";
        }
    }
}

// Out-of-range values reach the filter, which refuses them; correcting the
// settings makes the same effect work again.
TEST(ColourEffects, RejectedValuesFailTheGraphUntilCorrected) {
    // Each effect is created once in the table and receives bad and good values in turn, so
    // recovery is tested on the same object.
    std::vector<RejectedValueCase> const cases = {
        {"chroma beyond 100 %", CreateVideoEffect(IEffectBalanceChroma::CLASS_ID),
         [](EffectRef const& e, bool bad) {
             // Fresh settings on each call, so the bad and the good run differ in one value only.
             // 150 becomes 1.5, beyond the filter's limit of 1, and 50 becomes 0.5.
             SettingsEffectBalanceChroma s;
             s.shadowsBlue = bad ? 150 : 50;
             e->SetSettings(s);
         },
         "Cannot parse graph"},
        {"mixer weight beyond 2", CreateVideoEffect(IEffectColorChannelMixer::CLASS_ID),
         [](EffectRef const& e, bool bad) {
             SettingsEffectColorChannelMixer s;
             // Mixer weights go to the filter unscaled, and its limit is 2 in either direction.
             s.gb = bad ? 2.5 : 0.5;
             e->SetSettings(s);
         },
         "Cannot parse graph"},
    };
    VideoRef frame = MakeNoiseFrame(PixFmt::RGB24, 16, 16);
    ExpectRejectedUntilCorrected(cases, frame);
}

}  // namespace
}  // namespace test
