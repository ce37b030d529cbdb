/*
 * Supplies the ids and tables for the two alpha extractors' settings; neither class is registered
 * here.
 */
#include "Proc/Settings/SettingsEffectAlphaExtractor.h"

namespace Tramid::Proc {

std::string const SettingsEffectAlphaExtractor::CLASS_ID = "EffectAlphaExtractor";
std::string const SettingsEffectExtraAlphaExtractor::CLASS_ID = "EffectExtraAlphaExtractor";

// Defined out of line, which lets compilers that follow the key-function rule place the class's
// vtable here.
SettingsEffectExtraAlphaExtractor::~SettingsEffectExtraAlphaExtractor() = default;

SettingsTable<SettingsEffectAlphaExtractor> const& SettingsEffectAlphaExtractor::Table() {
    // No parameters to add, yet the table still carries the class id.
    static auto const table = SettingsTable<SettingsEffectAlphaExtractor>(CLASS_ID);
    return table;
}

SettingsTable<SettingsEffectExtraAlphaExtractor> const& SettingsEffectExtraAlphaExtractor::Table() {
    using S = SettingsEffectExtraAlphaExtractor;
    static auto const table = SettingsTable<S>(CLASS_ID).Add(
        "format", &S::format, "pixel format whose plane layout the alpha plane takes");
    return table;
}

}  // namespace Tramid::Proc
