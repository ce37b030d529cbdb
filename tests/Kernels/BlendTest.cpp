/*
 * Checks the blend kernels, which mix one or two pictures into a destination by opacity, an alpha
 * plane or 16-bit weights. A table wraps each byte-weighted kernel in one common call, so the same
 * loops can run its forms on random planes and compare the vector results with the portable one.
 * The accurate blend is tested apart, because its portable form counts a line size differently and
 * rounds differently. Worked values then fix the arithmetic itself, which comparing forms alone
 * would not. The last tests cover empty sizes and the guard page that the others depend on.
 */
#include "Kernels/EffectsFFKernels.h"

#include "GuardedBuffer.h"
#include "ProcessorForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Plain means the kernel's name without a suffix.
enum class Form { CPP, SSE2, Plain, AVX2, AVX512 };
// The forms that run without asking about the processor. AVX2 and AVX-512 are left out and have
// tests of their own that can be skipped.
constexpr Form VECTOR_FORMS[] = {Form::SSE2, Form::Plain};

const char* Name(Form form) {
    // Suffixes for failure messages. Plain has no test of its own and takes the last branch.
    return form == Form::CPP      ? "_CPP"
           : form == Form::SSE2   ? "_SSE2"
           : form == Form::AVX2   ? "_AVX2"
           : form == Form::AVX512 ? "_AVX512"
                                  : "(plain)";
}

// Chooses one of five function pointers of the same type. Since the types are equal, two arguments
// in the wrong order would still compile and test the wrong form. Plain is what remains when no
// other form matches.
template <class Fn>
Fn* Pick(Form form, Fn* cpp, Fn* sse2, Fn* plain, Fn* avx2, Fn* avx512) {
    return form == Form::CPP      ? cpp
           : form == Form::SSE2   ? sse2
           : form == Form::AVX2   ? avx2
           : form == Form::AVX512 ? avx512
                                  : plain;
}

using kerneltest::HasAvx2;
using kerneltest::HasAvx512;

// Planes as the kernels see them: the destination plus up to three inputs.
struct Planes {
    // May also appear among the inputs below, when a case blends a plane with itself as the
    // destination.
    uint8_t* dst;
    uint32_t dstLineSize;
    // Slots past the kernel's number of inputs stay null, and the kernel's runner does not read
    // them.
    const uint8_t* in[3];
    uint32_t inLineSize[3];
};

using Runner = void (*)(Form, const Planes&, uint32_t width, uint32_t height, uint8_t opacity);

// A kernel with what the shared loops need to build planes for it. The runner hides the differing
// argument lists.
struct BlendKernel {
    const char* name;
    uint32_t bytesPerPixel;
    int inputs;       // planes besides the destination
    // An alpha plane comes after these and is never made the destination. exBlendPlaneAlpha has 3
    // inputs and 2 of them hold pixels, so inputs 0 and 1 are tried as the destination and input 2
    // is not.
    int pixelInputs;  // leading inputs that may be the destination plane itself
    Runner run;
};

// The order matters: the worked tests below take entries 0 to 2 as the plane kernels and 3 and 4
// as the packed ones by index. Add new entries at the end.
const BlendKernel BLEND_KERNELS[] = {
    {"BlendPlane", 1, 1, 1,
     [](Form f, const Planes& p, uint32_t w, uint32_t h, uint8_t o) {
         // Pick returns the function and the second pair of brackets calls it. The lambda captures
         // nothing, so it converts to the Runner pointer.
         Pick(f, BlendPlane_CPP, BlendPlane_SSE2, BlendPlane, BlendPlane_AVX2, BlendPlane_AVX512)(
             p.dst, p.dstLineSize, p.in[0], p.inLineSize[0], w, h, o);
     }},
    {"BlendPlaneAlpha", 1, 2, 1,
     [](Form f, const Planes& p, uint32_t w, uint32_t h, uint8_t o) {
         Pick(f, BlendPlaneAlpha_CPP, BlendPlaneAlpha_SSE2, BlendPlaneAlpha, BlendPlaneAlpha_AVX2,
              BlendPlaneAlpha_AVX512)(p.dst, p.dstLineSize, p.in[0], p.inLineSize[0], p.in[1],
                                      p.inLineSize[1], w, h, o);
     }},
    {"exBlendPlaneAlpha", 1, 3, 2,
     [](Form f, const Planes& p, uint32_t w, uint32_t h, uint8_t o) {
         Pick(f, exBlendPlaneAlpha_CPP, exBlendPlaneAlpha_SSE2, exBlendPlaneAlpha,
              exBlendPlaneAlpha_AVX2,
              exBlendPlaneAlpha_AVX512)(p.dst, p.dstLineSize, p.in[0], p.inLineSize[0], p.in[1],
                                        p.inLineSize[1], p.in[2], p.inLineSize[2], w, h, o);
     }},
    {"BlendRGBA32", 4, 1, 1,
     [](Form f, const Planes& p, uint32_t w, uint32_t h, uint8_t o) {
         Pick(f, BlendRGBA32_CPP, BlendRGBA32_SSE2, BlendRGBA32, BlendRGBA32_AVX2,
              BlendRGBA32_AVX512)(p.dst, p.dstLineSize, p.in[0], p.inLineSize[0], w, h, o);
     }},
    {"BlendARGB32", 4, 1, 1,
     [](Form f, const Planes& p, uint32_t w, uint32_t h, uint8_t o) {
         Pick(f, BlendARGB32_CPP, BlendARGB32_SSE2, BlendARGB32, BlendARGB32_AVX2,
              BlendARGB32_AVX512)(p.dst, p.dstLineSize, p.in[0], p.inLineSize[0], w, h, o);
     }},
};

// Widths 1..70 cover every tail length around the first blocks; the large
// ones cover long block runs.
std::vector<uint32_t> Widths() {
    std::vector<uint32_t> widths;
    for (uint32_t w = 1; w <= 70; ++w) {
        widths.push_back(w);
    }
    for (uint32_t w : {128u, 1000u, 1923u}) {
        widths.push_back(w);
    }
    return widths;
}

// Extra bytes per row for the destination and each input: line sizes at the
// row's width, just above it, and well above it (all different per plane, so
// a kernel that steps one plane by another's line size shows).
constexpr uint32_t PADDINGS[][4] = {{0, 0, 0, 0}, {1, 3, 2, 5}, {77, 40, 99, 27}};

// Both ends of the range and values in between. When cases take them in turn, case n uses entry n
// % 6.
constexpr uint8_t OPACITIES[] = {0, 255, 128, 1, 200, 77};

// Turns a buffer index into a place in the plane: index 50 at line size 24 is row 2, byte 2.
std::string Where(size_t index, uint32_t lineSize) {
    std::ostringstream out;
    out << "first difference at row " << index / lineSize << ", byte " << index % lineSize;
    return out.str();
}

::testing::AssertionResult SameBytes(const std::vector<uint8_t>& expected,
                                     const std::vector<uint8_t>& actual, uint32_t lineSize) {
    // Walks the second buffer for the length of the first, so both must have the same size; here
    // they come from planes of equal shape.
    const auto diff = std::mismatch(expected.begin(), expected.end(), actual.begin());
    if (diff.first == expected.end()) {
        return ::testing::AssertionSuccess();
    }
    // Converted to int before printing, since a uint8_t would be printed as a character.
    const size_t index = size_t(diff.first - expected.begin());
    return ::testing::AssertionFailure() << Where(index, lineSize) << ": expected "
                                         << int(*diff.first) << ", got " << int(*diff.second);
}

// Bytes between the end of a row's width and the next row must keep their value.
::testing::AssertionResult PaddingKept(const std::vector<uint8_t>& before,
                                       const std::vector<uint8_t>& after, uint32_t rowBytes,
                                       uint32_t lineSize) {
    for (size_t i = 0; i < before.size(); ++i) {
        // The position within its row decides: at line size 24 and 19 row bytes, positions 19 to
        // 23 are padding. With no padding the condition is never true and the check passes.
        if (i % lineSize >= rowBytes && before[i] != after[i]) {
            return ::testing::AssertionFailure() << "padding written, " << Where(i, lineSize);
        }
    }
    return ::testing::AssertionSuccess();
}

// Lets GoogleTest print the kernel's name when it shows the parameter.
void PrintTo(const BlendKernel& k, std::ostream* out) {
    *out << k.name;
}

class BlendForms : public ::testing::TestWithParam<BlendKernel> {};

// The given vector forms against the portable form on random data, with
// every plane ending at a guard page: every width, the given heights, line
// sizes at, just above and well above the width, a separate destination and
// each input that may be the destination. With everyOpacity each case runs
// at every opacity, otherwise the cases take the opacities in turn.
void CheckAgainstThePortableForm(const BlendKernel& k, std::initializer_list<Form> forms,
                                 std::initializer_list<uint32_t> heights, bool everyOpacity) {
    std::mt19937 rng(42);
    // Counts across all widths, heights, paddings and aliases, so the opacities keep rotating over
    // the cases instead of starting again at each width.
    size_t caseIndex = 0;
    for (uint32_t w : Widths()) {
        for (uint32_t h : heights) {
            for (const auto& pad : PADDINGS) {
                // -1 means a separate destination; other values name the input that is the
                // destination. For BlendPlane this runs -1 and 0, for exBlendPlaneAlpha -1, 0 and
                // 1.
                for (int alias = -1; alias < k.pixelInputs; ++alias) {
                    for (size_t o = 0; o < (everyOpacity ? std::size(OPACITIES) : 1); ++o) {
                        // The counter moves only in the branch that takes opacities in turn,
                        // because the conditional operator evaluates just the chosen side.
                        const uint8_t opacity =
                            OPACITIES[everyOpacity ? o : caseIndex++ % std::size(OPACITIES)];
                        const uint32_t rowBytes = w * k.bytesPerPixel;
                        std::vector<GuardedPlane> inputs;
                        for (int i = 0; i < k.inputs; ++i) {
                            // Padding entry 0 belongs to the destination, so input i uses entry 1
                            // + i.
                            inputs.emplace_back(rowBytes, h, rowBytes + pad[1 + i]);
                            inputs.back().fill(rng);
                        }
                        GuardedPlane initial(rowBytes, h, rowBytes + pad[0]);
                        initial.fill(rng);
                        // The common starting point. Blending reads the destination as well, so
                        // results can only be compared if each form begins with these bytes.
                        const std::vector<uint8_t> before = initial.buffer.bytes();

                        // Runs one form on a fresh destination and returns the whole buffer,
                        // padding included.
                        auto run = [&](Form form) {
                            GuardedPlane dst(rowBytes, h, initial.lineSize);
                            dst.buffer.assign(before);
                            Planes p{dst.data(), dst.lineSize, {}, {}};
                            for (int i = 0; i < k.inputs; ++i) {
                                // An aliased input takes the pointer and line size of the new
                                // destination, so the kernel reads the starting bytes there and
                                // inputs[i] goes unused in that case.
                                const bool isDst = i == alias;
                                p.in[i] = isDst ? dst.data() : inputs[i].data();
                                p.inLineSize[i] = isDst ? dst.lineSize : inputs[i].lineSize;
                            }
                            k.run(form, p, w, h, opacity);
                            return dst.buffer.bytes();
                        };
                        const std::vector<uint8_t> portable = run(Form::CPP);

                        const std::string where =
                            "width " + std::to_string(w) + ", height " + std::to_string(h) +
                            ", line size " + std::to_string(initial.lineSize) + ", opacity " +
                            std::to_string(opacity) +
                            (alias < 0
                                 ? ", separate destination"
                                 : ", input " + std::to_string(alias) + " is the destination");
                        // Checked for the portable form only: the vector forms are compared with
                        // it over the whole buffer, so they can't touch padding either without
                        // failing below.
                        ASSERT_TRUE(PaddingKept(before, portable, rowBytes, initial.lineSize))
                            << k.name << "_CPP, " << where;
                        for (Form form : forms) {
                            ASSERT_TRUE(SameBytes(portable, run(form), initial.lineSize))
                                << k.name << Name(form) << ", " << where;
                        }
                    }
                }
            }
        }
    }
}

TEST_P(BlendForms, VectorFormsWriteTheSameBytesAsThePortableForm) {
    CheckAgainstThePortableForm(GetParam(), {VECTOR_FORMS[0], VECTOR_FORMS[1]}, {1, 2, 3, 4, 5},
                                false);
}

// Rows of every length around the 32-byte blocks and their last block, rows
// joined into one where line size equals width, at every opacity.
TEST_P(BlendForms, Avx2FormWritesTheSameBytesAsThePortableForm) {
    // The skip must come first, before an AVX2 instruction can run.
    SKIP_WITHOUT_AVX2();
    // Three heights instead of five, but all six opacities for each case.
    CheckAgainstThePortableForm(GetParam(), {Form::AVX2}, {1, 2, 5}, true);
}

// Rows of every length around the 64-byte blocks and their last block, and
// the rows shorter than a block that go to the AVX2 row.
TEST_P(BlendForms, Avx512FormWritesTheSameBytesAsThePortableForm) {
    SKIP_WITHOUT_AVX512();
    CheckAgainstThePortableForm(GetParam(), {Form::AVX512}, {1, 2, 5}, true);
}

// Takes the table by value into the parameters; the names go into the test names and so must stay
// unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(Kernels, BlendForms, ::testing::ValuesIn(BLEND_KERNELS),
                         [](const auto& info) { return std::string(info.param.name); });

// BlendPlaneAlphaAccurate -------------------------------------------------

void RunAccurate(Form form, uint8_t* dst, uint32_t dstLineSize, const uint8_t* s1,
                 uint32_t s1LineSize, const uint8_t* s2, uint32_t s2LineSize,
                 const uint8_t* weights, uint32_t weightsLineSizeBytes, uint32_t w, uint32_t h) {
    // The planes are byte buffers, while the kernels take 16-bit weights.
    const auto* w16 = reinterpret_cast<const uint16_t*>(weights);
    if (form == Form::CPP) {
        // The portable form counts the weights' line size in 16-bit elements.
        BlendPlaneAlphaAccurate_CPP(dst, dstLineSize, s1, s1LineSize, s2, s2LineSize, w16,
                                    weightsLineSizeBytes / 2, w, h);
    } else {
        // The portable form has already been handled, so its place in this call only fills Pick's
        // argument list. These forms take the weights' line size in bytes, unhalved.
        Pick(form, BlendPlaneAlphaAccurate_CPP, BlendPlaneAlphaAccurate_SSE2,
             BlendPlaneAlphaAccurate, BlendPlaneAlphaAccurate_AVX2, BlendPlaneAlphaAccurate_AVX512)(
            dst, dstLineSize, s1, s1LineSize, s2, s2LineSize, w16, weightsLineSizeBytes, w, h);
    }
}

// One random case of the accurate blend: planes ending at guard pages, the
// destination separate (alias -1) or source 1 or 2 itself (alias 0 or 1).
struct AccurateCase {
    // Declared before the planes on purpose: members are initialised in the order of declaration,
    // and the planes are sized from w and h.
    uint32_t w, h;
    int alias;
    // Each weight is two bytes, so that plane is twice as wide in bytes as the others. initial
    // only holds the starting destination; Run works on copies of it.
    GuardedPlane s1, s2, weights, initial;
    // What the kernel finds in each plane at the start, kept for computing the expected values
    // after a run.
    std::vector<uint8_t> before, s1Before, s2Before;

    // Draws all random data here, once. The forms run on the finished case then see the same
    // input.
    AccurateCase(std::mt19937& rng, uint32_t w_, uint32_t h_, const uint32_t* pad, int alias_)
        : w(w_),
          h(h_),
          alias(alias_),
          s1(w, h, w + pad[1]),
          s2(w, h, w + pad[2]),
          weights(2 * w, h, 2 * (w + pad[3])),
          initial(w, h, w + pad[0]) {
        // The upper bound is included, since 256 is the weight that gives source 2 in full; it
        // does not fit in a byte.
        std::uniform_int_distribution<uint16_t> weight(0, 256);
        s1.fill(rng);
        s2.fill(rng);
        initial.fill(rng);
        // Fills the padding between rows too, so weights read from there are also in range. The
        // condition keeps the two-byte write inside the buffer.
        for (size_t i = 0; i + 1 < weights.buffer.size(); i += 2) {
            const uint16_t value = weight(rng);
            std::memcpy(weights.data() + i, &value, 2);
        }
        before = initial.buffer.bytes();
        // An aliased source is the destination itself, so its values are the starting bytes of
        // that plane and not those of s1.
        s1Before = alias == 0 ? before : s1.buffer.bytes();
        s2Before = alias == 1 ? before : s2.buffer.bytes();
    }

    // Leaves the case unchanged, so it can be called for one form after another and in any order.
    std::vector<uint8_t> Run(Form form) const {
        GuardedPlane dst(w, h, initial.lineSize);
        dst.buffer.assign(before);
        // The references point at the fresh destination when aliased, so its line size is passed
        // along with its data.
        const GuardedPlane& a = alias == 0 ? dst : s1;
        const GuardedPlane& b = alias == 1 ? dst : s2;
        RunAccurate(form, dst.data(), dst.lineSize, a.data(), a.lineSize, b.data(), b.lineSize,
                    weights.data(), weights.lineSize, w, h);
        return dst.buffer.bytes();
    }

    std::string Where() const {
        return "width " + std::to_string(w) + ", height " + std::to_string(h) + ", line size " +
               std::to_string(initial.lineSize) + ", alias " + std::to_string(alias);
    }
};

// Calls check with a new random case for each width, height, padding and alias. The fixed seed
// gives the same sequence of cases for the same list of heights.
template <class Check>
void ForEachAccurateCase(std::initializer_list<uint32_t> heights, Check check) {
    std::mt19937 rng(7);
    for (uint32_t w : Widths()) {
        for (uint32_t h : heights) {
            for (const auto& pad : PADDINGS) {
                for (int alias = -1; alias < 2; ++alias) {
                    check(AccurateCase(rng, w, h, pad, alias));
                    // A fatal assertion inside check leaves only that function, so the loops have
                    // to look for it; without this, one fault would be reported again for case
                    // after case.
                    if (::testing::Test::HasFatalFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

// The vector form computes floor((s1 * (256 - w) + s2 * w) / 256); the
// portable form rounds the weighted difference toward zero instead, so it is
// equal where s2 >= s1 and may be one more where s2 < s1.
TEST(BlendPlaneAlphaAccurate, FormsAgreeExceptForTheDocumentedRounding) {
    // Compares in two steps: the plain and SSE2 forms must match byte for byte, then SSE2 is held
    // to the formula and the portable form to its allowed difference from SSE2.
    ForEachAccurateCase({1, 2, 3, 4, 5}, [](const AccurateCase& c) {
        const std::vector<uint8_t> cpp = c.Run(Form::CPP);
        const std::vector<uint8_t> sse2 = c.Run(Form::SSE2);
        const std::vector<uint8_t> plain = c.Run(Form::Plain);
        const std::string where = c.Where();
        const uint32_t lineSize = c.initial.lineSize;
        ASSERT_TRUE(SameBytes(sse2, plain, lineSize)) << where;
        ASSERT_TRUE(PaddingKept(c.before, cpp, c.w, lineSize)) << where;
        ASSERT_TRUE(PaddingKept(c.before, sse2, c.w, lineSize)) << where;
        // Only the picture's own pixels are computed here; the padding was covered by the two
        // checks above.
        for (uint32_t y = 0; y < c.h; ++y) {
            for (uint32_t x = 0; x < c.w; ++x) {
                // The saved bytes follow the line size of the plane they came from, which is the
                // destination's for an aliased source.
                const int v1 =
                    c.s1Before[size_t(y) * (c.alias == 0 ? lineSize : c.s1.lineSize) + x];
                const int v2 =
                    c.s2Before[size_t(y) * (c.alias == 1 ? lineSize : c.s2.lineSize) + x];
                uint16_t wt;
                std::memcpy(&wt, c.weights.row(y) + 2 * x, 2);
                // The sum is never negative, so the shift is a true floor: 10 and 5 at weight 128
                // give 1280 + 640 = 1920, and >> 8 gives 7.
                const int floored = (v1 * (256 - wt) + v2 * wt) >> 8;
                const size_t i = size_t(y) * lineSize + x;
                ASSERT_EQ(sse2[i], floored) << where << ", row " << y << ", x " << x;
                // For the same 10 and 5 the portable form gives 10 + (-640 / 256) = 10 - 2 = 8, so
                // the difference is 1.
                const int delta = int(cpp[i]) - int(sse2[i]);
                if (v2 >= v1) {
                    ASSERT_EQ(delta, 0) << where << ", row " << y << ", x " << x;
                } else {
                    // 0 occurs where the weighted difference divides evenly, as at weights 0 and
                    // 256.
                    ASSERT_TRUE(delta == 0 || delta == 1) << where << ", row " << y << ", x " << x;
                }
            }
        }
    });
}

// The AVX2 form regroups the weights for its 128-bit halves: it must still
// give the SSE2 form's bytes (checked against the formula above).
TEST(BlendPlaneAlphaAccurate, Avx2FormWritesTheSameBytesAsTheSse2Form) {
    SKIP_WITHOUT_AVX2();
    ForEachAccurateCase({1, 2, 5}, [](const AccurateCase& c) {
        // The whole buffers are compared, so a write into the padding fails as well.
        ASSERT_TRUE(SameBytes(c.Run(Form::SSE2), c.Run(Form::AVX2), c.initial.lineSize))
            << c.Where();
    });
}

// The AVX-512 form regroups the weights for its 128-bit quarters.
TEST(BlendPlaneAlphaAccurate, Avx512FormWritesTheSameBytesAsTheSse2Form) {
    SKIP_WITHOUT_AVX512();
    // Uses the same seed and heights as the AVX2 test, so both wide forms meet the same cases.
    ForEachAccurateCase({1, 2, 5}, [](const AccurateCase& c) {
        ASSERT_TRUE(SameBytes(c.Run(Form::SSE2), c.Run(Form::AVX512), c.initial.lineSize))
            << c.Where();
    });
}

// Worked values ------------------------------------------------------------

enum class PlaneKernel { Plane, Alpha, ExAlpha, Accurate };

// One set of constant inputs and the byte it must give. Each kernel reads only its own fields;
// those it ignores are set to 0 in the table.
struct WorkedValue {
    const char* what;
    PlaneKernel kernel;
    uint8_t dst, s1, s2, alpha;  // s1 is the source of the two-plane kernels
    uint16_t weight;
    uint8_t opacity;
    // The two differ in a single row of the table, 8 against 7, where the accurate blend rounds a
    // negative difference.
    uint8_t expectedCpp, expectedVector;
};

// Some sums behind these: 100 * 255 >> 8 = 99 and 255 * 255 >> 8 = 254. The row with alpha 128
// fits (250 * 128 + 10 * 127) >> 8 = 33270 >> 8 = 129.
const WorkedValue WORKED_VALUES[] = {
    {"opacity 255 copies the source", PlaneKernel::Plane, 17, 200, 0, 0, 0, 255, 200, 200},
    {"opacity 0 turns 255 over 0 into 254", PlaneKernel::Plane, 255, 0, 0, 0, 0, 0, 254, 254},
    {"alpha 0 leaves (d * 255) >> 8", PlaneKernel::Alpha, 100, 200, 0, 0, 0, 255, 99, 99},
    // Truncation: full alpha at full opacity weighs the source by 255/256.
    {"alpha 255, opacity 255 gives (s * 255) >> 8", PlaneKernel::Alpha, 0, 255, 0, 255, 0, 255, 254,
     254},
    {"s2 over s1 at alpha 128", PlaneKernel::ExAlpha, 0, 10, 250, 128, 0, 255, 129, 129},
    {"opacity halves the alpha", PlaneKernel::ExAlpha, 0, 0, 200, 255, 0, 127, 99, 99},
    {"weight 0 gives s1", PlaneKernel::Accurate, 0, 10, 5, 0, 0, 0, 10, 10},
    {"weight 256 gives s2", PlaneKernel::Accurate, 0, 10, 5, 0, 256, 0, 5, 5},
    {"rounding toward zero vs floor", PlaneKernel::Accurate, 0, 10, 5, 0, 128, 0, 8, 7},
    {"forms agree for s2 >= s1", PlaneKernel::Accurate, 0, 5, 10, 0, 128, 0, 7, 7},
};

// Rows of 19 bytes run one whole block and a 3-byte tail in the vector forms.
TEST(BlendPlaneKernels, WorkedValues) {
    // Line size 24 leaves five padding bytes after the 19 pixels of the first row.
    constexpr uint32_t W = 19, H = 2, LINE = 24;
    for (const WorkedValue& v : WORKED_VALUES) {
        for (Form form : {Form::CPP, Form::SSE2, Form::Plain}) {
            GuardedPlane dst(W, H, LINE), s1(W, H, LINE), s2(W, H, LINE), alpha(W, H, LINE);
            GuardedPlane weights(2 * W, H, 2 * LINE);
            // Fills the padding as well, so the check below can expect v.dst there.
            std::memset(dst.data(), v.dst, dst.buffer.size());
            std::memset(s1.data(), v.s1, s1.buffer.size());
            std::memset(s2.data(), v.s2, s2.buffer.size());
            std::memset(alpha.data(), v.alpha, alpha.buffer.size());
            for (size_t i = 0; i < weights.buffer.size(); i += 2) {
                std::memcpy(weights.data() + i, &v.weight, 2);
            }
            // The two-plane kernel takes alpha as input 1, while the three-plane kernel takes it
            // as input 2. BlendPlane reads only input 0, so it can share the first set.
            const Planes two{dst.data(), LINE, {s1.data(), alpha.data()}, {LINE, LINE}};
            const Planes three{
                dst.data(), LINE, {s1.data(), s2.data(), alpha.data()}, {LINE, LINE, LINE}};
            // The indexes rely on the order of BLEND_KERNELS. The accurate blend isn't in that
            // table and is called directly.
            switch (v.kernel) {
                case PlaneKernel::Plane:
                    BLEND_KERNELS[0].run(form, two, W, H, v.opacity);
                    break;
                case PlaneKernel::Alpha:
                    BLEND_KERNELS[1].run(form, two, W, H, v.opacity);
                    break;
                case PlaneKernel::ExAlpha:
                    BLEND_KERNELS[2].run(form, three, W, H, v.opacity);
                    break;
                case PlaneKernel::Accurate:
                    RunAccurate(form, dst.data(), LINE, s1.data(), LINE, s2.data(), LINE,
                                weights.data(), weights.lineSize, W, H);
                    break;
            }
            const uint8_t expected = form == Form::CPP ? v.expectedCpp : v.expectedVector;
            for (uint32_t y = 0; y < H; ++y) {
                const uint32_t bytes = y + 1 < H ? LINE : W;  // the last row ends at the guard
                // Goes through the padding of the first row too, where the old destination value
                // must still stand.
                for (uint32_t x = 0; x < bytes; ++x) {
                    ASSERT_EQ(int(dst.row(y)[x]), x < W ? int(expected) : int(v.dst))
                        << v.what << ", " << Name(form) << ", row " << y << ", byte " << x;
                }
            }
        }
    }
}

// One worked pixel (a = 128 at opacity 255) over rows of 5 pixels, one whole
// block plus a 1-pixel tail; the destination's alpha byte keeps its value.
TEST(BlendPackedKernels, WorkedPixelKeepsTheDestinationAlpha) {
    // The alpha byte is last in the first layout and first in the second; the colours are the
    // same.
    struct Layout {
        const BlendKernel& kernel;
        uint8_t dst[4], src[4], expected[4];
    };
    // The expected colours fit (s * 128 + d * 127) >> 8: 200 over 10 gives 25600 + 1270 = 26870,
    // and >> 8 gives 104. The fourth value, 40, is the destination's own alpha.
    const Layout layouts[] = {
        {BLEND_KERNELS[3], {10, 20, 30, 40}, {200, 100, 50, 128}, {104, 59, 39, 40}},
        {BLEND_KERNELS[4], {40, 10, 20, 30}, {128, 200, 100, 50}, {40, 104, 59, 39}},
    };
    constexpr uint32_t W = 5;
    for (const Layout& l : layouts) {
        for (Form form : {Form::CPP, Form::SSE2, Form::Plain}) {
            GuardedPlane dst(4 * W, 1, 4 * W), src(4 * W, 1, 4 * W);
            for (uint32_t x = 0; x < W; ++x) {
                std::memcpy(dst.data() + 4 * x, l.dst, 4);
                std::memcpy(src.data() + 4 * x, l.src, 4);
            }
            l.kernel.run(form, Planes{dst.data(), 4 * W, {src.data()}, {4 * W}}, W, 1, 255);
            for (uint32_t i = 0; i < 4 * W; ++i) {
                // All five pixels are equal, so i % 4 finds the expected byte, and a fault in the
                // tail shows as a byte index of 16 or more.
                ASSERT_EQ(int(dst.data()[i]), int(l.expected[i % 4]))
                    << l.kernel.name << Name(form) << ", byte " << i;
            }
        }
    }
}

TEST(BlendPackedKernels, RandomPicturesKeepEveryDestinationAlphaByte) {
    std::mt19937 rng(3);
    // 37 pixels make rows of 148 bytes, with eight more of padding.
    constexpr uint32_t W = 37, H = 3, LINE = 4 * W + 8;
    for (int k = 3; k <= 4; ++k) {
        // Entry 3 of the table keeps alpha in the last byte of a pixel, entry 4 in the first.
        const uint32_t alphaByte = k == 3 ? 3 : 0;
        for (Form form : {Form::CPP, Form::SSE2, Form::Plain}) {
            GuardedPlane dst(4 * W, H, LINE), src(4 * W, H, LINE);
            dst.fill(rng);
            src.fill(rng);
            // Taken after the random fill and before the blend, as the kernel works in place.
            const std::vector<uint8_t> before = dst.buffer.bytes();
            BLEND_KERNELS[k].run(form, Planes{dst.data(), LINE, {src.data()}, {LINE}}, W, H, 200);
            for (uint32_t y = 0; y < H; ++y) {
                for (uint32_t x = 0; x < W; ++x) {
                    const size_t i = size_t(y) * LINE + 4 * x + alphaByte;
                    // Checks the alpha bytes only; the colours are covered by the comparison of
                    // the forms.
                    ASSERT_EQ(dst.data()[i], before[i])
                        << BLEND_KERNELS[k].name << Name(form) << ", row " << y << ", pixel " << x;
                }
            }
        }
    }
}

// A zero width or height touches nothing: every plane here is empty and
// starts right at a guard page.
TEST(BlendKernels, ZeroWidthOrHeightTouchesNothing) {
    GuardedBuffer empty(0);
    uint8_t* p = empty.data();
    for (const BlendKernel& k : BLEND_KERNELS) {
        for (Form form : {Form::CPP, Form::SSE2, Form::Plain}) {
            // The line sizes are not zero, so a kernel that looped over them or read ahead would
            // reach the guard page and fault.
            const Planes planes{p, 64, {p, p, p}, {64, 64, 64}};
            k.run(form, planes, 0, 5, 128);
            k.run(form, planes, 5, 0, 128);
        }
    }
    for (Form form : {Form::CPP, Form::SSE2, Form::Plain}) {
        // The weights' line size is given in bytes, 128 for 64 weights; RunAccurate halves it for
        // the portable form.
        RunAccurate(form, p, 64, p, 64, p, 64, p, 128, 0, 5);
        RunAccurate(form, p, 64, p, 64, p, 64, p, 128, 5, 0);
    }
}

// Shows that the guard page works. The other tests notice a read past a plane's end only because
// it faults.
TEST(GuardedBufferDeathTest, ReadingPastTheEndFaults) {
    GuardedBuffer buffer(17);
    // The read happens in a child process, so the fault ends that process and not the test run.
    // The volatile pointer keeps the compiler from dropping a read whose value is unused; index 17
    // is the first byte after the buffer.
    EXPECT_DEATH(
        {
            volatile const uint8_t* p = buffer.data();
            (void)p[17];
        },
        "");
}

}  // namespace
