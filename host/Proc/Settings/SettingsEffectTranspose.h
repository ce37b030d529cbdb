#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

class SettingsEffectTranspose : public SettingsBase<SettingsEffectTranspose> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectTranspose> const& Table();

    // Clockwise quarter turns; effects support only 0 to 3.
    int32_t quarterTurns = 0;

    // One quarter turn clockwise / counter-clockwise; the result is kept in
    // 0 to 3 whatever the value was before.
    void AddAngle90();
    void SubAngle90();

    bool IsEmpty() const override { return quarterTurns == 0; }
};

SettingsEffectTranspose Property2SettingsTranspose(Core::Property const& tree);
Core::Property Settings2Property(SettingsEffectTranspose const& settings);

}  // namespace Tramid::Proc
