// Tables of the colour adjustment effects' settings.
#include "Proc/Interfaces/IEffectBalanceChroma.h"
#include "Proc/Interfaces/IEffectColorBalance.h"
#include "Proc/Interfaces/IEffectColorChannelMixer.h"

namespace Tramid::Proc {

// An interface and its settings class carry the same text, so a change to one needs the same
// change to the other. These strings have to stay above the registrars at the end: statics in one
// file are initialised from top to bottom, and a registrar placed higher would run before the ids
// exist.
std::string const IEffectBalanceChroma::CLASS_ID = "EffectBalanceChroma";
std::string const SettingsEffectBalanceChroma::CLASS_ID = "EffectBalanceChroma";
std::string const IEffectColorBalance::CLASS_ID = "EffectColorBalance";
std::string const SettingsEffectColorBalance::CLASS_ID = "EffectColorBalance";
std::string const IEffectColorChannelMixer::CLASS_ID = "EffectColorChannelMixer";
std::string const SettingsEffectColorChannelMixer::CLASS_ID = "EffectColorChannelMixer";

// The first call builds the table and later calls return the same object. That first call has to
// come after CLASS_ID is initialised, which matters to start-up code in other files.
SettingsTable<SettingsEffectBalanceChroma> const& SettingsEffectBalanceChroma::Table() {
    using S = SettingsEffectBalanceChroma;
    Range const percent(-100, 100);
    // Plain auto makes the static own its table by value. With auto const& it could be left
    // referring to the temporary that starts the chain of Add calls.
    static auto const table =
        SettingsTable<S>(CLASS_ID)
            .Add("shadowsRed", &S::shadowsRed, "red shift of the shadows, percent", percent)
            .Add("shadowsGreen", &S::shadowsGreen, "green shift of the shadows, percent", percent)
            .Add("shadowsBlue", &S::shadowsBlue, "blue shift of the shadows, percent", percent)
            .Add("midtonesRed", &S::midtonesRed, "red shift of the midtones, percent", percent)
            .Add("midtonesGreen", &S::midtonesGreen, "green shift of the midtones, percent",
                 percent)
            .Add("midtonesBlue", &S::midtonesBlue, "blue shift of the midtones, percent", percent)
            .Add("highlightsRed", &S::highlightsRed, "red shift of the highlights, percent",
                 percent)
            .Add("highlightsGreen", &S::highlightsGreen, "green shift of the highlights, percent",
                 percent)
            .Add("highlightsBlue", &S::highlightsBlue, "blue shift of the highlights, percent",
                 percent);
    return table;
}

// Scales differ between settings: the upper limit is 255 for brightness, 127 for contrast and 180
// for hue, so a value cannot be carried from one to another.
SettingsTable<SettingsEffectColorBalance> const& SettingsEffectColorBalance::Table() {
    using S = SettingsEffectColorBalance;
    // Shared by the overall gamma and the three channel gammas to keep their scales equal;
    // gammaWeight is a percentage and has its own range.
    Range const gamma(-100, 100);
    static auto const table =
        SettingsTable<S>(CLASS_ID)
            .Add("brightness", &S::brightness, "brightness shift; 0 = unchanged", Range(-255, 255))
            .Add("contrast", &S::contrast, "contrast; -127 flat, 0 unchanged, 127 doubled",
                 Range(-127, 127))
            .Add("saturation", &S::saturation, "saturation; -100 grey, 0 unchanged, 100 tripled",
                 Range(-100, 100))
            .Add("hue", &S::hue, "hue rotation in degrees", Range(-180, 180))
            .Add("gamma", &S::gamma, "gamma; -100 = 0.1, 0 unchanged, 100 = 10", gamma)
            .Add("gammaRed", &S::gammaRed, "red gamma, as gamma", gamma)
            .Add("gammaGreen", &S::gammaGreen, "green gamma, as gamma", gamma)
            .Add("gammaBlue", &S::gammaBlue, "blue gamma, as gamma", gamma)
            .Add("gammaWeight", &S::gammaWeight,
                 "how much gamma acts on bright parts, percent; 0 = the filter's default (all)",
                 Range(0, 100));
    return table;
}

// Sixteen weights, four outputs by four inputs. The descriptions put the output first: rg is "red
// from green", gr is "green from red". Swapping two quoted names would still compile and cross the
// channels.
SettingsTable<SettingsEffectColorChannelMixer> const& SettingsEffectColorChannelMixer::Table() {
    using S = SettingsEffectColorChannelMixer;
    // These limits are not in percent as in the balance table: 50 would be far out of range here.
    Range const weight(-2, 2);
    static auto const table = SettingsTable<S>(CLASS_ID)
                                  .Add("rr", &S::rr, "red from red", weight)
                                  .Add("rg", &S::rg, "red from green", weight)
                                  .Add("rb", &S::rb, "red from blue", weight)
                                  .Add("ra", &S::ra, "red from alpha", weight)
                                  .Add("gr", &S::gr, "green from red", weight)
                                  .Add("gg", &S::gg, "green from green", weight)
                                  .Add("gb", &S::gb, "green from blue", weight)
                                  .Add("ga", &S::ga, "green from alpha", weight)
                                  .Add("br", &S::br, "blue from red", weight)
                                  .Add("bg", &S::bg, "blue from green", weight)
                                  .Add("bb", &S::bb, "blue from blue", weight)
                                  .Add("ba", &S::ba, "blue from alpha", weight)
                                  .Add("ar", &S::ar, "alpha from red", weight)
                                  .Add("ag", &S::ag, "alpha from green", weight)
                                  .Add("ab", &S::ab, "alpha from blue", weight)
                                  .Add("aa", &S::aa, "alpha from alpha", weight);
    return table;
}

namespace {
// Nothing here refers to these objects by name; constructing them at start-up is their whole use.
// A settings class added to this file needs a registrar of its own.
SettingsRegistrar<SettingsEffectBalanceChroma> const g_balanceChroma;
SettingsRegistrar<SettingsEffectColorBalance> const g_colorBalance;
SettingsRegistrar<SettingsEffectColorChannelMixer> const g_channelMixer;
}  // namespace

}  // namespace Tramid::Proc
