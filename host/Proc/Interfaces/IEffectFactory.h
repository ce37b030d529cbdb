/*
 * Maps a class id plus an implementation name to a function that creates the effect, with audio
 * and video kept apart. Plug-ins register creators, and the host later asks for effects by the
 * same two names. A creator receives the factory as const, so it can create further effects
 * through it but not register any.
 */
#pragma once

#include <string>

#include <boost/function.hpp>
#include <boost/intrusive_ptr.hpp>

#include "Proc/Interfaces/IOneInputEffect.h"

namespace Tramid::Proc {

class IEffectFactory : public virtual IRefCountable {
public:
    using FactoryRef = boost::intrusive_ptr<IEffectFactory const>;
    using AudioCreator =
        boost::function<boost::intrusive_ptr<IOneInputEffectAudio>(FactoryRef const&)>;
    using VideoCreator =
        boost::function<boost::intrusive_ptr<IOneInputEffectVideo>(FactoryRef const&)>;

    // Audio first, video second: the order plug-ins were built against.
    virtual void RegisterCreator(std::string const& classId, std::string const& implName,
                                 AudioCreator const& creator, int flags) = 0;
    virtual void RegisterCreator(std::string const& classId, std::string const& implName,
                                 VideoCreator const& creator, int flags) = 0;

    // Throws EffectException naming class and implementation when unknown.
    virtual boost::intrusive_ptr<IOneInputEffectVideo> CreateEffect(
        std::string const& classId, std::string const& implName) const = 0;
    // Has its own name because overloads cannot differ by return type alone.
    virtual boost::intrusive_ptr<IOneInputEffectAudio> CreateEffectAudio(
        std::string const& classId, std::string const& implName) const = 0;
};

}  // namespace Tramid::Proc
