#pragma once

#include <string>

#include "Proc/Interfaces/IOneInputEffect.h"

namespace Tramid::Proc {

// Deinterlacers: one class, told apart by the implementation name. Their
// settings trees carry only that name, under Conf::IPreset::KEY_TYPE_ID.
class IDeinterlace : public virtual IOneInputEffectVideo {
public:
    static std::string const CLASS_ID;
    static std::string const DEINTERLACE_IMPL_STANDART_FFMPEG;    // one picture per frame
    static std::string const DEINTERLACE_IMPL_DOUBLE_FPS_FFMPEG;  // one picture per field
};

}  // namespace Tramid::Proc
