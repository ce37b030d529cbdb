/*
 * Lists strength, kind and seed of the noise under their keys, with names for the kinds.
 */
#include "Proc/Interfaces/IEffectNoiseVideo.h"

namespace Tramid::Proc {

std::string const IEffectNoiseVideo::CLASS_ID = "EffectNoiseVideo";
std::string const SettingsEffectNoiseVideo::CLASS_ID = "EffectNoiseVideo";

SettingsTable<SettingsEffectNoiseVideo> const& SettingsEffectNoiseVideo::Table() {
    using S = SettingsEffectNoiseVideo;
    // The range and the name list of the method both repeat the enum's values and have to grow
    // with it. The seed has no range, since zero and negative numbers are valid input that selects
    // the filter's own seed.
    static auto const table =
        SettingsTable<S>(CLASS_ID)
            .Add("strength", &S::strength, "noise strength; 0 = off", Range(0, 100))
            .Add("method", &S::method, "noise kind: 0 default, 1 gaussian, 2 uniform", Range(0, 2),
                 {{S::Method::DEFAULT, "default"},
                  {S::Method::GAUSSIAN, "gaussian"},
                  {S::Method::UNIFORM, "uniform"}})
            .Add("seed", &S::seed, "random seed; 0 or less = the filter's own");
    return table;
}

namespace {
SettingsRegistrar<SettingsEffectNoiseVideo> const g_noise;
}  // namespace

}  // namespace Tramid::Proc
