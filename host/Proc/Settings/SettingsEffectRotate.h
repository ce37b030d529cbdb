#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

class SettingsEffectRotate : public SettingsBase<SettingsEffectRotate> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectRotate> const& Table();

    struct SizeMode {
        enum Value : int32_t { KEEP = 0, SIZE = 1, CROP = 2, PAD = 3 };
    };

    double angle = 0;  // degrees, clockwise
    SizeMode::Value sizeMode = SizeMode::KEEP;
    // Used in SIZE mode; CROP and PAD write the size they computed here.
    int32_t outWidth = 0;
    int32_t outHeight = 0;
    bool bilinear = false;
    Color fillColor;  // opaque black

    bool IsEmpty() const override { return false; }
};

}  // namespace Tramid::Proc
