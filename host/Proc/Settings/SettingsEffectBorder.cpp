/*
 * Describes the frame's settings as a table in which each entry ties a key to a member, a help
 * text and, for all but the colour, a range. Table() builds it on the first call and hands out the
 * same object afterwards. The mode decides which group of members counts: IsEmpty tests the pixel
 * members in mode 0 and the Part members in modes 1 to 5. A new mode therefore has to be added to
 * the enum, the range, the name list and that test together.
 */
#include "Proc/Interfaces/IEffectBorder.h"

namespace Tramid::Proc {

std::string const IEffectBorder::CLASS_ID = "EffectBorder";
std::string const SettingsEffectBorder::CLASS_ID = "EffectBorder";

SettingsTable<SettingsEffectBorder> const& SettingsEffectBorder::Table() {
    using S = SettingsEffectBorder;
    // A part of 1 is the whole reference length: in WIDTH mode on a picture 640 wide, 0.1 means 64
    // pixels.
    Range const part(0, 1);
    static auto const table =
        SettingsTable<S>(CLASS_ID)
            .Add("mode", &S::mode,
                 "0 pixels; parts of: 1 own side, 2 width, 3 height, 4 shorter, 5 longer side",
                 Range(0, 5),
                 {{S::Mode::PIXELS, "pixels"},
                  {S::Mode::OWN_SIDE, "side"},
                  {S::Mode::WIDTH, "width"},
                  {S::Mode::HEIGHT, "height"},
                  {S::Mode::SHORTER, "shorter"},
                  {S::Mode::LONGER, "longer"}})
            .Add("left", &S::left, "left border in pixels (mode 0)", Range(0, 4096))
            .Add("right", &S::right, "right border in pixels (mode 0)", Range(0, 4096))
            .Add("top", &S::top, "top border in pixels (mode 0)", Range(0, 4096))
            .Add("bottom", &S::bottom, "bottom border in pixels (mode 0)", Range(0, 4096))
            .Add("leftPart", &S::leftPart, "left border as a part of the reference (modes 1-5)",
                 part)
            .Add("rightPart", &S::rightPart, "right border as a part of the reference (modes 1-5)",
                 part)
            .Add("topPart", &S::topPart, "top border as a part of the reference (modes 1-5)", part)
            .Add("bottomPart", &S::bottomPart,
                 "bottom border as a part of the reference (modes 1-5)", part)
            .Add("color", &S::color, "border colour \"#rrggbbaa\"");
    return table;
}

namespace {
SettingsRegistrar<SettingsEffectBorder> const g_border;
}  // namespace

}  // namespace Tramid::Proc
