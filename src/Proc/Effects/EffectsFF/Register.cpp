// The plug-in's one entry point: registers every effect creator with the
// host's factory, in a fixed order that hosts may rely on.
#include "Proc/Effects/EffectsFF/BalanceChromaFF.h"
#include "Proc/Effects/EffectsFF/BorderFF.h"
#include "Proc/Effects/EffectsFF/ColorBalanceFF.h"
#include "Proc/Effects/EffectsFF/ColorChannelMixerFF.h"
#include "Proc/Effects/EffectsFF/ColorSpaceConverterFF.h"
#include "Proc/Effects/EffectsFF/DeinterlaceFF.h"
#include "Proc/Effects/EffectsFF/DeinterlaceFFDoubleFPS.h"
#include "Proc/Effects/EffectsFF/EdgeDetectFF.h"
#include "Proc/Effects/EffectsFF/EffectFFWrapper.h"
#include "Proc/Effects/EffectsFF/EmbossFF.h"
#include "Proc/Effects/EffectsFF/Export.h"
#include "Proc/Effects/EffectsFF/NegateVideoFF.h"
#include "Proc/Effects/EffectsFF/NoiseVideoFF.h"
#include "Proc/Effects/EffectsFF/PosterizeFF.h"
#include "Proc/Effects/EffectsFF/ResampleFF.h"
#include "Proc/Effects/EffectsFF/ResizeFF.h"
#include "Proc/Effects/EffectsFF/RotateFF.h"
#include "Proc/Effects/EffectsFF/SmartBlurFF.h"
#include "Proc/Effects/EffectsFF/VignetteFF.h"

using namespace Tramid::Proc;

namespace {

// Each callable lives on the stack for the one call: a factory that keeps it
// copies it. The trailing 0 is the factory's flags argument.
void Video(IEffectFactory* factory, std::string const& classId, std::string const& implName,
           IEffectFactory::VideoCreator const& creator) {
    factory->RegisterCreator(classId, implName, creator, 0);
}

// Takes the factory's audio creator type, which is distinct from the video one; ResampleFF is
// registered through it.
void Audio(IEffectFactory* factory, std::string const& classId, std::string const& implName,
           IEffectFactory::AudioCreator const& creator) {
    factory->RegisterCreator(classId, implName, creator, 0);
}

}  // namespace

// C linkage keeps the symbol name unmangled, so a host can look it up as plain "Registrator". The
// factory must not be null, since the first registration already dereferences it. Nothing is
// rolled back here: if one registration throws, those before it stay made and those after it are
// not reached.
extern "C" EFFECTSFF_EXPORT void Registrator(IEffectFactory* factory) {
    using Creator = IEffectFactory::VideoCreator;
    // The four effects declared in EffectFFWrapper.h have no interface of their own, so the class
    // id comes from their settings type and the creator is a free function.
    Video(factory, SettingsEffectFlip::CLASS_ID, ImplNames::FFMPEG, Creator(&CreateEffectFlip));
    Video(factory, SettingsEffectTranspose::CLASS_ID, ImplNames::FFMPEG,
          Creator(&CreateEffectTranspose));
    Video(factory, SettingsEffectDeshake::CLASS_ID, ImplNames::FFMPEG,
          Creator(&CreateEffectDeshake));
    Video(factory, SettingsEffectStabilizer::CLASS_ID, ImplNames::FFMPEG,
          Creator(&CreateEffectStabilizer));
    Video(factory, SettingsColorspaceConverter::CLASS_ID, ImplNames::FFMPEG,
          Creator(&CreateColorspaceConverter));
    // From here on the class ids come from effect interfaces and the creators are static members.
    // Some return a pointer to their own interface, as PosterizeFF::Create does with
    // IEffectPosterize; the conversion to Creator brings them to the one type Video accepts.
    Video(factory, IEffectRotate::CLASS_ID, ImplNames::FFMPEG, Creator(&RotateFF::Create));
    Video(factory, IResize::CLASS_ID, ImplNames::FFMPEG, Creator(&ResizeFF::Create));
    // The local alias names the video creator type, so the audio one is spelled out.
    // ResampleFF::SetSettings compares the settings tree's name with this same class id and throws
    // on a mismatch, so the two must stay equal.
    Audio(factory, IResample::CLASS_ID, ImplNames::FFMPEG,
          IEffectFactory::AudioCreator(&ResampleFF::Create));
    // A second entry for ResizeFF: the extended class id leads to CreateComplex, the plain one
    // above to Create.
    Video(factory, IResizeComplex::EXTENDED_CLASS_ID, ImplNames::FFMPEG,
          Creator(&ResizeFF::CreateComplex));
    Video(factory, IEffectColorBalance::CLASS_ID, ImplNames::FFMPEG,
          Creator(&ColorBalanceFF::Create));
    Video(factory, IEffectSmartBlur::CLASS_ID, ImplNames::FFMPEG, Creator(&SmartBlurFF::Create));
    Video(factory, IEffectBalanceChroma::CLASS_ID, ImplNames::FFMPEG,
          Creator(&BalanceChromaFF::Create));
    Video(factory, IEffectColorChannelMixer::CLASS_ID, ImplNames::FFMPEG,
          Creator(&ColorChannelMixer::Create));
    Video(factory, IEffectPosterize::CLASS_ID, ImplNames::FFMPEG, Creator(&PosterizeFF::Create));
    Video(factory, IEffectVignette::CLASS_ID, ImplNames::FFMPEG, Creator(&VignetteFF::Create));
    Video(factory, IEffectNoiseVideo::CLASS_ID, ImplNames::FFMPEG, Creator(&NoiseVideoFF::Create));
    Video(factory, IEffectEmboss::CLASS_ID, ImplNames::FFMPEG, Creator(&EmbossFF::Create));
    Video(factory, IEffectNegateVideo::CLASS_ID, ImplNames::FFMPEG,
          Creator(&NegateVideoFF::Create));
    Video(factory, IEffectEdgeDetect::CLASS_ID, ImplNames::FFMPEG, Creator(&EdgeDetectFF::Create));
    Video(factory, IEffectBorder::CLASS_ID, ImplNames::FFMPEG, Creator(&BorderFF::Create));
    // Both deinterlacers share one class id, so only the implementation name tells them apart;
    // that is why they do not use ImplNames::FFMPEG like the rest.
    Video(factory, IDeinterlace::CLASS_ID, IDeinterlace::DEINTERLACE_IMPL_STANDART_FFMPEG,
          Creator(&DeinterlaceFF::Create));
    Video(factory, IDeinterlace::CLASS_ID, IDeinterlace::DEINTERLACE_IMPL_DOUBLE_FPS_FFMPEG,
          Creator(&DeinterlaceFFDoubleFPS::Create));
}
