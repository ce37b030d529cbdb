// One plane of FFmpeg's rotate filter (libavfilter 8, bilinear), computed
// with the filter's own fixed-point arithmetic so the bytes are the filter's,
// in a fraction of its time: each output row is split into the spans that
// are fill, that clamp at the source's edges, and the interior, where the
// four samples are read with no clamping. Internal to libEffectsFF (and the
// kernel tests' copy): nothing here is exported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace EffectsFFKernels {

// The filter's cosine and sine of an angle in radians, in 16.16 fixed point
// (a fifth-order Taylor series on integers, as the filter evaluates it).
// Angles up to MAX_ANGLE in magnitude: the filter converts the angle times
// 2^20 to an int.
struct RotationSteps {
    static constexpr double MAX_ANGLE = 2047;

    int cosine = 0;
    int sine = 0;
};
RotationSteps RotationStepsFor(double angle);

// A plane of `step`-byte pixels (1, 3 or 4; each byte interpolated alone).
// Line sizes may be negative. Planes up to MAX_SIDE pixels on each side,
// where the filter's int arithmetic cannot overflow.
struct RotatePlane {
    static constexpr int MAX_SIDE = 16384;

    const uint8_t* src = nullptr;
    ptrdiff_t srcLineSize = 0;
    int inWidth = 0, inHeight = 0;
    uint8_t* dst = nullptr;
    ptrdiff_t dstLineSize = 0;
    int outWidth = 0, outHeight = 0;
    int step = 1;
    // `step` bytes written where no source pixel lands.
    const uint8_t* fill = nullptr;
};

// Writes output rows [firstRow, endRow) of the plane; rows are independent,
// so slices of one plane may run on different threads. 1-byte planes run
// their interiors on `interior` (RotateRow.h), by default the widest form
// this processor has, chosen when the library is loaded; every form writes
// the same bytes.
using RotateInteriorRow = void (*)(uint8_t* out, const uint8_t* src, ptrdiff_t lineSize, int x,
                                   int y, int c, int s, int n);
void RotateRows(RotatePlane const& plane, RotationSteps steps, int firstRow, int endRow,
                RotateInteriorRow interior = nullptr);

}  // namespace EffectsFFKernels
