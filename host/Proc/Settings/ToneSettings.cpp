// Tables of the tone and stylising effects' settings.
#include "Proc/Interfaces/IEffectEdgeDetect.h"
#include "Proc/Interfaces/IEffectEmboss.h"
#include "Proc/Interfaces/IEffectNegateVideo.h"
#include "Proc/Interfaces/IEffectNoiseVideo.h"
#include "Proc/Interfaces/IEffectPosterize.h"

namespace Tramid::Proc {

// Class ids: interface and settings class share one id, which is also the
// name of their settings trees.
std::string const IEffectNegateVideo::CLASS_ID = "EffectNegateVideo";
// The registrars at the end of the file copy these ids while they are constructed. Initialisation
// follows the order of definition within a source file, so the ids must stay above them.
std::string const SettingsEffectNegateVideo::CLASS_ID = "EffectNegateVideo";
std::string const IEffectPosterize::CLASS_ID = "EffectPosterize";
std::string const SettingsEffectPosterize::CLASS_ID = "EffectPosterize";
std::string const IEffectEdgeDetect::CLASS_ID = "EffectEdgeDetect";
std::string const SettingsEffectEdgeDetect::CLASS_ID = "EffectEdgeDetect";
std::string const IEffectEmboss::CLASS_ID = "EffectEmboss";
std::string const SettingsEffectEmboss::CLASS_ID = "EffectEmboss";
std::string const IEffectNoiseVideo::CLASS_ID = "EffectNoiseVideo";
std::string const SettingsEffectNoiseVideo::CLASS_ID = "EffectNoiseVideo";

// Add default-constructs the settings to record each default as text, so their constructor must
// not call Table(): it would re-enter the static's initialisation.
SettingsTable<SettingsEffectNegateVideo> const& SettingsEffectNegateVideo::Table() {
    using S = SettingsEffectNegateVideo;
    // Add returns a reference to the temporary table; plain auto copies it before the temporary
    // dies, where auto const& would dangle. The value is a bit sum, so 5 inverts red and blue.
    static auto const table = SettingsTable<S>(CLASS_ID).Add(
        "channels", &S::channels, "channels to invert: 1 red, 2 green, 4 blue, 8 alpha (sum)",
        Range(0, 15));
    return table;
}

SettingsTable<SettingsEffectPosterize> const& SettingsEffectPosterize::Table() {
    using S = SettingsEffectPosterize;
    // Hard only marks the range for hosts that check values; reading a tree does not compare
    // against it.
    static auto const table = SettingsTable<S>(CLASS_ID).Add(
        "colors", &S::colors, "number of colours of the result; 0 = off", Range::Hard(0, 256));
    return table;
}

SettingsTable<SettingsEffectEdgeDetect> const& SettingsEffectEdgeDetect::Table() {
    using S = SettingsEffectEdgeDetect;
    // The name pairs go into the parameter listing and Parse, not into the read and write
    // functions: "wires" is turned into its number before it reaches a tree.
    static auto const table =
        SettingsTable<S>(CLASS_ID)
            .Add("mode", &S::mode, "1 wires, 2 colour mix", Range(1, 2),
                 {{S::Mode::WIRES, "wires"}, {S::Mode::COLORMIX, "colormix"}})
            .Add("low", &S::low, "low threshold of the edge detector", Range(0, 1))
            .Add("high", &S::high, "high threshold of the edge detector", Range(0, 1));
    return table;
}

SettingsTable<SettingsEffectEmboss> const& SettingsEffectEmboss::Table() {
    using S = SettingsEffectEmboss;
    // The order of the Add calls is the order of the listing and of the tree's children. Each
    // entry also counts for equality, so settings that differ only in offset2 are unequal.
    static auto const table =
        SettingsTable<S>(CLASS_ID)
            .Add("offset", &S::offset, "distance in pixels to the compared neighbour",
                 Range(-16, 16))
            .Add("offset2", &S::offset2, "second offset (only makes the effect active)",
                 Range(-16, 16))
            .Add("keepColor", &S::keepColor, "keep the colours instead of turning grey");
    return table;
}

SettingsTable<SettingsEffectNoiseVideo> const& SettingsEffectNoiseVideo::Table() {
    using S = SettingsEffectNoiseVideo;
    // The seed is given no range, so its Range::set stays false and hosts see no limits for it.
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
// These objects exist for their constructors, which enter the classes in the catalogue; without
// one, FindSettingsClass returns null for that id. The tables are not built yet, only when a
// stored function first needs them.
SettingsRegistrar<SettingsEffectNegateVideo> const g_negate;
SettingsRegistrar<SettingsEffectPosterize> const g_posterize;
SettingsRegistrar<SettingsEffectEdgeDetect> const g_edgeDetect;
SettingsRegistrar<SettingsEffectEmboss> const g_emboss;
SettingsRegistrar<SettingsEffectNoiseVideo> const g_noise;
}  // namespace

}  // namespace Tramid::Proc
