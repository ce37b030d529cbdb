#pragma once
// Host exception hierarchy. Every exception carries a fixed English message
// (TagDescription) and the call stack at the throw (TagCallStack).

#include <exception>
#include <string>

#include <boost/exception/all.hpp>
#include <boost/throw_exception.hpp>

namespace Tramid {

using TagDescription = boost::error_info<struct TagDescription_, std::string>;
using TagCallStack = boost::error_info<struct TagCallStack_, std::string>;

class Exception : public virtual std::exception, public virtual boost::exception {};

// The symbolised stack of the calling thread, one frame per line.
std::string GetCallStack();

// A copy of a standard exception that also carries the call stack.
template <class E>
auto AddStack(E const& e) {
    return boost::enable_error_info(e) << TagCallStack(GetCallStack());
}

// The TagDescription of any exception, or what() when it has none.
std::string DescriptionOf(std::exception const& e);

namespace Core {
using TagMethodName = boost::error_info<struct TagMethodName_, std::string>;
using TagPropertyName = boost::error_info<struct TagPropertyName_, std::string>;
using TagPropertyType = boost::error_info<struct TagPropertyType_, int>;

class CoreException : public virtual Exception {};
class PropertyException : public virtual CoreException {};
class MethodIsNotApplicable : public PropertyException {};
}  // namespace Core

namespace Proc {
class ProcException : public virtual Exception {};
class EffectException : public virtual ProcException {};
class FilterException : public virtual ProcException {};
}  // namespace Proc

}  // namespace Tramid

// Throws `type` with a description and the current stack; Boost records
// function, file and line.
#define TRAMID_THROW(type, description)                                   \
    BOOST_THROW_EXCEPTION(type() << ::Tramid::TagDescription(description) \
                                 << ::Tramid::TagCallStack(::Tramid::GetCallStack()))
