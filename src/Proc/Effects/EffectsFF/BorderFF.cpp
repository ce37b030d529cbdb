#include "Proc/Effects/EffectsFF/BorderFF.h"

#include <iomanip>

#include "Proc/Effects/EffectsFF/PunctFacet.h"

namespace Tramid::Proc {

namespace {
std::string const MAIN_EFFECT_TAG = "pad";

// Reference lengths of the fractional modes, as pad expressions.
struct Reference {
    char const* width;   // after "=iw"
    char const* height;  // after ":ih"
    char const* x;
    char const* y;
};
}  // namespace

BorderFF::BorderFF() : TypedSettingsEffectVideoFF<IEffectBorder>("") {}

boost::intrusive_ptr<IEffectBorder> BorderFF::Create(
    boost::intrusive_ptr<IEffectFactory const> const&) {
    return new BorderFF();
}

void BorderFF::SetSettingsImpl() {
    using Mode = SettingsEffectBorder::Mode;
    SettingsEffectBorder const& s = typedSettings;
    DescriptionStream description;
    description << MAIN_EFFECT_TAG;
    description.precision(7);
    if (s.mode == Mode::PIXELS) {
        description << "=iw+" << static_cast<uint32_t>(s.left + s.right) << ":ih+"
                    << static_cast<uint32_t>(s.top + s.bottom) << ":" << s.left << ":" << s.top;
    } else if (s.mode == Mode::OWN_SIDE) {
        description << "=iw*" << (s.leftPart + 1.0) + s.rightPart << ":ih*"
                    << (s.topPart + 1.0) + s.bottomPart << ":iw*" << s.leftPart << ":ih*"
                    << s.topPart;
    } else if (s.mode >= Mode::WIDTH && s.mode <= Mode::LONGER) {
        static Reference const references[] = {
            {"=iw + iw*", ":ih + iw*", ":iw*", ":iw*"},
            {"=iw + ih*", ":ih + ih*", ":ih*", ":ih*"},
            {"=iw + 'min(iw, ih)'*", ":ih + 'min(iw, ih)'*", ":'min(iw, ih)'*", ":'min(iw, ih)'*"},
            {"=iw + 'max(iw, ih)'*", ":ih + 'max(iw, ih)'*", ":'max(iw, ih)'*", ":'max(iw, ih)'*"},
        };
        Reference const& r = references[s.mode - Mode::WIDTH];
        description << r.width << s.leftPart + s.rightPart << r.height << s.topPart + s.bottomPart
                    << r.x << s.leftPart << r.y << s.topPart;
    }
    // An unknown mode leaves the sizes out, which the graph build rejects.
    description << ":color=#" << std::hex << std::setfill('0');
    for (uint8_t byte : {s.color.red, s.color.green, s.color.blue, s.color.alpha})
        description << std::setw(2) << static_cast<unsigned>(byte);
    filterDescription = description.str();
}

}  // namespace Tramid::Proc
