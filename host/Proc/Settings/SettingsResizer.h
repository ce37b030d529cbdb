#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

// Target size and algorithm of a resizer. A side of 0 follows the picture's
// aspect; both 0 keep the input size.
class SettingsResizer : public SettingsBase<SettingsResizer> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsResizer> const& Table();

    enum ResizeMethods : int32_t {
        FastBilinear = 0,
        Bilinear = 1,
        Bicubic = 2,
        Experimental = 3,
        Point = 4,
        Area = 5,
        Bicublin = 6,
        Gauss = 7,
        Sinc = 8,
        Lanczos = 9,
        Spline = 10,
    };

    uint32_t width = 0;
    uint32_t height = 0;
    ResizeMethods method = Bicubic;
};

// The complex resizer's settings: the same and the output pixel format.
class SettingsResizerComplex : public SettingsResizer {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsResizerComplex> const& Table();

    std::string GetClassId() const override { return CLASS_ID; }
    bool operator==(SettingsResizerComplex const& other) const {
        return Table().Equal(*this, other);
    }
    bool operator!=(SettingsResizerComplex const& other) const { return !(*this == other); }

    PixFmt pixelFormat = PixFmt::NONE;  // none: the input's
};

}  // namespace Tramid::Proc
