/*
 * Defines the text ids that name the deinterlacer class and its frame-rate and field-rate
 * implementations.
 */
#include "Proc/Interfaces/IDeinterlace.h"

namespace Tramid::Proc {

std::string const IDeinterlace::CLASS_ID = "Deinterlace";
std::string const IDeinterlace::DEINTERLACE_IMPL_STANDART_FFMPEG = "StandartFFMPEG";
std::string const IDeinterlace::DEINTERLACE_IMPL_DOUBLE_FPS_FFMPEG = "DoubleFpsFFMPEG";

}  // namespace Tramid::Proc
