/*
 * Holds the channels to invert as a bit mask.
 */
#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

class SettingsEffectNegateVideo : public SettingsBase<SettingsEffectNegateVideo> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectNegateVideo> const& Table();

    int32_t channels = 0;  // bit 0 red, 1 green, 2 blue, 3 alpha

    // Bits above the lowest four name no channel, so 16 counts as empty while 17 still means red.
    bool IsEmpty() const override { return (channels & 0xF) == 0; }
};

}  // namespace Tramid::Proc
