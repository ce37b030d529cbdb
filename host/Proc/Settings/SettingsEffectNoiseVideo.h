/*
 * Holds the noise settings, which are empty as long as the strength is 0, whatever method and seed
 * say.
 */
#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

class SettingsEffectNoiseVideo : public SettingsBase<SettingsEffectNoiseVideo> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectNoiseVideo> const& Table();

    struct Method {
        enum Value : int32_t { DEFAULT = 0, GAUSSIAN = 1, UNIFORM = 2 };
    };

    // Has to be spelled out, because declaring the constructor below suppresses the implicit
    // default one. That other constructor leaves the seed at 0.
    SettingsEffectNoiseVideo() = default;
    SettingsEffectNoiseVideo(int32_t strength_, Method::Value method_)
        : strength(strength_), method(method_) {}

    int32_t strength = 0;
    Method::Value method = Method::DEFAULT;
    int32_t seed = 0;  // only values above 0 are used

    bool IsEmpty() const override { return strength == 0; }
};

}  // namespace Tramid::Proc
