// Tables of the border, smart blur and vignette settings.
#include "Proc/Interfaces/IEffectBorder.h"
#include "Proc/Interfaces/IEffectSmartBlur.h"
#include "Proc/Interfaces/IEffectVignette.h"

namespace Tramid::Proc {

// Each interface id repeats the id of its settings class and must change with it. EffectShapeMask
// has only a settings id here, with no interface beside it.
std::string const IEffectBorder::CLASS_ID = "EffectBorder";
std::string const SettingsEffectBorder::CLASS_ID = "EffectBorder";
std::string const IEffectSmartBlur::CLASS_ID = "EffectSmartBlur";
std::string const SettingsEffectSmartBlur::CLASS_ID = "EffectSmartBlur";
std::string const SettingsEffectShapeMask::CLASS_ID = "EffectShapeMask";
std::string const IEffectVignette::CLASS_ID = "EffectVignette";
std::string const SettingsEffectVignette::CLASS_ID = "EffectVignette";

// Pixel sizes and relative sizes are stored side by side, and mode says which apply: with PIXELS,
// left = 20 means 20 pixels; with WIDTH, leftPart = 0.25 means a quarter of the width.
SettingsTable<SettingsEffectBorder> const& SettingsEffectBorder::Table() {
    using S = SettingsEffectBorder;
    Range const part(0, 1);
    // A new mode has to be added in three places here: the help text, the upper limit of the Range
    // and the list of names.
    static auto const table =
        SettingsTable<S>(CLASS_ID)
            .Add("mode", &S::mode,
                 "0 pixels; parts of: 1 own side, 2 width, 3 height, 4 shorter, 5 longer side",
                 Range(0, 5),
                 {{S::Mode::PIXELS, "pixels"},
                  {S::Mode::OWN_SIDE, "side"},
                  {S::Mode::WIDTH, "width"},
                  {S::Mode::HEIGHT, "height"},
                  {S::Mode::SHORTER, "shorter"},
                  {S::Mode::LONGER, "longer"}})
            .Add("left", &S::left, "left border in pixels (mode 0)", Range(0, 4096))
            .Add("right", &S::right, "right border in pixels (mode 0)", Range(0, 4096))
            .Add("top", &S::top, "top border in pixels (mode 0)", Range(0, 4096))
            .Add("bottom", &S::bottom, "bottom border in pixels (mode 0)", Range(0, 4096))
            .Add("leftPart", &S::leftPart, "left border as a part of the reference (modes 1-5)",
                 part)
            .Add("rightPart", &S::rightPart, "right border as a part of the reference (modes 1-5)",
                 part)
            .Add("topPart", &S::topPart, "top border as a part of the reference (modes 1-5)", part)
            .Add("bottomPart", &S::bottomPart,
                 "bottom border as a part of the reference (modes 1-5)", part)
            .Add("color", &S::color, "border colour \"#rrggbbaa\"");
    return table;
}

SettingsTable<SettingsEffectSmartBlur> const& SettingsEffectSmartBlur::Table() {
    using S = SettingsEffectSmartBlur;
    using I = IEffectSmartBlur;
    // The limits come from the interface's constants, so a change there reaches this table too.
    Range const radius(I::COND_RADIUS_MIN, I::COND_RADIUS_MAX);
    // Used for the base values as well, since a strength is judged against its base. With a base
    // of 20, a strength of 20 changes nothing, 50 blurs and 0 sharpens.
    Range const strength(I::COND_STRENGTH_MIN, I::COND_STRENGTH_MAX);
    Range const threshold(I::COND_THRESHOLD_MIN, I::COND_THRESHOLD_MAX);
    static auto const table =
        SettingsTable<S>(CLASS_ID)
            .Add("lumaRadius", &S::lumaRadius, "luma blur radius; 0 to 100 = 0.1 to 5 pixels",
                 radius)
            .Add("chromaRadius", &S::chromaRadius, "chroma blur radius; 0 to 100 = 0.1 to 5 pixels",
                 radius)
            .Add("lumaStrength", &S::lumaStrength,
                 "luma strength; above the base blurs, below sharpens (-100 to 100 from the base)",
                 strength)
            .Add("chromaStrength", &S::chromaStrength,
                 "chroma strength; above the base blurs, below sharpens (-100 to 100 from the "
                 "base)",
                 strength)
            .Add("lumaStrengthBase", &S::lumaStrengthBase, "luma strength meaning \"no change\"",
                 strength)
            .Add("chromaStrengthBase", &S::chromaStrengthBase,
                 "chroma strength meaning \"no change\"", strength)
            .Add("lumaThreshold", &S::lumaThreshold,
                 "luma threshold; -100 to 100 = -30 to 30 (above 0 filters flat areas, below 0 "
                 "edges)",
                 threshold)
            .Add("chromaThreshold", &S::chromaThreshold,
                 "chroma threshold; -100 to 100 = -30 to 30 (above 0 filters flat areas, below 0 "
                 "edges)",
                 threshold);
    return table;
}

// The parameters come from AddParameters, which is given a function that finds the mask inside a
// settings object. Here the object is the mask itself, so the function returns its argument.
SettingsTable<SettingsEffectShapeMask> const& SettingsEffectShapeMask::Table() {
    using M = SettingsEffectShapeMask;
    // The lambda, called at once, gives AddParameters a named table to work on. Its result leaves
    // by value, so the static does not refer to the local t.
    static auto const table = [] {
        SettingsTable<M> t(CLASS_ID);
        // The explicit return type is needed: without it the lambda would return a copy, and a
        // value written through it would be lost.
        return AddParameters<M>(t, [](M& m) -> M& { return m; });
    }();
    return table;
}

// Reuses the mask's parameters for the shape held inside the vignette settings, under the
// vignette's own id. This function adds no parameters beyond those.
SettingsTable<SettingsEffectVignette> const& SettingsEffectVignette::Table() {
    using S = SettingsEffectVignette;
    static auto const table = [] {
        SettingsTable<S> t(CLASS_ID);
        return SettingsEffectShapeMask::AddParameters<S>(
            t, [](S& s) -> SettingsEffectShapeMask& { return s.shape; });
    }();
    return table;
}

namespace {
// Three of the four classes above are registered; the shape mask has a table but no registrar
// here.
SettingsRegistrar<SettingsEffectBorder> const g_border;
SettingsRegistrar<SettingsEffectSmartBlur> const g_smartBlur;
SettingsRegistrar<SettingsEffectVignette> const g_vignette;
}  // namespace

}  // namespace Tramid::Proc
