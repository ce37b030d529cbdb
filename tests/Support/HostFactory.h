#pragma once
// A host factory as a host builds one, for tests that watch what an effect
// asks of its factory: the plug-in loaded into it, host built-ins (doubles
// or real effects) registered through RegisterBuiltin, and every creation
// request recorded.

#include <mutex>
#include <string>
#include <vector>

#include "Proc/Factory/EffectFactory.h"

namespace test {

class HostFactory {
public:
    struct Call {
        std::string classId, implName;
        bool operator==(Call const& o) const {
            return classId == o.classId && implName == o.implName;
        }
    };

    HostFactory();

    // A built-in the factory gives out for `classId` when DEFAULT is asked.
    HostFactory& Builtin(std::string const& classId,
                         Tramid::Proc::IEffectFactory::VideoCreator const& creator);

    boost::intrusive_ptr<Tramid::Proc::IOneInputEffectVideo> Create(std::string const& classId,
                                                                    std::string const& implName);
    // Every video creation request so far, the effects' own included.
    std::vector<Call> Calls() const;
    Tramid::Proc::EffectFactory& Factory();

private:
    class Recording;
    Recording* recording_;
    boost::intrusive_ptr<Tramid::Proc::EffectFactory> factory_;
};

}  // namespace test
