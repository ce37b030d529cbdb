/*
 * Puts a recording layer over the plug-in factory: each video creation request is noted, then
 * answered by the base class. Plug-in effects and built-ins are registered with that one object,
 * so requests for either end up in the same list.
 */
#include "HostFactory.h"

namespace test {

using namespace Tramid;
using namespace Tramid::Proc;

class HostFactory::Recording : public EffectFactory {
public:
    boost::intrusive_ptr<IOneInputEffectVideo> CreateEffect(
        std::string const& classId, std::string const& implName) const override {
        {
            // The lock ends before the base call, so an effect that asks the factory for another
            // effect while being created cannot deadlock here.
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back({classId, implName});
        }
        return EffectFactory::CreateEffect(classId, implName);
    }

    mutable std::mutex mutex;
    mutable std::vector<Call> calls;
};

// factory_ holds the reference; recording_ is a plain pointer to the same object, valid as long as
// factory_ is.
HostFactory::HostFactory() : recording_(new RefCounted<Recording>()), factory_(recording_) {
    LoadPlugin(EFFECTSFF_PLUGIN_PATH, *factory_);
}

HostFactory& HostFactory::Builtin(std::string const& classId,
                                  IEffectFactory::VideoCreator const& creator) {
    factory_->RegisterBuiltin(classId, ImplNames::DEFAULT, creator);
    return *this;
}

boost::intrusive_ptr<IOneInputEffectVideo> HostFactory::Create(std::string const& classId,
                                                               std::string const& implName) {
    return factory_->CreateEffect(classId, implName);
}

EffectFactory& HostFactory::Factory() {
    return *factory_;
}

std::vector<HostFactory::Call> HostFactory::Calls() const {
    std::lock_guard<std::mutex> lock(recording_->mutex);
    return recording_->calls;
}

}  // namespace test
