/*
 * Lists the switches of the two-step stabilisation and the file that links the steps. Because
 * analysisPass starts as true, setting enabled alone leaves IsEmpty true; the correction also
 * needs analysisPass=false. Both steps must be given the same transformsPath.
 */
#include "Proc/Settings/SettingsEffectStabilizer.h"

namespace Tramid::Proc {

std::string const SettingsEffectStabilizer::CLASS_ID = "EffectStabilizer";

SettingsTable<SettingsEffectStabilizer> const& SettingsEffectStabilizer::Table() {
    using S = SettingsEffectStabilizer;
    // AsPath() names no key, so it has to stay directly behind the transformsPath entry it
    // follows.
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
                 "correction step; any characters allowed")
            .AsPath();
    return table;
}

namespace {
SettingsRegistrar<SettingsEffectStabilizer> const g_stabilizer;
}  // namespace

}  // namespace Tramid::Proc
