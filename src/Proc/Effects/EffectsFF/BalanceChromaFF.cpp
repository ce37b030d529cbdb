/*
 * Turns nine colour settings, red, green and blue for shadows, midtones and highlights, into the
 * text of FFmpeg's colorbalance filter. SetSettingsImpl reads the typed settings and leaves the
 * result in filterDescription.
 */
#include "Proc/Effects/EffectsFF/BalanceChromaFF.h"

#include "Proc/Effects/EffectsFF/PunctFacet.h"

namespace Tramid::Proc {

namespace {
std::string const MAIN_EFFECT_TAG = "colorbalance";
}  // namespace

BalanceChromaFF::BalanceChromaFF() : TypedSettingsEffectVideoFF<IEffectBalanceChroma>("") {}

boost::intrusive_ptr<IEffectBalanceChroma> BalanceChromaFF::Create(
    boost::intrusive_ptr<IEffectFactory const> const&) {
    return new BalanceChromaFF();
}

void BalanceChromaFF::SetSettingsImpl() {
    SettingsEffectBalanceChroma const& s = typedSettings;
    std::pair<char const*, int32_t> const options[] = {
        {"rs", s.shadowsRed},    {"gs", s.shadowsGreen},    {"bs", s.shadowsBlue},
        {"rm", s.midtonesRed},   {"gm", s.midtonesGreen},   {"bm", s.midtonesBlue},
        {"rh", s.highlightsRed}, {"gh", s.highlightsGreen}, {"bh", s.highlightsBlue},
    };
    DescriptionStream description;
    description << MAIN_EFFECT_TAG;
    description.precision(2);
    description << "=";
    // Zero options are left out; the others are divided by 100 and followed by a colon. shadowsRed
    // 35 with highlightsBlue -45 gives "colorbalance=rs=0.35:bh=-0.45:".
    for (auto const& [name, value] : options)
        if (value != 0)
            description << name << "=" << value / 100.0 << ":";
    filterDescription = description.str();
}

}  // namespace Tramid::Proc
