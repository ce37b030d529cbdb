/*
 * Translates between display matrices and quarter turns with mirrors, and combines them with what
 * an effect chain does. UprightOf reads a matrix as a Turn or a free angle, and DisplayMatrixOf
 * inverts that by trying candidates through it. TurnsOf folds a chain's flips, transposes and
 * rotations into one Turn plus a flag for other angles. ComposeDisplayMatrix takes both results
 * and throws a UsageError where they cannot be combined exactly.
 */
#include "Orientation.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <libavutil/display.h>
}

#include "Proc/Settings/SettingsEffectFlip.h"
#include "Proc/Settings/SettingsEffectRotate.h"
#include "Proc/Settings/SettingsEffectTranspose.h"

namespace effectsff {

using namespace Tramid::Proc;

// The matrix product next * this, as this turn reaches the pixel first. Order matters: Clockwise
// then MirrorLeftRight gives {0, 1, 1, 0}, the reverse gives {0, -1, -1, 0}.
Turn Turn::Then(Turn const& next) const {
    return {next.xx * xx + next.xy * yx, next.xx * xy + next.xy * yy, next.yx * xx + next.yy * yx,
            next.yx * xy + next.yy * yy};
}

Upright UprightOf(DisplayMatrix const& m) {
    // fftools' get_rotation and its choice of filters, as they are.
    double theta = -std::round(av_display_rotation_get(m.data()));
    // Brings the whole degrees into 0 to 359: -90 gives floor(-0.2475) = -1 and so 270, and 360
    // gives 0. A degenerate matrix has NaN as its angle, which fails every comparison below and
    // leaves nothing to do.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    Upright u;
    if (std::fabs(theta - 90) < 1.0) {
        // A turn with a mirror can have the same angle as a plain one; the sign of m[3] tells them
        // apart.
        u.filter = m[3] > 0 ? "transpose=cclock_flip" : "transpose=clock";
        u.turn = m[3] > 0 ? Turn{0, 1, 1, 0} : Turn::Clockwise();
    } else if (std::fabs(theta - 180) < 1.0) {
        // A left-right mirror also reads as 180 degrees. Only when m[4] is negative too do both
        // flips apply and make a real half turn, {-1, 0, 0, -1}.
        if (m[0] < 0) {
            u.filter = "hflip";
            u.turn = Turn::MirrorLeftRight();
        }
        if (m[4] < 0) {
            u.filter += u.filter.empty() ? "vflip" : ",vflip";
            u.turn = u.turn.Then(Turn::MirrorTopBottom());
        }
    } else if (std::fabs(theta - 270) < 1.0) {
        u.filter = m[3] < 0 ? "transpose=clock_flip" : "transpose=cclock";
        u.turn = m[3] < 0 ? Turn{0, -1, -1, 0} : Turn{0, 1, -1, 0};
    } else if (std::fabs(theta) > 1.0) {
        std::ostringstream f;
        // Keeps the number in the filter string free of the global locale's digit grouping and
        // decimal sign.
        f.imbue(std::locale::classic());
        f << "rotate=" << theta << "*PI/180";
        u.quarter = false;
        u.degrees = theta;
        u.filter = f.str();
    } else if (std::fabs(theta) < 1.0 && m[4] < 0) {
        u.filter = "vflip";
        u.turn = Turn::MirrorTopBottom();
    }
    return u;
}

// Searches instead of computing: four angles with four flip combinations give 16 candidates, each
// read back through UprightOf, so the result agrees with that reading. Several candidates can show
// one turn; the first is taken.
DisplayMatrix DisplayMatrixOf(Turn const& turn) {
    for (int angle = 0; angle < 360; angle += 90) {
        for (int flips = 0; flips < 4; ++flips) {
            DisplayMatrix m{};
            av_display_rotation_set(m.data(), angle);
            // Bit 0 of flips mirrors left to right and bit 1 top to bottom, so 2 is a vertical
            // flip alone.
            av_display_matrix_flip(m.data(), flips & 1, flips >> 1);
            Upright const u = UprightOf(m);
            if (u.quarter && u.turn == turn)
                return m;
        }
    }
    // Every one of the eight is reached above.
    throw std::logic_error("no display matrix for a turn");
}

ChainTurns TurnsOf(std::vector<VideoEffect> const& chain) {
    ChainTurns turns;
    auto quarters = [&](int n) {
        // Brings negative counts into 0 to 3: -1 becomes three clockwise turns, which equal one
        // counterclockwise.
        for (int i = 0; i < ((n % 4) + 4) % 4; ++i)
            turns.turn = turns.turn.Then(Turn::Clockwise());
    };
    for (auto const& v : chain) {
        std::string const& id = v.request.classId;
        if (id != SettingsEffectFlip::CLASS_ID && id != SettingsEffectTranspose::CLASS_ID &&
            id != SettingsEffectRotate::CLASS_ID) {
            continue;
        }
        Tramid::Core::Property const tree = SettingsTreeOf(id, *v.effect);
        auto value = [&](char const* key) {
            auto it = tree.FindChild(key);
            return it == tree.end() ? Tramid::Core::Property() : *it;
        };
        if (id == SettingsEffectFlip::CLASS_ID) {
            if (value("horizontal").GetBool())
                turns.turn = turns.turn.Then(Turn::MirrorLeftRight());
            if (value("vertical").GetBool())
                turns.turn = turns.turn.Then(Turn::MirrorTopBottom());
        } else if (id == SettingsEffectTranspose::CLASS_ID) {
            quarters(static_cast<int>(value("quarterTurns").GetInt64()));
        } else {
            // The remainder keeps its sign: -450 becomes -90, a quarter of -1. An angle of 45
            // rounds to quarter 1, and as 90 is not 45 it only sets the flag and leaves the turn
            // alone.
            double const angle = std::fmod(value("angle").GetDouble(), 360.0);
            double const quarter = std::round(angle / 90);
            if (angle != quarter * 90) {
                turns.otherAngle = true;
            } else {
                quarters(static_cast<int>(quarter));
            }
        }
    }
    return turns;
}

// For an input shown clockwise and a chain that mirrors left to right, the steps are mirror,
// clockwise, mirror. They give {0, 1, -1, 0}, a counterclockwise turn.
DisplayMatrix ComposeDisplayMatrix(DisplayMatrix const& input, ChainTurns const& chain) {
    Upright const shown = UprightOf(input);
    if (!shown.quarter) {
        // A rotation by any angle stays as it is under the chain's rotations;
        // a mirror would turn it the other way, which a matrix of ours could
        // show, but not a player that reads only quarter turns.
        if (chain.turn.Mirrors()) {
            std::ostringstream text;
            text.imbue(std::locale::classic());
            text << "-noautorotate: the input is shown turned by " << shown.degrees
                 << " degrees, which cannot be kept for a chain that mirrors the picture";
            throw UsageError{text.str()};
        }
        return input;
    }
    if (chain.otherAngle && shown.turn.Mirrors()) {
        throw UsageError{
            "-noautorotate: the input is shown mirrored, and a rotation by an angle that is no "
            "quarter turn cannot be shown the same way on it; leave out -noautorotate"};
    }
    // Shown as the chain would show on the upright picture: the chain's
    // turns undone, the input's display, the chain's turns again. Rotations
    // by other angles commute with a display that does not mirror.
    return DisplayMatrixOf(chain.turn.Inverse().Then(shown.turn).Then(chain.turn));
}

}  // namespace effectsff
