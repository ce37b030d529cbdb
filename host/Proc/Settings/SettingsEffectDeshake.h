#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

class SettingsEffectDeshake : public SettingsBase<SettingsEffectDeshake> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectDeshake> const& Table();

    int32_t blockSize = 8;  // motion-search block size in pixels
    bool enabled = false;

    bool IsEmpty() const override { return !enabled; }
};

// The host's named converter; Settings2Property is the table's.
inline constexpr auto& Property2SettingsDeshake = Property2Settings<SettingsEffectDeshake>;

}  // namespace Tramid::Proc
