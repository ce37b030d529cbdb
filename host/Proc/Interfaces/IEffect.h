#pragma once
// The host/plug-in boundary: every effect is seen by the host only through
// these interfaces.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Core/Interfaces/Exception.h"
#include "Core/Interfaces/Property.h"
#include "Core/Interfaces/RefCountable.h"
#include "Proc/Interfaces/IData.h"
#include "Proc/Interfaces/Settings.h"

namespace Tramid::Core {
// Receives progress of long operations; no effect of this library reports any.
class IProgressController : public virtual IRefCountable {
public:
    virtual void SetProgress(double fraction) = 0;
};
}  // namespace Tramid::Core

namespace Tramid::Proc {

struct TimeToProgress {
    int64_t time = 0;
    int64_t duration = 0;
};

class IEffect : public virtual IRefCountable {
public:
    virtual Core::Property GetSettings() const = 0;
    virtual void SetSettings(Core::Property const& settings) = 0;
    virtual void Reset() = 0;
    virtual boost::intrusive_ptr<IData> ProcessData(
        std::vector<boost::intrusive_ptr<IData>> const& data) = 0;
    virtual Core::Property GetStatistic() const { return Core::Property("GetStatistic"); }
    // Effects without typed settings refuse settings objects.
    virtual void SetSettings(Settings const& settings);
    virtual Settings const& GetSettingsBase() const;
    virtual void SetProgressController(boost::intrusive_ptr<Core::IProgressController> const&) {}
    virtual double GetProgress() { return 0.0; }
    virtual double GetProgress() const { return 0.0; }
    virtual void SetProgress(TimeToProgress const&) {}
};

}  // namespace Tramid::Proc
