/*
 * Writes the text of FFmpeg's edgedetect filter from the typed settings and refuses frames too
 * small for it. The base class runs SetSettingsImpl under its mutex whenever settings change, and
 * asks DescriptionFor for the text when it needs a new graph.
 */
#include "Proc/Effects/EffectsFF/EdgeDetectFF.h"

#include <map>

#include <boost/assign/list_of.hpp>

#include "Proc/Effects/EffectsFF/PunctFacet.h"

namespace Tramid::Proc {

namespace {
std::string const MAIN_EFFECT_TAG = "edgedetect";
// The filter's mode names; the description does not carry the mode (yet).
std::map<SettingsEffectEdgeDetect::Mode::Value, std::string> const g_modeMap =
    boost::assign::map_list_of(SettingsEffectEdgeDetect::Mode::WIRES, "wires")(
        SettingsEffectEdgeDetect::Mode::COLORMIX, "colormix");
}  // namespace

EdgeDetectFF::EdgeDetectFF() : TypedSettingsEffectVideoFF<IEffectEdgeDetect>("") {}

boost::intrusive_ptr<IEffectEdgeDetect> EdgeDetectFF::Create(
    boost::intrusive_ptr<IEffectFactory const> const&) {
    return new EdgeDetectFF();
}

void EdgeDetectFF::SetSettingsImpl() {
    DescriptionStream description;
    description << MAIN_EFFECT_TAG;
    // Must precede the numbers it rounds. Thresholds such as 0.121 and 0.124 give the same text,
    // hence the same graph key.
    description.precision(2);
    description << "=low=" << typedSettings.low << ":high=" << typedSettings.high;
    filterDescription = description.str();
}

// Throws before a graph is created, in negotiation as well as on frames. A 2x4 picture is the
// smallest accepted.
std::string EdgeDetectFF::DescriptionFor(PixFmt, Conf::FrameInfo const& info) const {
    if (info.height < MIN_HEIGHT) {
        TRAMID_THROW(EffectException, "Edge detection needs frames at least 4 pixels high");
    }
    if (info.width < MIN_WIDTH) {
        TRAMID_THROW(EffectException, "Edge detection needs frames at least 2 pixels wide");
    }
    return filterDescription;
}

}  // namespace Tramid::Proc
