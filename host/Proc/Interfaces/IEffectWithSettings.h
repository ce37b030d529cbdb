#pragma once

#include "Proc/Interfaces/IOneInputEffect.h"

namespace Tramid::Proc {

// A video effect interface with typed settings S; conversions come from the
// settings class's declarative table.
template <class S>
class IEffectWithSettings : public virtual IOneInputEffectVideo {
public:
    using SettingsType = S;
    using IOneInputEffectVideo::SetSettings;

    static S Property2Settings(Core::Property const& tree) {
        S settings;
        S::Table().FromProperty(settings, tree);
        return settings;
    }
    static Core::Property Settings2Property(S const& settings) {
        return S::Table().ToProperty(settings);
    }

    virtual void SetSettings(S const& settings) = 0;
    virtual S const& GetSettings2() const = 0;
};

}  // namespace Tramid::Proc
