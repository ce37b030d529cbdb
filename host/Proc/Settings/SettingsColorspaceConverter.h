#pragma once

#include <vector>

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

// What a pixel-format converter may emit: the acceptable formats in order of
// preference, whether the format search may count on an alpha channel, and a
// pad colour kept with the settings.
class SettingsColorspaceConverter : public SettingsBase<SettingsColorspaceConverter> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsColorspaceConverter> const& Table();

    SettingsColorspaceConverter() = default;
    SettingsColorspaceConverter(std::vector<PixFmt> formats, bool hasAlpha)
        : formats(std::move(formats)), hasAlpha(hasAlpha) {}

    void SetPadColor(uint8_t red, uint8_t green, uint8_t blue) {
        padColor = Color{red, green, blue, 255};
    }

    std::vector<PixFmt> formats;
    bool hasAlpha = true;
    Color padColor;  // opaque; alpha plays no part

    bool IsEmpty() const override { return formats.empty(); }
};

}  // namespace Tramid::Proc
