/*
 * Builds the description of FFmpeg's pad filter, which puts a coloured border round the picture.
 * SetSettingsImpl turns the border mode into four expressions over the input size, keeps them
 * beside the colour text and joins them into a general description. DescriptionFor then takes one
 * pixel format and frame size, evaluates the stored expressions, and puts plain numbers for width
 * and height where chroma rounding would cut the picture. It relies on SetSettingsImpl having run
 * for the current settings.
 */
#include "Proc/Effects/EffectsFF/BorderFF.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>

extern "C" {
#include <libavutil/eval.h>
#include <libavutil/pixdesc.h>
}

#include "Proc/Effects/EffectsFF/PunctFacet.h"

namespace Tramid::Proc {

namespace {
std::string const MAIN_EFFECT_TAG = "pad";

// Reference lengths of the fractional modes, as pad expressions.
struct Reference {
    char const* width;   // after "iw"
    char const* height;  // after "ih"
    char const* x;
    char const* y;
};

// pad's own arithmetic: the expression's value cut to an integer. The
// quotes only shield commas from the graph parser.
double EvaluateSize(std::string expression, Conf::FrameInfo const& info) {
    expression.erase(std::remove(expression.begin(), expression.end(), '\''), expression.end());
    static char const* const names[] = {"iw", "ih", nullptr};
    double const values[] = {static_cast<double>(info.width), static_cast<double>(info.height)};
    double result = 0;
    if (av_expr_parse_and_eval(&result, expression.c_str(), names, values, nullptr, nullptr,
                               nullptr, nullptr, nullptr, 0, nullptr) < 0) {
        return 0;  // the graph build reports it
    }
    return std::trunc(result);
}

// pad rounds its size and the picture's place down to the chroma grid, and
// then refuses a size that no longer holds the picture, as on an input of
// odd size; there the size is rounded up instead.
double FitToGrid(double size, double offset, uint32_t input, int log2Sub) {
    double const step = double(1 << log2Sub);
    auto down = [&](double v) { return std::floor(v / step) * step; };
    // With a step of 2, an input 5 wide and no border, 5 rounds down to 4, which is less than 0 +
    // 5, so the result is 6. With one pixel on either side, 7 rounds down to 6, which still holds
    // 5, and 7 is kept.
    return down(size) < down(offset) + input ? std::ceil(size / step) * step : size;
}
}  // namespace

BorderFF::BorderFF() : TypedSettingsEffectVideoFF<IEffectBorder>("") {}

boost::intrusive_ptr<IEffectBorder> BorderFF::Create(
    boost::intrusive_ptr<IEffectFactory const> const&) {
    return new BorderFF();
}

void BorderFF::SetSettingsImpl() {
    using Mode = SettingsEffectBorder::Mode;
    SettingsEffectBorder const& s = typedSettings;
    auto text = [](auto... pieces) {
        DescriptionStream piece;
        piece.precision(7);
        (piece << ... << pieces);
        return piece.str();
    };
    // Cleared first, because a mode outside the branches below assigns nothing and the expressions
    // of earlier settings would stay.
    sizes = Sizes();
    if (s.mode == Mode::PIXELS) {
        // The cast cuts the sum to 32 bits; DescriptionFor adds the same sides in 64 bits and
        // throws when they pass that limit.
        sizes.width = text("iw+", static_cast<uint32_t>(s.left + s.right));
        sizes.height = text("ih+", static_cast<uint32_t>(s.top + s.bottom));
        sizes.x = text(s.left);
        sizes.y = text(s.top);
    } else if (s.mode == Mode::OWN_SIDE) {
        // Each side is a share of its own dimension: leftPart 0.1 and rightPart 0.2 give "iw*1.3"
        // with x "iw*0.1", so 100 pixels become 130 with the picture at 10.
        sizes.width = text("iw*", (s.leftPart + 1.0) + s.rightPart);
        sizes.height = text("ih*", (s.topPart + 1.0) + s.bottomPart);
        sizes.x = text("iw*", s.leftPart);
        sizes.y = text("ih*", s.topPart);
    } else if (s.mode >= Mode::WIDTH && s.mode <= Mode::LONGER) {
        // Indexed by the mode's distance from WIDTH, so the rows must keep the order of the
        // enumerators up to LONGER. In the second row, parts 0.1 and 0.2 give the width "iw +
        // ih*0.3".
        static Reference const references[] = {
            {" + iw*", " + iw*", "iw*", "iw*"},
            {" + ih*", " + ih*", "ih*", "ih*"},
            {" + 'min(iw, ih)'*", " + 'min(iw, ih)'*", "'min(iw, ih)'*", "'min(iw, ih)'*"},
            {" + 'max(iw, ih)'*", " + 'max(iw, ih)'*", "'max(iw, ih)'*", "'max(iw, ih)'*"},
        };
        Reference const& r = references[s.mode - Mode::WIDTH];
        sizes.width = text("iw", r.width, s.leftPart + s.rightPart);
        sizes.height = text("ih", r.height, s.topPart + s.bottomPart);
        sizes.x = text(r.x, s.leftPart);
        sizes.y = text(r.y, s.topPart);
    }
    DescriptionStream colour;
    colour << ":color=#" << std::hex << std::setfill('0');
    // setw lasts for one output only and is set again for each byte; the cast makes the byte print
    // as a number, not a character. 255, 128, 0, 255 becomes "ff8000ff".
    for (uint8_t byte : {s.color.red, s.color.green, s.color.blue, s.color.alpha})
        colour << std::setw(2) << static_cast<unsigned>(byte);
    colorText = colour.str();
    // An unknown mode leaves the sizes out, which the graph build rejects.
    filterDescription = MAIN_EFFECT_TAG;
    if (!sizes.width.empty())
        filterDescription += "=" + sizes.width + ":" + sizes.height + ":" + sizes.x + ":" + sizes.y;
    filterDescription += colorText;
}

std::string BorderFF::DescriptionFor(PixFmt format, Conf::FrameInfo const& info) const {
    SettingsEffectBorder const& s = typedSettings;
    if (sizes.width.empty())
        return filterDescription;
    if (s.mode == SettingsEffectBorder::Mode::PIXELS) {
        uint64_t const limit = std::numeric_limits<uint32_t>::max();
        if (uint64_t(s.left) + s.right > limit || uint64_t(s.top) + s.bottom > limit) {
            TRAMID_THROW(EffectException, "The border sizes add up to more than 4294967295 pixels");
        }
    }
    AVPixelFormat const ffFormat = PixelFormatFFMPEGFromTramid(format);
    double width = EvaluateSize(sizes.width, info);
    double height = EvaluateSize(sizes.height, info);
    EffectFFMPEGVideo::CheckOutputSize(width, height, ffFormat);
    AVPixFmtDescriptor const* d = av_pix_fmt_desc_get(ffFormat);
    if (!d || width < info.width || height < info.height)
        return filterDescription;  // pad reports what is wrong with it
    double const fittedWidth =
        FitToGrid(width, EvaluateSize(sizes.x, info), info.width, d->log2_chroma_w);
    double const fittedHeight =
        FitToGrid(height, EvaluateSize(sizes.y, info), info.height, d->log2_chroma_h);
    if (fittedWidth == width && fittedHeight == height)
        return filterDescription;
    // Rounding up may have passed the limits that the first check found respected, so the new size
    // is checked too.
    EffectFFMPEGVideo::CheckOutputSize(fittedWidth, fittedHeight, ffFormat);
    DescriptionStream size;
    // Fixed notation without decimals keeps large sizes from being written with an exponent.
    size << std::fixed << std::setprecision(0) << fittedWidth << ":" << fittedHeight;
    return MAIN_EFFECT_TAG + "=" + size.str() + ":" + sizes.x + ":" + sizes.y + colorText;
}

}  // namespace Tramid::Proc
