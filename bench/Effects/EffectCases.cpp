/*
 * Supplies the tables that the effect benchmarks loop over: named effects with fixed settings,
 * picture sizes, and the argument string for a matching buffer source. A case stores a function,
 * so no effect exists until a benchmark calls `make`. Both tables are built on the first call and
 * never change afterwards, so callers may keep references to their entries for the whole run, as
 * the registered benchmarks do.
 */
#include "EffectCases.h"

#include "Proc/Interfaces/IEffectBalanceChroma.h"
#include "Proc/Interfaces/IEffectBorder.h"
#include "Proc/Interfaces/IEffectColorBalance.h"
#include "Proc/Interfaces/IEffectColorChannelMixer.h"
#include "Proc/Interfaces/IEffectEdgeDetect.h"
#include "Proc/Interfaces/IEffectEmboss.h"
#include "Proc/Interfaces/IEffectNegateVideo.h"
#include "Proc/Interfaces/IEffectNoiseVideo.h"
#include "Proc/Interfaces/IEffectPosterize.h"
#include "Proc/Interfaces/IEffectRotate.h"
#include "Proc/Interfaces/IEffectSmartBlur.h"
#include "Proc/Interfaces/IEffectVignette.h"
#include "Proc/Settings/SettingsEffectDeshake.h"
#include "Proc/Settings/SettingsEffectTranspose.h"

namespace bench {

using namespace test;

std::vector<EffectCase> const& EffectCases() {
    // The two negate cases differ only in the channel bits: 7 is binary 111, while 3 is 011 and
    // leaves the third channel out.
    static std::vector<EffectCase> const cases = {
        {"negate", [] { return MakeEffect<IEffectNegateVideo>([](auto& s) { s.channels = 7; }); }},
        {"negate-rg",
         [] { return MakeEffect<IEffectNegateVideo>([](auto& s) { s.channels = 3; }); }},
        {"border",
         [] {
             return MakeEffect<IEffectBorder>([](auto& s) {
                 s.mode = SettingsEffectBorder::Mode::SHORTER;
                 s.leftPart = s.rightPart = s.topPart = s.bottomPart = 0.06;
             });
         }},
        {"transpose",
         [] {
             // Transpose and deshake pass the class id of their settings type explicitly, while
             // the cases built on an interface type name no id.
             return MakeEffect<SettingsEffectTranspose>(
                 SettingsEffectTranspose::CLASS_ID,
                 [](SettingsEffectTranspose& s) { s.quarterTurns = 1; });
         }},
        {"hflip", [] { return MakeFlip(true, false); }},
        {"vflip", [] { return MakeFlip(false, true); }},
        {"flip-both", [] { return MakeFlip(true, true); }},
        {"rotate",
         [] {
             // Rotation sizes its output when a frame goes through, so the options of this effect
             // are settled only after a first frame.
             return MakeEffect<IEffectRotate>([](auto& s) {
                 s.angle = 20;
                 s.sizeMode = SettingsEffectRotate::SizeMode::PAD;
                 s.bilinear = true;
             });
         }},
        {"colorbalance",
         [] {
             return MakeEffect<IEffectColorBalance>([](auto& s) {
                 s.contrast = 60;
                 s.saturation = 60;
                 s.hue = 40;
             });
         }},
        {"smartblur",
         [] {
             return MakeEffect<IEffectSmartBlur>([](auto& s) {
                 s.lumaRadius = s.chromaRadius = 100;
                 s.lumaStrength = s.chromaStrength = 100;
             });
         }},
        {"balancechroma",
         [] {
             // Shadows, midtones and highlights each get a shift, and one of them is negative, so
             // both directions are exercised.
             return MakeEffect<IEffectBalanceChroma>([](auto& s) {
                 s.shadowsBlue = 60;
                 s.midtonesRed = 40;
                 s.highlightsRed = -50;
                 s.highlightsBlue = 40;
             });
         }},
        {"channelmixer",
         [] {
             // Red is taken wholly from blue and blue wholly from red, which swaps the two: red
             // 200 and blue 10 come out as 10 and 200.
             return MakeEffect<IEffectColorChannelMixer>([](auto& s) {
                 s.rr = 0;
                 s.rb = 1;
                 s.bb = 0;
                 s.br = 1;
             });
         }},
        {"posterize", [] { return MakeEffect<IEffectPosterize>([](auto& s) { s.colors = 8; }); }},
        {"vignette",
         [] { return MakeEffect<IEffectVignette>([](auto& s) { s.shape.strength = 5; }); }},
        {"noise",
         [] {
             return MakeEffect<IEffectNoiseVideo>([](auto& s) {
                 s.strength = 40;
                 s.method = SettingsEffectNoiseVideo::Method::UNIFORM;
             });
         }},
        {"emboss", [] { return MakeEffect<IEffectEmboss>([](auto& s) { s.offset = 2; }); }},
        {"edgedetect",
         [] {
             return MakeEffect<IEffectEdgeDetect>([](auto& s) {
                 // The low threshold has to stay below the high one, as weak edges are those that
                 // fall between them.
                 s.low = 0.1;
                 s.high = 0.4;
             });
         }},
        {"deshake",
         [] {
             return MakeEffect<SettingsEffectDeshake>(SettingsEffectDeshake::CLASS_ID,
                                                      [](SettingsEffectDeshake& s) {
                                                          s.enabled = true;
                                                          s.blockSize = 16;
                                                      });
         }},
    };
    return cases;
}

std::vector<PictureSize> const& PictureSizes() {
    // All sizes are even, as yuv420p halves both dimensions for chroma. That is why 480p is 854
    // wide: 480 * 16 / 9 is 853.3, and 854 gives 427 chroma samples a row.
    static std::vector<PictureSize> const sizes = {
        {"480p", 854, 480}, {"1080p", 1920, 1080}, {"2160p", 3840, 2160}};
    return sizes;
}

std::string SourceArguments(int width, int height) {
    // Pixel format 0 is FFmpeg's yuv420p, so frames pushed into this source must have that format
    // and this size. The time base makes one time stamp unit a microsecond.
    return "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
           ":pix_fmt=0:time_base=1/1000000:pixel_aspect=1/1";
}

}  // namespace bench
