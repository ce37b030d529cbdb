/*
 * Rotates rows of a plane by walking each output row along a straight line through the source in
 * 16.16 fixed point. RotateRows picks the pixel size, RotateStepRows finds where each row's line
 * starts, and Row solves for the pixel ranges that are filled, clamped or interpolated directly.
 * The ranges are found before any pixel is written, so the interior loops test no bounds. The one
 * shared state is the interior function pointer, which is set during static initialisation and
 * only read afterwards.
 */
#include "Kernels/RotatePlane.h"

#include "Kernels/Cpu.h"
#include "Kernels/RotateRow.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace EffectsFFKernels {

namespace {

constexpr int FIXP = 1 << 16;
constexpr int64_t FIXP2 = 1 << 20;
constexpr int64_t INT_PI = 3294199;  // pi in units of 1 / FIXP2, as the filter has it

// Folds the angle into [-pi/2, pi/2], where five series terms suffice. A negative angle becomes pi
// - a, which has the same sine and is positive, so the remainder below cannot be negative.
int64_t IntSin(int64_t a) {
    if (a < 0)
        a = INT_PI - a;
    a %= 2 * INT_PI;
    if (a >= INT_PI * 3 / 2)
        a -= 2 * INT_PI;
    if (a >= INT_PI / 2)
        a = INT_PI - a;
    int64_t const a2 = a * a / FIXP2;
    int64_t res = 0;
    // Each term comes from the one before: the divisor i * (i + 1) is 6, then 20, then 42.
    for (int i = 2; i < 11; i += 2) {
        res += a;
        a = -a * a2 / (FIXP2 * i * (i + 1));
    }
    // From 20 fraction bits to 16, rounded to nearest.
    return (res + 8) >> 4;
}

// Plain division truncates toward zero; here -5 / 3 gives -2, not -1.
int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// A half-open range of output pixels. Empty results are normalised to {0, 0}, so their position
// means nothing.
struct Span {
    int begin = 0, end = 0;
    Span Intersect(Span o) const {
        Span s{std::max(begin, o.begin), std::min(end, o.end)};
        return s.begin < s.end ? s : Span{};
    }
};

// The i in [0, n) with lo <= v + i * dv <= hi.
Span Within(int64_t v, int64_t dv, int64_t lo, int64_t hi, int n) {
    if (dv < 0)
        return Within(-v, -dv, -hi, -lo, n);
    if (dv == 0)
        return lo <= v && v <= hi ? Span{0, n} : Span{};
    // With v = -100000, dv = 65536, lo = 0 and hi = 200000, first is 2 and last is 4, giving {2,
    // 5}. Clamping happens in 64 bits, before the narrowing to int.
    int64_t const first = -FloorDiv(v - lo, dv);  // ceil((lo - v) / dv)
    int64_t const last = FloorDiv(hi - v, dv);
    Span const s{static_cast<int>(std::clamp<int64_t>(first, 0, n)),
                 static_cast<int>(std::clamp<int64_t>(last + 1, 0, n))};
    return s.begin < s.end ? s : Span{};
}

// The filter's sum, exactly: its products of 16-bit weights and samples.
inline uint8_t Bilinear(int s00, int s01, int s10, int s11, int fx, int fy) {
    int const s0 = (FIXP - fx) * s00 + fx * s01;
    int const s1 = (FIXP - fx) * s10 + fx * s11;
    // The weights sum to 2^32, so 255 everywhere stays 255. The result is truncated, not rounded.
    return static_cast<uint8_t>((int64_t(FIXP - fy) * s0 + int64_t(fy) * s1) >> 32);
}

// A pixel within a sample of the source's edge: the four samples clamped.
template <int STEP>
void EdgePixel(uint8_t* out, RotatePlane const& p, int x, int y) {
    int const maxX = p.inWidth - 1, maxY = p.inHeight - 1;
    int const x0 = std::clamp(x >> 16, 0, maxX), y0 = std::clamp(y >> 16, 0, maxY);
    // The neighbour follows the clamped x0: at x = -32768 columns 0 and 1 are blended equally.
    int const x1 = std::min(x0 + 1, maxX), y1 = std::min(y0 + 1, maxY);
    uint8_t const* const r0 = p.src + y0 * p.srcLineSize;
    uint8_t const* const r1 = p.src + y1 * p.srcLineSize;
    for (int k = 0; k < STEP; ++k) {
        out[k] = Bilinear(r0[x0 * STEP + k], r0[x1 * STEP + k], r1[x0 * STEP + k],
                          r1[x1 * STEP + k], x & 0xFFFF, y & 0xFFFF);
    }
}

// Locals only: stores through a byte pointer could otherwise alias every
// field of the plane and force a reload per pixel.
template <int STEP>
void Interior(uint8_t* __restrict out, uint8_t const* __restrict src, ptrdiff_t line, int x, int y,
              int c, int s, int n) {
    // One output row down moves the sample by (s, c), hence sine for x and cosine for y.
    int const aheadX = ROTATE_PREFETCH_ROWS * s, aheadY = ROTATE_PREFETCH_ROWS * c;
    for (int i = 0; i < n; ++i, x += c, y -= s) {
        __builtin_prefetch(src + ((y + aheadY) >> 16) * line + ((x + aheadX) >> 16) * STEP);
        uint8_t const* const q = src + (y >> 16) * line + (x >> 16) * STEP;
        int const fx = x & 0xFFFF, fy = y & 0xFFFF;
        for (int k = 0; k < STEP; ++k) {
            out[i * STEP + k] =
                Bilinear(q[k], q[STEP + k], q[line + k], q[line + STEP + k], fx, fy);
        }
    }
}

// The interior row the plain call takes (see Cpu.h).
RotateInteriorRow g_interior = RotateInterior_CPP;

// Exists to run the choice at load time. Until then g_interior already holds the portable row, so
// an earlier call still works.
[[maybe_unused]] const bool g_interiorChosen = [] {
    g_interior = Fastest(RotateInterior_CPP, RotateInterior_AVX2, RotateInterior_AVX512);
    return true;
}();

template <int STEP>
void Row(RotatePlane const& p, int c, int s, int x, int y, uint8_t* out, RotateInteriorRow row) {
    int const n = p.outWidth;
    // Written: the filter's range, a sample beyond each edge (clamped).
    Span const written =
        Within(x, c, -FIXP, int64_t(p.inWidth) * FIXP + FIXP - 1, n)
            .Intersect(Within(y, -int64_t(s), -FIXP, int64_t(p.inHeight) * FIXP + FIXP - 1, n));
    // Interior: both right and lower neighbours inside the source.
    Span interior =
        Within(x, c, 0, int64_t(p.inWidth - 1) * FIXP - 1, n)
            .Intersect(Within(y, -int64_t(s), 0, int64_t(p.inHeight - 1) * FIXP - 1, n));
    // Moving an empty interior to the end of the written span lets the first edge call cover that
    // whole span. Left at {0, 0}, the second edge call would start at pixel 0 and overwrite the
    // fill.
    if (interior.begin >= interior.end)
        interior = {written.end, written.end};
    auto const fill = [&](int from, int to) {
        if (STEP == 1) {
            std::memset(out + from, p.fill[0], size_t(std::max(to - from, 0)));
            return;
        }
        for (int i = from; i < to; ++i)
            std::memcpy(out + i * STEP, p.fill, STEP);
    };
    auto const edge = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            EdgePixel<STEP>(out + i * STEP, p, x + i * c, y - i * s);
    };
    fill(0, written.begin);
    edge(written.begin, interior.begin);
    auto const inside = [&](RotateInteriorRow run, int from, int to) {
        run(out + from * STEP, p.src, p.srcLineSize, x + from * c, y - from * s, c, s, to - from);
    };
    // The vector rows' gathers read the sample pair's two next bytes too, at
    // 32-bit offsets.
    bool const gathers = STEP == 1 && int64_t(std::abs(p.srcLineSize)) * p.inHeight < INT32_MAX;
    if (gathers) {
        // A gather reads four columns. With inWidth 10 the interior reaches column 8 but gathers
        // must start by column 6, so the remaining pixels take the scalar row.
        Span const gathered =
            interior.Intersect(Within(x, c, 0, int64_t(p.inWidth - 3) * FIXP - 1, n));
        if (gathered.begin < gathered.end) {
            inside(Interior<STEP>, interior.begin, gathered.begin);
            inside(row, gathered.begin, gathered.end);
            inside(Interior<STEP>, gathered.end, interior.end);
        } else {
            // An empty gathered span is {0, 0} and cannot serve as a split point.
            inside(Interior<STEP>, interior.begin, interior.end);
        }
    } else {
        inside(Interior<STEP>, interior.begin, interior.end);
    }
    edge(interior.end, written.end);
    fill(written.end, n);
}

template <int STEP>
void RotateStepRows(RotatePlane const& p, RotationSteps k, int firstRow, int endRow,
                    RotateInteriorRow row) {
    // The filter's origin terms, in its int arithmetic and order.
    int const c = k.cosine, s = k.sine;
    // These terms map the output's centre to the source's centre. At angle 0, with 5 columns out
    // and 3 in, x starts at -65536, one column left of the source.
    int const xi = -(p.outWidth - 1) * c / 2, yi = (p.outWidth - 1) * s / 2;
    int const xprime = -(p.outHeight - 1) * s / 2, yprime = -(p.outHeight - 1) * c / 2;
    for (int j = firstRow; j < endRow; ++j) {
        int const x = xprime + j * s + xi + FIXP * (p.inWidth - 1) / 2;
        int const y = yprime + j * c + yi + FIXP * (p.inHeight - 1) / 2;
        // j counts from the top of the plane, so every slice passes the same dst.
        Row<STEP>(p, c, s, x, y, p.dst + j * p.dstLineSize, row);
    }
}

}  // namespace

RotationSteps RotationStepsFor(double angle) {
    // FIXP * 16 is 2^20, the unit IntSin takes. Angle 0 yields cosine 65536 and sine 0.
    int const a = static_cast<int>(angle * FIXP * 16);
    return {static_cast<int>(IntSin(a + INT_PI / 2)), static_cast<int>(IntSin(a))};
}

// The vector rows also call this for the pixels left after their last full vector.
void RotateInterior_CPP(uint8_t* out, const uint8_t* src, ptrdiff_t lineSize, int x, int y, int c,
                        int s, int n) {
    Interior<1>(out, src, lineSize, x, y, c, s, n);
}

void RotateRows(RotatePlane const& plane, RotationSteps steps, int firstRow, int endRow,
                RotateInteriorRow interior) {
    // Only 1-byte planes end up calling this row; the other sizes use the scalar template.
    RotateInteriorRow const row = interior ? interior : g_interior;
    switch (plane.step) {
        case 1:
            return RotateStepRows<1>(plane, steps, firstRow, endRow, row);
        case 3:
            return RotateStepRows<3>(plane, steps, firstRow, endRow, row);
        case 4:
            return RotateStepRows<4>(plane, steps, firstRow, endRow, row);
        // Any other pixel size leaves the destination untouched.
        default:
            return;
    }
}

}  // namespace EffectsFFKernels
