#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

class SettingsEffectDeshake : public SettingsBase<SettingsEffectDeshake> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectDeshake> const& Table();

    int32_t blockSize = 8;  // motion-search block size, 4 to 128
    bool enabled = false;

    bool IsEmpty() const override { return !enabled; }
};

SettingsEffectDeshake Property2SettingsDeshake(Core::Property const& tree);
Core::Property Settings2Property(SettingsEffectDeshake const& settings);

}  // namespace Tramid::Proc
