/*
 * Keeps the one table that ties short effect names to class identifiers and implementations, along
 * with gallery settings, key aliases and what each effect needs or allows. The table is built once
 * and never changes afterwards, so the entry pointers the lookups hand out stay valid while the
 * program runs. Lookups scan from the top and the first match wins, which makes the order of
 * entries count where two share a class identifier, as the two deinterlacers do.
 */
#include "EffectCatalog.h"

#include "Proc/Interfaces/IDeinterlace.h"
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
#include "Proc/Interfaces/IResize.h"
#include "Proc/Interfaces/IEffectSmartBlur.h"
#include "Proc/Interfaces/IEffectVignette.h"
#include "Proc/Settings/SettingsColorspaceConverter.h"
#include "Proc/Interfaces/IResample.h"
#include "Proc/Settings/SettingsEffectDeshake.h"
#include "Proc/Settings/SettingsEffectFlip.h"
#include "Proc/Settings/SettingsEffectStabilizer.h"
#include "Proc/Settings/SettingsEffectTranspose.h"

namespace effectsff {

using namespace Tramid::Proc;

// The static is initialised by the first caller, and the language makes concurrent first callers
// wait for it. The lambda lets the entries be adjusted before they become const.
std::vector<CatalogEntry> const& EffectCatalog() {
    // Built on first use: the class identifiers live in the host library.
    static std::vector<CatalogEntry> const catalog = [] {
        // Values are matched to CatalogEntry's members by position, so a member inserted in the
        // middle of the struct would shift the ones written here. In deinterlace2x the closing
        // true, true are holdsPictures and interlacedGallery; plain deinterlace has false, true.
        // independentFrames is not written in the rows at all but set by the loop below.
        std::vector<CatalogEntry> entries = {
            {"flip", SettingsEffectFlip::CLASS_ID, ImplNames::FFMPEG, {"horizontal=true"}},
            {"transpose", SettingsEffectTranspose::CLASS_ID, ImplNames::FFMPEG, {"quarterTurns=1"}},
            {"deshake",
             SettingsEffectDeshake::CLASS_ID,
             ImplNames::FFMPEG,
             {"enabled=true", "blockSize=16"}},
            // The correction step needs a transforms file from an analysis run
            // over the clip (apply --stabilize); alone it passes frames through.
            {"stabilizer", SettingsEffectStabilizer::CLASS_ID, ImplNames::FFMPEG, {"enabled=true"}},
            {"colorspace",
             SettingsColorspaceConverter::CLASS_ID,
             ImplNames::FFMPEG,
             {"formats=pal8"},
             true,
             {},
             {"formats"}},
            {"rotate",
             IEffectRotate::CLASS_ID,
             ImplNames::FFMPEG,
             {"angle=20", "sizeMode=pad", "bilinear=true", "fillColor=#20408080"}},
            {"resize", IResize::CLASS_ID, ImplNames::FFMPEG, {"width=240", "method=9"}},
            {"resizecomplex",
             IResizeComplex::EXTENDED_CLASS_ID,
             ImplNames::FFMPEG,
             {"width=200", "height=200", "method=4", "pixelFormat=gray"}},
            {"colorbalance",
             IEffectColorBalance::CLASS_ID,
             ImplNames::FFMPEG,
             {"contrast=60", "saturation=60", "hue=40"}},
            {"smartblur",
             IEffectSmartBlur::CLASS_ID,
             ImplNames::FFMPEG,
             {"lumaRadius=100", "lumaStrength=100", "chromaRadius=100", "chromaStrength=100"}},
            {"balancechroma",
             IEffectBalanceChroma::CLASS_ID,
             ImplNames::FFMPEG,
             {"shadowsBlue=60", "midtonesRed=40", "highlightsRed=-50", "highlightsBlue=40"}},
            {"channelmixer",
             IEffectColorChannelMixer::CLASS_ID,
             ImplNames::FFMPEG,
             {"rr=0", "rb=1", "bb=0", "br=1"}},
            {"posterize", IEffectPosterize::CLASS_ID, ImplNames::FFMPEG, {"colors=8"}},
            {"vignette", IEffectVignette::CLASS_ID, ImplNames::FFMPEG, {"strength=6"}},
            {"noise", IEffectNoiseVideo::CLASS_ID, ImplNames::FFMPEG, {"strength=40", "method=2"}},
            {"emboss", IEffectEmboss::CLASS_ID, ImplNames::FFMPEG, {"offset=2"}},
            {"negate", IEffectNegateVideo::CLASS_ID, ImplNames::FFMPEG, {"channels=7"}},
            {"edgedetect", IEffectEdgeDetect::CLASS_ID, ImplNames::FFMPEG, {"low=0.1", "high=0.4"}},
            {"border",
             IEffectBorder::CLASS_ID,
             ImplNames::FFMPEG,
             {"mode=4", "leftPart=0.06", "rightPart=0.06", "topPart=0.06", "bottomPart=0.06",
              "color=#ffcc00ff"}},
            // Audio: the gallery has no use for it.
            {"resample",
             IResample::CLASS_ID,
             ImplNames::FFMPEG,
             {},
             false,
             {{"rate", Tramid::Conf::IFormatCodecAudio::TAG_SAMPLE_RATE},
              {"layout", Tramid::Conf::IFormatCodecAudio::TAG_LAYOUT},
              {"format", Tramid::Conf::IFormatCodecAudio::TAG_SAMPLE_FORMAT}},
             {"rate", "layout"}},
            {"deinterlace",
             IDeinterlace::CLASS_ID,
             IDeinterlace::DEINTERLACE_IMPL_STANDART_FFMPEG,
             {},
             false,
             {},
             {},
             false,
             true},
            {"deinterlace2x",
             IDeinterlace::CLASS_ID,
             IDeinterlace::DEINTERLACE_IMPL_DOUBLE_FPS_FFMPEG,
             {},
             false,
             {},
             {},
             true,
             true},
        };
        // Not deshake and the stabilizer (motion from frame to frame), noise,
        // posterize and vignette (random or dither sequences running on from
        // frame to frame), the deinterlacers (fields of two frames).
        for (char const* name : {"flip", "transpose", "colorspace", "rotate", "resize",
                                 "resizecomplex", "colorbalance", "smartblur", "balancechroma",
                                 "channelmixer", "emboss", "negate", "edgedetect", "border"}) {
            // The flag is opt-in: a new effect keeps false, and so is not run as copies on several
            // frames at once, until its short name joins the list. The names must match exactly,
            // as one that fits no entry is passed over silently.
            for (auto& e : entries)
                if (e.shortName == name)
                    e.independentFrames = true;
        }
        return entries;
    }();
    return catalog;
}

// A class identifier shared by several entries gives the first of them, so the deinterlacers'
// identifier finds "deinterlace". To reach "deinterlace2x" a caller needs its short name or the
// overload that also takes the implementation.
CatalogEntry const* FindCatalogEntry(std::string const& name) {
    for (auto const& e : EffectCatalog())
        if (e.shortName == name || e.classId == name)
            return &e;
    return nullptr;
}

// Both parts must match, which is what separates entries of one class. An implementation the table
// does not list gives nullptr even when its class is known.
CatalogEntry const* FindCatalogEntry(std::string const& classId, std::string const& implName) {
    for (auto const& e : EffectCatalog())
        if (e.classId == classId && e.implName == implName)
            return &e;
    return nullptr;
}

// Aliases are read from the first entry of the class only, so a class with several entries must
// carry them there. For resample, "rate" becomes the sample rate tag, while a full key or an
// unknown one comes back unchanged and is left for the caller to judge.
std::string SettingsKey(std::string const& classId, std::string const& key) {
    if (auto const* entry = FindCatalogEntry(classId))
        for (auto const& [alias, full] : entry->keyAliases)
            if (alias == key)
                return full;
    return key;
}

}  // namespace effectsff
