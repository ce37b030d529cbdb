// The plug-in's one entry point: registers every effect creator with the
// host's factory, in a fixed order.
#include "Proc/Effects/EffectsFF/EdgeDetectFF.h"
#include "Proc/Effects/EffectsFF/EmbossFF.h"
#include "Proc/Effects/EffectsFF/Export.h"
#include "Proc/Effects/EffectsFF/NegateVideoFF.h"
#include "Proc/Effects/EffectsFF/NoiseVideoFF.h"
#include "Proc/Effects/EffectsFF/PosterizeFF.h"

using namespace Tramid::Proc;

namespace {

// The callable is built on the stack and destroyed after the call: a
// factory that keeps it copies it.
void RegisterVideo(IEffectFactory* factory, std::string const& classId,
                   std::string const& implName, IEffectFactory::VideoCreator const& creator) {
    factory->RegisterCreator(classId, implName, creator, 0);
}

}  // namespace

extern "C" EFFECTSFF_EXPORT void Registrator(IEffectFactory* factory) {
    RegisterVideo(factory, IEffectPosterize::CLASS_ID, ImplNames::FFMPEG,
                  IEffectFactory::VideoCreator(&PosterizeFF::Create));
    RegisterVideo(factory, IEffectNoiseVideo::CLASS_ID, ImplNames::FFMPEG,
                  IEffectFactory::VideoCreator(&NoiseVideoFF::Create));
    RegisterVideo(factory, IEffectEmboss::CLASS_ID, ImplNames::FFMPEG,
                  IEffectFactory::VideoCreator(&EmbossFF::Create));
    RegisterVideo(factory, IEffectNegateVideo::CLASS_ID, ImplNames::FFMPEG,
                  IEffectFactory::VideoCreator(&NegateVideoFF::Create));
    RegisterVideo(factory, IEffectEdgeDetect::CLASS_ID, ImplNames::FFMPEG,
                  IEffectFactory::VideoCreator(&EdgeDetectFF::Create));
}
