#include "Proc/Interfaces/IResample.h"

namespace Tramid::Proc {

std::string const IResample::CLASS_ID = "Resample";

}  // namespace Tramid::Proc
