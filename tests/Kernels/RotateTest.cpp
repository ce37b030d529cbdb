// The rotate kernel against the filter's per-pixel loop, written out here as
// the filter has it: every form, pixel sizes 1, 3 and 4, steps that land
// exactly on the edges of the written range and of the interior, bottom-up
// sources, slices, and tight planes ending at a guard page.
#include "Kernels/RotatePlane.h"
#include "Kernels/RotateRow.h"

#include "GuardedBuffer.h"
#include "ProcessorForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace EffectsFFKernels;

// One kernel under test; the row function is handed to RotateRows as its last argument, and the
// name shows up in the failure trace.
struct Form {
    const char* name;
    RotateInteriorRow row;
};

// The two portable entries are listed on every machine, while a vector form is added only when the
// processor reports its instructions, since calling it elsewhere would stop the test with an
// illegal instruction.
std::vector<Form> Forms() {
    std::vector<Form> forms = {{"_CPP", RotateInterior_CPP}, {"(plain)", nullptr}};
    if (kerneltest::HasAvx2())
        forms.push_back({"_AVX2", RotateInterior_AVX2});
    if (kerneltest::HasAvx512())
        forms.push_back({"_AVX512", RotateInterior_AVX512});
    return forms;
}

// The filter's loop: fill first, then every pixel whose sample falls within
// one pixel of the source, interpolated from clamped neighbours.
std::vector<uint8_t> Reference(RotatePlane const& p, RotationSteps k) {
    int const c = k.cosine, s = k.sine, step = p.step;
    // Rows are packed with no padding, so the result can be compared byte for byte with the tight
    // destination plane, and i % step stays in phase with the fill colour from row to row.
    std::vector<uint8_t> out(size_t(p.outWidth) * step * p.outHeight);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = p.fill[i % step];
    // Coordinates are 16.16 fixed point, measured from the centres of both pictures. With c =
    // 65536, s = 0 and both widths 5, xi is -131072 and the source centre adds 131072, so x starts
    // at 0 and the picture is copied unchanged.
    int const xi = -(p.outWidth - 1) * c / 2, yi = (p.outWidth - 1) * s / 2;
    int xprime = -(p.outHeight - 1) * s / 2, yprime = -(p.outHeight - 1) * c / 2;
    for (int j = 0; j < p.outHeight; ++j, xprime += s, yprime += c) {
        int x = xprime + xi + (1 << 16) * (p.inWidth - 1) / 2;
        int y = yprime + yi + (1 << 16) * (p.inHeight - 1) / 2;
        for (int i = 0; i < p.outWidth; ++i, x += c, y -= s) {
            // The shift rounds towards minus infinity: x = -16384 gives x1 = -1, and the matching
            // fraction below is 49152, not a negative number.
            int const x1 = x >> 16, y1 = y >> 16;
            if (!(x1 >= -1 && x1 <= p.inWidth && y1 >= -1 && y1 <= p.inHeight))
                continue;
            // At x1 = -1 the clamp makes ix 0 and ix1 1, so the border blends source pixels, not
            // the fill. At x1 = inWidth both are the last column, as they are throughout in a
            // source one pixel wide.
            int const ix = std::clamp(x1, 0, p.inWidth - 1), iy = std::clamp(y1, 0, p.inHeight - 1);
            int const ix1 = std::min(ix + 1, p.inWidth - 1), iy1 = std::min(iy + 1, p.inHeight - 1);
            int const fx = x & 0xFFFF, fy = y & 0xFFFF;
            for (int b = 0; b < step; ++b) {
                auto const at = [&](int sx, int sy) {
                    return p.src[sy * p.srcLineSize + sx * step + b];
                };
                // The two weights add up to 65536, so the sum is at most 255 * 65536 = 16711680
                // and fits an int. The vertical blend multiplies by up to 65536 again and needs 64
                // bits.
                int const s0 = ((1 << 16) - fx) * at(ix, iy) + fx * at(ix1, iy);
                int const s1 = ((1 << 16) - fx) * at(ix, iy1) + fx * at(ix1, iy1);
                out[(size_t(j) * p.outWidth + i) * step + b] =
                    uint8_t((int64_t((1 << 16) - fy) * s0 + int64_t(fy) * s1) >> 32);
            }
        }
    }
    return out;
}

TEST(RotateKernel, EveryFormWritesTheFiltersLoop) {
    // The fixed seed makes a failure repeatable on the same machine.
    std::mt19937 random(3);
    std::vector<RotationSteps> steps = {{1 << 16, 0},       {0, 1 << 16},         {-(1 << 16), 0},
                                        {0, -(1 << 16)},  // exact edges
                                        {1 << 15, 1 << 15}, {46341, 46341},       {1 << 16, 1},
                                        {-3, 1 << 16},      {1 << 14, -(1 << 17)}};
    // Arguments run from -10.000 to 9.999 in thousandths.
    for (int i = 0; i < 40; ++i)
        steps.push_back(RotationStepsFor((int(random() % 20000) - 10000) / 1000.0));
    int checked = 0;
    for (int step : {1, 3, 4}) {
        for (RotationSteps const k : steps) {
            int const inWidth = 1 + int(random() % 70), inHeight = 1 + int(random() % 50);
            int const outWidth = 1 + int(random() % 90), outHeight = 1 + int(random() % 60);
            bool const bottomUp = random() % 3 == 0;
            GuardedPlane source(uint32_t(inWidth * step), uint32_t(inHeight),
                                uint32_t(inWidth * step));
            source.fill(random);
            uint8_t const fill[4] = {uint8_t(random()), uint8_t(random()), uint8_t(random()),
                                     uint8_t(random())};
            RotatePlane plane;
            // A bottom-up source starts at the row last in memory and walks back with a negative
            // line size, so row 0 of the picture is the highest address.
            plane.src = bottomUp ? source.row(uint32_t(inHeight - 1)) : source.data();
            plane.srcLineSize = bottomUp ? -ptrdiff_t(inWidth * step) : inWidth * step;
            plane.inWidth = inWidth;
            plane.inHeight = inHeight;
            plane.outWidth = outWidth;
            plane.outHeight = outHeight;
            plane.step = step;
            plane.fill = fill;
            std::vector<uint8_t> const expected = Reference(plane, k);
            for (Form const& form : Forms()) {
                SCOPED_TRACE(std::string(form.name) + " step " + std::to_string(step) + " c " +
                             std::to_string(k.cosine) + " s " + std::to_string(k.sine) + " " +
                             std::to_string(inWidth) + "x" + std::to_string(inHeight) + " to " +
                             std::to_string(outWidth) + "x" + std::to_string(outHeight) +
                             (bottomUp ? " bottom-up" : ""));
                // Each form gets a destination of its own, so one form's output cannot pass for
                // another's.
                GuardedPlane out(uint32_t(outWidth * step), uint32_t(outHeight),
                                 uint32_t(outWidth * step));
                plane.dst = out.data();
                plane.dstLineSize = outWidth * step;
                // The split may be 0 or outHeight, which makes one slice empty. It is drawn once
                // per form, so the sizes of later cases depend on how many forms the processor
                // runs.
                int const split = int(random() % uint32_t(outHeight + 1));
                RotateRows(plane, k, 0, split, form.row);
                RotateRows(plane, k, split, outHeight, form.row);
                ASSERT_EQ(out.buffer.bytes(), expected);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
