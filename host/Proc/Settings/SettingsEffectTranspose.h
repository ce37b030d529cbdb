#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

class SettingsEffectTranspose : public SettingsBase<SettingsEffectTranspose> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectTranspose> const& Table();

    // Clockwise quarter turns; effects refuse values the table does not allow.
    int32_t quarterTurns = 0;

    // One quarter turn clockwise / counter-clockwise; the result is kept in
    // 0 to 3 whatever the value was before.
    void AddAngle90();
    void SubAngle90();

    bool IsEmpty() const override { return quarterTurns == 0; }
};

// The host's named converter; Settings2Property is the table's.
inline constexpr auto& Property2SettingsTranspose = Property2Settings<SettingsEffectTranspose>;

}  // namespace Tramid::Proc
