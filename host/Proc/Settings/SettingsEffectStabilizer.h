#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

// Two steps over one clip: the analysis step writes per-frame transforms to
// transformsPath, the correction step reads them back. Effects run only the
// correction step; the analysis has to be run by the caller beforehand.
class SettingsEffectStabilizer : public SettingsBase<SettingsEffectStabilizer> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectStabilizer> const& Table();

    bool enabled = false;
    bool analysisPass = true;  // false: the correction step
    std::string transformsPath;

    bool IsEmpty() const override { return !enabled || analysisPass; }
};

// The host's named converter; Settings2Property is the table's.
inline constexpr auto& Property2SettingsStabilizer = Property2Settings<SettingsEffectStabilizer>;

}  // namespace Tramid::Proc
