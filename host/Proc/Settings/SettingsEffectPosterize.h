#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

class SettingsEffectPosterize : public SettingsBase<SettingsEffectPosterize> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectPosterize> const& Table();

    int32_t colors = 0;  // palette size; 0 leaves the picture alone

    bool IsEmpty() const override { return colors == 0; }
};

}  // namespace Tramid::Proc
