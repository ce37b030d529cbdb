/*
 * Holds the emboss offsets, of which either one being non-zero makes the settings count as active.
 */
#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

class SettingsEffectEmboss : public SettingsBase<SettingsEffectEmboss> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectEmboss> const& Table();

    int32_t offset = 0;
    int32_t offset2 = 0;
    bool keepColor = false;

    // Each is tested by itself, so 3 and -3 do not cancel out.
    bool IsEmpty() const override { return offset == 0 && offset2 == 0; }
};

}  // namespace Tramid::Proc
