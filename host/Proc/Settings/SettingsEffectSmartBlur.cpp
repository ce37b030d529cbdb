/*
 * Lists the smart blur's sliders for luma and chroma, taking the limits from the constants in
 * IEffectSmartBlur. A strength has meaning only relative to its base: with a base of 50, a
 * strength of 30 lies 20 below it and sharpens. IsEmpty compares just these two pairs, so radius
 * and threshold changes alone leave the settings empty.
 */
#include "Proc/Interfaces/IEffectSmartBlur.h"

namespace Tramid::Proc {

std::string const IEffectSmartBlur::CLASS_ID = "EffectSmartBlur";
std::string const SettingsEffectSmartBlur::CLASS_ID = "EffectSmartBlur";

SettingsTable<SettingsEffectSmartBlur> const& SettingsEffectSmartBlur::Table() {
    using S = SettingsEffectSmartBlur;
    using I = IEffectSmartBlur;
    // Position 18, the default, comes to 0.1 + 18 * 4.9 / 100, about 0.98 pixels, when the scale
    // is read as linear.
    Range const radius(I::COND_RADIUS_MIN, I::COND_RADIUS_MAX);
    // Strengths and bases share this range, so each base can be set to any value its strength can
    // take.
    Range const strength(I::COND_STRENGTH_MIN, I::COND_STRENGTH_MAX);
    // The sign selects the kind of area and the distance from 0 the limit; read linearly, 50 means
    // 15.
    Range const threshold(I::COND_THRESHOLD_MIN, I::COND_THRESHOLD_MAX);
    static auto const table =
        SettingsTable<S>(CLASS_ID)
            .Add("lumaRadius", &S::lumaRadius, "luma blur radius; 0 to 100 = 0.1 to 5 pixels",
                 radius)
            .Add("chromaRadius", &S::chromaRadius, "chroma blur radius; 0 to 100 = 0.1 to 5 pixels",
                 radius)
            .Add("lumaStrength", &S::lumaStrength,
                 "luma strength; above the base blurs, below sharpens (-100 to 100 from the base)",
                 strength)
            .Add("chromaStrength", &S::chromaStrength,
                 "chroma strength; above the base blurs, below sharpens (-100 to 100 from the "
                 "base)",
                 strength)
            .Add("lumaStrengthBase", &S::lumaStrengthBase, "luma strength meaning \"no change\"",
                 strength)
            .Add("chromaStrengthBase", &S::chromaStrengthBase,
                 "chroma strength meaning \"no change\"", strength)
            .Add("lumaThreshold", &S::lumaThreshold,
                 "luma threshold; -100 to 100 = -30 to 30 (above 0 filters flat areas, below 0 "
                 "edges)",
                 threshold)
            .Add("chromaThreshold", &S::chromaThreshold,
                 "chroma threshold; -100 to 100 = -30 to 30 (above 0 filters flat areas, below 0 "
                 "edges)",
                 threshold);
    return table;
}

namespace {
SettingsRegistrar<SettingsEffectSmartBlur> const g_smartBlur;
}  // namespace

}  // namespace Tramid::Proc
