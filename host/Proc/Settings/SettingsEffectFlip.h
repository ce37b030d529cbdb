#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

class SettingsEffectFlip : public SettingsBase<SettingsEffectFlip> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectFlip> const& Table();

    bool horizontal = false;  // mirror left to right
    bool vertical = false;    // mirror top to bottom

    bool IsEmpty() const override { return !horizontal && !vertical; }
};

SettingsEffectFlip Property2SettingsFlip(Core::Property const& tree);
Core::Property Settings2Property(SettingsEffectFlip const& settings);

}  // namespace Tramid::Proc
