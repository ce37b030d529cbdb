/*
 * Gives the sixteen weights of the mixing matrix their keys and one common range. In each key the
 * first letter is the output channel and the second the input channel it draws from. The defaults
 * form the identity matrix, which IsEmpty recognises by exact comparison, so a weight of 0.999 on
 * the diagonal already counts as a change.
 */
#include "Proc/Interfaces/IEffectColorChannelMixer.h"

namespace Tramid::Proc {

std::string const IEffectColorChannelMixer::CLASS_ID = "EffectColorChannelMixer";
std::string const SettingsEffectColorChannelMixer::CLASS_ID = "EffectColorChannelMixer";

SettingsTable<SettingsEffectColorChannelMixer> const& SettingsEffectColorChannelMixer::Table() {
    using S = SettingsEffectColorChannelMixer;
    // Negative weights subtract a channel. With rr = 1 and rg = 0.5, an input of red 100 and green
    // 40 gives red 100 + 20 = 120.
    Range const weight(-2, 2);
    // All members have the same type, so swapping rg and gr would still compile but transpose the
    // matrix.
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
SettingsRegistrar<SettingsEffectColorChannelMixer> const g_channelMixer;
}  // namespace

}  // namespace Tramid::Proc
