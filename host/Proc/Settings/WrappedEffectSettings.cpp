// Tables and conversions of the flip, transpose, deshake and stabilizer
// settings.
#include "Proc/Settings/SettingsEffectDeshake.h"
#include "Proc/Settings/SettingsEffectFlip.h"
#include "Proc/Settings/SettingsEffectStabilizer.h"
#include "Proc/Settings/SettingsEffectTranspose.h"

namespace Tramid::Proc {

// Each id names both the catalogue entry and the root of the settings tree. They must stay above
// the registrars below, which copy them during static initialisation.
std::string const SettingsEffectFlip::CLASS_ID = "EffectFlip";
std::string const SettingsEffectTranspose::CLASS_ID = "EffectTranspose";
std::string const SettingsEffectDeshake::CLASS_ID = "EffectDeshake";
std::string const SettingsEffectStabilizer::CLASS_ID = "EffectStabilizer";

SettingsTable<SettingsEffectFlip> const& SettingsEffectFlip::Table() {
    using S = SettingsEffectFlip;
    static auto const table = SettingsTable<S>(CLASS_ID)
                                  .Add("horizontal", &S::horizontal, "mirror left to right")
                                  .Add("vertical", &S::vertical, "mirror top to bottom");
    return table;
}

SettingsTable<SettingsEffectTranspose> const& SettingsEffectTranspose::Table() {
    using S = SettingsEffectTranspose;
    // The range is a hint, so a tree may bring in other values; AddAngle90 and SubAngle90 fold
    // them back into 0 to 3.
    static auto const table = SettingsTable<S>(CLASS_ID).Add(
        "quarterTurns", &S::quarterTurns,
        "clockwise quarter turns: 0 off, 1 = 90, 2 = 180, 3 = 270 degrees", Range(0, 3));
    return table;
}

SettingsTable<SettingsEffectDeshake> const& SettingsEffectDeshake::Table() {
    using S = SettingsEffectDeshake;
    static auto const table = SettingsTable<S>(CLASS_ID)
                                  .Add("blockSize", &S::blockSize,
                                       "size of the motion-search blocks in pixels", Range(4, 128))
                                  .Add("enabled", &S::enabled, "remove camera shake (one pass)");
    return table;
}

SettingsTable<SettingsEffectStabilizer> const& SettingsEffectStabilizer::Table() {
    using S = SettingsEffectStabilizer;
    // The entries are read independently of each other: the table does not check that
    // transformsPath is filled for the step that analysisPass selects.
    static auto const table =
        SettingsTable<S>(CLASS_ID)
            .Add("enabled", &S::enabled,
                 "stabilise; takes effect only in the correction step (analysisPass=false)")
            .Add("analysisPass", &S::analysisPass,
                 "true: analysis step, run by the caller over the whole clip with a "
                 "vidstabdetect graph writing transformsPath (the effect passes frames "
                 "through); false: correction step, the effect applies the transforms read "
                 "from transformsPath")
            .Add("transformsPath", &S::transformsPath,
                 "file of per-frame transforms: written by the analysis step, read by the "
                 "correction step; any characters allowed");
    return table;
}

// The remainder keeps the sign of its dividend and lies in -3 to 3. Adding 5, one turn plus a full
// circle of 4, makes it positive before the second remainder: 3 gives 8 and then 0, -1 gives 4 and
// then 0.
void SettingsEffectTranspose::AddAngle90() {
    quarterTurns = ((quarterTurns % 4) + 5) % 4;
}
// Adds 7, which is a full circle of 4 plus three turns forward, the same as one back: 0 gives 7
// and then 3, 2 gives 9 and then 1.
void SettingsEffectTranspose::SubAngle90() {
    quarterTurns = ((quarterTurns % 4) + 7) % 4;
}

// Starts from the defaults and overwrites the fields whose keys the tree has; unknown keys and the
// root's name are ignored. A value of the wrong type throws, and the partly filled local is
// discarded with it.
SettingsEffectFlip Property2SettingsFlip(Core::Property const& tree) {
    SettingsEffectFlip s;
    SettingsEffectFlip::Table().FromProperty(s, tree);
    return s;
}
SettingsEffectTranspose Property2SettingsTranspose(Core::Property const& tree) {
    SettingsEffectTranspose s;
    SettingsEffectTranspose::Table().FromProperty(s, tree);
    return s;
}
SettingsEffectDeshake Property2SettingsDeshake(Core::Property const& tree) {
    SettingsEffectDeshake s;
    SettingsEffectDeshake::Table().FromProperty(s, tree);
    return s;
}
// A tree holding just "enabled" leaves analysisPass and transformsPath at their defaults.
SettingsEffectStabilizer Property2SettingsStabilizer(Core::Property const& tree) {
    SettingsEffectStabilizer s;
    SettingsEffectStabilizer::Table().FromProperty(s, tree);
    return s;
}

// Where declared, this overload is preferred to the equally matching template in SettingsTable.h.
// Both go through the same table, and a change here should keep their results equal.
Core::Property Settings2Property(SettingsEffectFlip const& s) {
    return SettingsEffectFlip::Table().ToProperty(s);
}
Core::Property Settings2Property(SettingsEffectTranspose const& s) {
    return SettingsEffectTranspose::Table().ToProperty(s);
}
Core::Property Settings2Property(SettingsEffectDeshake const& s) {
    return SettingsEffectDeshake::Table().ToProperty(s);
}
// Writes every entry, defaults included, so the tree does not depend on later changes of the
// defaults.
Core::Property Settings2Property(SettingsEffectStabilizer const& s) {
    return SettingsEffectStabilizer::Table().ToProperty(s);
}

namespace {
// Construction registers the classes under their ids, so the catalogue can create and convert them
// without knowing their types.
SettingsRegistrar<SettingsEffectFlip> const g_flip;
SettingsRegistrar<SettingsEffectTranspose> const g_transpose;
SettingsRegistrar<SettingsEffectDeshake> const g_deshake;
SettingsRegistrar<SettingsEffectStabilizer> const g_stabilizer;
}  // namespace

}  // namespace Tramid::Proc
