#pragma once

#include <string>

namespace Tramid::Proc {

// Polymorphic base of all typed settings classes.
class Settings {
public:
    virtual ~Settings() = default;
    virtual std::string GetClassId() const = 0;
    virtual bool IsEmpty() const { return false; }
};

struct ImplNames {
    static std::string const FFMPEG;   // this library's implementations
    static std::string const DEFAULT;  // "whichever the host prefers"
};

}  // namespace Tramid::Proc
