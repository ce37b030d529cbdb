#pragma once
// How pictures are turned upright: the display matrix a stream or its
// pictures carry, read the way ffmpeg's autorotate reads it, and the
// quarter turns and mirrors of an effect chain, composed into the matrix an
// output carries when its pictures stay as stored.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Tool.h"

namespace effectsff {

using DisplayMatrix = std::array<int32_t, 9>;

// One of the eight quarter turns and mirrors, as what it does to a pixel's
// place about the picture's centre (x to the right, y down):
// x' = xx x + xy y, y' = yx x + yy y.
struct Turn {
    int xx = 1, xy = 0, yx = 0, yy = 1;

    static Turn Clockwise() { return {0, -1, 1, 0}; }
    static Turn MirrorLeftRight() { return {-1, 0, 0, 1}; }
    static Turn MirrorTopBottom() { return {1, 0, 0, -1}; }

    // This turn, then `next`.
    Turn Then(Turn const& next) const;
    Turn Inverse() const { return {xx, yx, xy, yy}; }
    bool Mirrors() const { return xx * yy - xy * yx < 0; }
    bool SwapsSides() const { return xx == 0; }
    bool operator==(Turn const& o) const {
        return xx == o.xx && xy == o.xy && yx == o.yx && yy == o.yy;
    }
    bool operator!=(Turn const& o) const { return !(*this == o); }
};

// What turns pictures carrying `matrix` upright, as ffmpeg 5.1's
// autorotate chooses it: a quarter turn or mirror (`filter` is libavfilter's
// transpose, hflip or vflip), or else a rotation by `degrees` clockwise
// (`filter` is its rotate, on the picture's own canvas).
struct Upright {
    bool quarter = true;
    Turn turn;
    double degrees = 0;
    std::string filter;  // empty: nothing to do
};
Upright UprightOf(DisplayMatrix const& matrix);

// A display matrix that autorotate reads as `turn`.
DisplayMatrix DisplayMatrixOf(Turn const& turn);

// The turns an effect chain makes: quarter turns and mirrors in order, and
// whether a rotation by another angle is among them.
struct ChainTurns {
    Turn turn;
    bool otherAngle = false;
};
ChainTurns TurnsOf(std::vector<VideoEffect> const& chain);

// The matrix that shows the chain's output as the chain would show on the
// upright picture (its turns and mirrors as the viewer sees them), for
// pictures kept as stored with `input`. A UsageError when that cannot be
// composed exactly.
DisplayMatrix ComposeDisplayMatrix(DisplayMatrix const& input, ChainTurns const& chain);

}  // namespace effectsff
