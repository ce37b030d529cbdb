/*
 * Gives effects without typed settings their defaults: setting throws std::bad_cast, and reading
 * returns one shared placeholder that outlives the call.
 */
#include "Proc/Interfaces/IEffect.h"

#include <typeinfo>

namespace Tramid::Proc {

namespace {
class NoSettings : public Settings {
public:
    std::string GetClassId() const override { return std::string(); }
};
}  // namespace

void IEffect::SetSettings(Settings const&) {
    throw std::bad_cast();
}

Settings const& IEffect::GetSettingsBase() const {
    static NoSettings const none;
    return none;
}

}  // namespace Tramid::Proc
