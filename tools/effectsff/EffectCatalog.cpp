#include "EffectCatalog.h"

#include "Proc/Interfaces/IEffectEdgeDetect.h"
#include "Proc/Interfaces/IEffectEmboss.h"
#include "Proc/Interfaces/IEffectNegateVideo.h"
#include "Proc/Interfaces/IEffectNoiseVideo.h"
#include "Proc/Interfaces/IEffectPosterize.h"

namespace effectsff {

using namespace Tramid::Proc;

std::vector<CatalogEntry> const& EffectCatalog() {
    // Built on first use: the class identifiers live in the host library.
    static std::vector<CatalogEntry> const catalog = {
        {"posterize", IEffectPosterize::CLASS_ID, ImplNames::FFMPEG, {"colors=8"}},
        {"noise", IEffectNoiseVideo::CLASS_ID, ImplNames::FFMPEG, {"strength=40", "method=2"}},
        {"emboss", IEffectEmboss::CLASS_ID, ImplNames::FFMPEG, {"offset=2"}},
        {"negate", IEffectNegateVideo::CLASS_ID, ImplNames::FFMPEG, {"channels=7"}},
        {"edgedetect", IEffectEdgeDetect::CLASS_ID, ImplNames::FFMPEG, {"low=0.1", "high=0.4"}},
    };
    return catalog;
}

CatalogEntry const* FindCatalogEntry(std::string const& name) {
    for (auto const& e : EffectCatalog())
        if (e.shortName == name || e.classId == name) return &e;
    return nullptr;
}

CatalogEntry const* FindCatalogEntry(std::string const& classId, std::string const& implName) {
    for (auto const& e : EffectCatalog())
        if (e.classId == classId && e.implName == implName) return &e;
    return nullptr;
}

}  // namespace effectsff
