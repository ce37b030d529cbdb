/*
 * Describes the pixel-format converter's settings as a table of names, fields and help texts. The
 * table is built on the first call and shared afterwards, and none of its entries is given a
 * range.
 */
#include "Proc/Settings/SettingsColorspaceConverter.h"

namespace Tramid::Proc {

std::string const SettingsColorspaceConverter::CLASS_ID = "ColorspaceConverter";

SettingsTable<SettingsColorspaceConverter> const& SettingsColorspaceConverter::Table() {
    using S = SettingsColorspaceConverter;
    static auto const table =
        SettingsTable<S>(CLASS_ID)
            .Add("formats", &S::formats,
                 "acceptable pixel formats, best first, as FFmpeg names them joined by '|' "
                 "(yuv420p|gray); a frame in one of them passes untouched")
            .Add("hasAlpha", &S::hasAlpha,
                 "let the format search keep an alpha channel; without alpha in the target, "
                 "colours are premultiplied onto black")
            .Add("padColor", &S::padColor, "pad colour kept with the settings; not used");
    return table;
}

namespace {
// Has to follow CLASS_ID, because statics in one file are initialised in order of definition.
SettingsRegistrar<SettingsColorspaceConverter> const g_converter;
}  // namespace

}  // namespace Tramid::Proc
