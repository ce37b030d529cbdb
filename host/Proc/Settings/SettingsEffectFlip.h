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

// The host's named converter; Settings2Property is the table's.
inline constexpr auto& Property2SettingsFlip = Property2Settings<SettingsEffectFlip>;

}  // namespace Tramid::Proc
