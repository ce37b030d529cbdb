/*
 * Lists the rotation's angle, output size and fill settings under their keys. The size mode
 * decides what outWidth and outHeight mean: input in mode 1, and the place for the computed size
 * in modes 2 and 3. IsEmpty is false even at angle 0.
 */
#include "Proc/Interfaces/IEffectRotate.h"

namespace Tramid::Proc {

std::string const IEffectRotate::CLASS_ID = "EffectRotate";
std::string const SettingsEffectRotate::CLASS_ID = "EffectRotate";

SettingsTable<SettingsEffectRotate> const& SettingsEffectRotate::Table() {
    using S = SettingsEffectRotate;
    // The angle has no range, so 450 or -90 can be given as well. For a 640x480 picture turned by
    // 90 degrees, keep stays at 640x480 while pad gives 480x640.
    static auto const table =
        SettingsTable<S>(CLASS_ID)
            .Add("angle", &S::angle,
                 "clockwise angle in degrees; multiples of 90 are exact quarter turns")
            .Add("sizeMode", &S::sizeMode,
                 "output size: 0 keep the input size, 1 outWidth x outHeight, 2 crop to the "
                 "largest picture of the input's aspect inside the rotated frame, 3 pad to "
                 "the whole rotated frame",
                 Range(0, 3),
                 {{S::SizeMode::KEEP, "keep"},
                  {S::SizeMode::SIZE, "size"},
                  {S::SizeMode::CROP, "crop"},
                  {S::SizeMode::PAD, "pad"}})
            .Add("outWidth", &S::outWidth, "output width in size mode 1")
            .Add("outHeight", &S::outHeight, "output height in size mode 1")
            .Add("bilinear", &S::bilinear,
                 "ask for bilinear interpolation; false leaves the filter's default, which is "
                 "bilinear too")
            .Add("fillColor", &S::fillColor,
                 "colour of the uncovered corners; alpha below ff makes them translucent");
    return table;
}

namespace {
SettingsRegistrar<SettingsEffectRotate> const g_rotate;
}  // namespace

}  // namespace Tramid::Proc
