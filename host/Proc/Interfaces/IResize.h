#pragma once

#include "Proc/Interfaces/IEffectWithSettings.h"
#include "Proc/Settings/SettingsResizer.h"

namespace Tramid::Proc {

class IResize : public IEffectWithSettings<SettingsResizer> {
public:
    static std::string const CLASS_ID;
    // "FastBilinear", "Bilinear", ... "Spline"; another value as its number.
    static std::string ResizeMethods2String(SettingsResizer::ResizeMethods method);
};

// A resizer that also converts to another pixel format.
class IResizeComplex : public virtual IResize {
public:
    static std::string const EXTENDED_CLASS_ID;
    virtual void SetOutputPixelFormat(PixFmt format) = 0;
};

}  // namespace Tramid::Proc
