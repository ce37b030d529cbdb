/*
 * Writes noise settings out as the option text of FFmpeg's noise filter. Strength is always given,
 * while seed and method are added only when they have something to say. DescriptionStream keeps
 * digit grouping out of the numbers.
 */
#include "Proc/Effects/EffectsFF/NoiseVideoFF.h"

#include <map>

#include <boost/assign/list_of.hpp>

#include "Proc/Effects/EffectsFF/PunctFacet.h"

namespace Tramid::Proc {

namespace {
std::string const MAIN_EFFECT_TAG = "noise";
std::map<SettingsEffectNoiseVideo::Method::Value, std::string> const g_methodMap =
    boost::assign::map_list_of(SettingsEffectNoiseVideo::Method::UNIFORM, "u");
}  // namespace

NoiseVideoFF::NoiseVideoFF() : TypedSettingsEffectVideoFF<IEffectNoiseVideo>("") {
    typedSettings = SettingsEffectNoiseVideo(0, SettingsEffectNoiseVideo::Method::Value(0));
}

boost::intrusive_ptr<IEffectNoiseVideo> NoiseVideoFF::Create(
    boost::intrusive_ptr<IEffectFactory const> const&) {
    return new NoiseVideoFF();
}

void NoiseVideoFF::SetSettingsImpl() {
    DescriptionStream description;
    description << MAIN_EFFECT_TAG << "=alls=" << typedSettings.strength;
    if (typedSettings.seed > 0)
        description << ":all_seed=" << typedSettings.seed;
    // A method without a map entry adds no flags. Strength 20, seed 5 and UNIFORM give
    // "noise=alls=20:all_seed=5:allf=u"; seed 0 drops the all_seed part.
    auto const method = g_methodMap.find(typedSettings.method);
    if (method != g_methodMap.end())
        description << ":allf=" << method->second;
    filterDescription = description.str();
}

}  // namespace Tramid::Proc
