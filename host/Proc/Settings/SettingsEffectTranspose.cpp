/*
 * Lists the number of quarter turns and steps it in either direction.
 */
#include "Proc/Settings/SettingsEffectTranspose.h"

namespace Tramid::Proc {

std::string const SettingsEffectTranspose::CLASS_ID = "EffectTranspose";

SettingsTable<SettingsEffectTranspose> const& SettingsEffectTranspose::Table() {
    using S = SettingsEffectTranspose;
    static auto const table = SettingsTable<S>(CLASS_ID).Add(
        "quarterTurns", &S::quarterTurns,
        "clockwise quarter turns: 0 off, 1 = 90, 2 = 180, 3 = 270 degrees", Range(0, 3));
    return table;
}

// The remainder lies in -3 to 3, and 5 is one turn plus a full circle that makes it positive: 3
// gives 8 % 4 = 0.
void SettingsEffectTranspose::AddAngle90() {
    quarterTurns = ((quarterTurns % 4) + 5) % 4;
}

// 7 is one turn back plus two full circles: 0 gives 7 % 4 = 3.
void SettingsEffectTranspose::SubAngle90() {
    quarterTurns = ((quarterTurns % 4) + 7) % 4;
}

namespace {
SettingsRegistrar<SettingsEffectTranspose> const g_transpose;
}  // namespace

}  // namespace Tramid::Proc
