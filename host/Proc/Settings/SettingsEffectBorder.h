#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

// A coloured frame around the picture, in pixels or as fractions of a
// reference length.
class SettingsEffectBorder : public SettingsBase<SettingsEffectBorder> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectBorder> const& Table();

    struct Mode {
        enum Value : int32_t {
            PIXELS = 0,    // left, right, top, bottom
            OWN_SIDE = 1,  // parts of the width (left, right) and height (top, bottom)
            WIDTH = 2,     // all parts of the width
            HEIGHT = 3,    // all parts of the height
            SHORTER = 4,   // all parts of the shorter side
            LONGER = 5,    // all parts of the longer side
        };
    };

    Mode::Value mode = Mode::PIXELS;
    uint32_t left = 0, right = 0, top = 0, bottom = 0;
    double leftPart = 0, rightPart = 0, topPart = 0, bottomPart = 0;
    Color color;

    // An unknown mode is not empty: the effect must report it, not hide it.
    bool IsEmpty() const override {
        if (mode == Mode::PIXELS)
            return left == 0 && right == 0 && top == 0 && bottom == 0;
        if (mode >= Mode::OWN_SIDE && mode <= Mode::LONGER)
            return leftPart == 0 && rightPart == 0 && topPart == 0 && bottomPart == 0;
        return false;
    }
};

}  // namespace Tramid::Proc
