#pragma once

#include "Proc/Interfaces/IOneInputEffect.h"
#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

// A video effect interface with typed settings S; conversions come from the
// settings class's declarative table. An interface and its settings class
// share one id (both defined in the settings class's file), which also names
// their settings trees.
template <class S>
class IEffectWithSettings : public virtual IOneInputEffectVideo {
public:
    using SettingsType = S;
    using IOneInputEffectVideo::SetSettings;

    static S Property2Settings(Core::Property const& tree) {
        return Proc::Property2Settings<S>(tree);
    }
    static Core::Property Settings2Property(S const& settings) {
        return Proc::Settings2Property(settings);
    }

    virtual void SetSettings(S const& settings) = 0;
    virtual S const& GetSettings2() const = 0;
};

}  // namespace Tramid::Proc
