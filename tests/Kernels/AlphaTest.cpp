/*
 * Checks alpha kernels that multiply a plane by alpha, shrink or repeat an alpha plane, or move
 * alpha into and out of packed pixels. A table gives each kernel its forms, the size of its output
 * and a plain element-by-element definition. The parameterised tests run that definition and the
 * forms on the same random planes and compare whole buffers, padding included. The AVX2 and
 * AVX-512 forms run only where the processor has them. Fixed examples, an insert and extract round
 * trip and empty sizes complete the checks.
 */
#include "Kernels/EffectsFFKernels.h"

#include "GuardedBuffer.h"
#include "ProcessorForms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kernel = void (*)(uint8_t*, uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t);
// Expected destination, computed one element at a time into a copy.
using Reference = void (*)(std::vector<uint8_t>& d, uint32_t dl, const uint8_t* s, uint32_t sl,
                           uint32_t w, uint32_t h);

// One kernel with its forms and what a test needs to size its planes. dstRowBytes and dstRows turn
// the source's width and height into the destination's. The reference edits a copy of the
// destination in place, as some kernels also read what they overwrite.
struct AlphaKernel {
    const char* name;
    Kernel plain, cpp, sse2, avx2, avx512;
    uint32_t (*dstRowBytes)(uint32_t width);
    uint32_t (*dstRows)(uint32_t height);
    uint32_t srcBytesPerPixel;
    Reference reference;
};

uint32_t Same(uint32_t n) {
    return n;
}
// Integer division drops the odd last column or row: 5 gives 2 and 1 gives 0.
uint32_t Half(uint32_t n) {
    return n / 2;
}
// Bytes in a row of interleaved pairs, two for each whole pair of source pixels: 5 gives 4.
uint32_t Even(uint32_t n) {
    return n / 2 * 2;
}
uint32_t Triple(uint32_t n) {
    return 3 * n;
}
uint32_t Quad(uint32_t n) {
    return 4 * n;
}

// Adding 1 to alpha makes 255 keep the value exactly, since 256 * d >> 8 is d, while 0 gives d >>
// 8, which is 0 for a byte. Alpha 127 on 200 gives 128 * 200 = 25600, and >> 8 gives 100.
uint8_t Mul(int a, int d) {
    return uint8_t(((a + 1) * d) >> 8);
}
// x and y count output pixels, so the block's top-left corner is at 2x, 2y. The sum is truncated,
// not rounded: 1, 1, 1 and 0 give 3 >> 2 = 0. The caller must keep x and y below half the width
// and height.
uint8_t Avg4(const uint8_t* s, uint32_t sl, uint32_t y, uint32_t x) {
    const uint8_t* a = s + size_t(2 * y) * sl + 2 * x;
    return uint8_t((a[0] + a[1] + a[sl] + a[sl + 1]) >> 2);
}

// A new entry is picked up by the parameterised tests and by the zero-size test. The form pointers
// must follow the order plain, portable, SSE2, AVX2, AVX-512: they share one type, so the compiler
// won't notice a swap.
const AlphaKernel ALPHA_KERNELS[] = {
    {"InlpaceMultiply", InlpaceMultiply, InlpaceMultiply_CPP, InlpaceMultiply_SSE2,
     InlpaceMultiply_AVX2, InlpaceMultiply_AVX512, Same, Same, 1,
     [](std::vector<uint8_t>& d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w,
        uint32_t h) {
         for (uint32_t y = 0; y < h; ++y)
             for (uint32_t x = 0; x < w; ++x)
                 d[y * dl + x] = Mul(s[y * sl + x], d[y * dl + x]);
     }},
    {"InlpaceMultiplyChroma", InlpaceMultiplyChroma, InlpaceMultiplyChroma_CPP,
     InlpaceMultiplyChroma_SSE2, InlpaceMultiplyChroma_AVX2, InlpaceMultiplyChroma_AVX512, Same,
     Same, 1,
     [](std::vector<uint8_t>& d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w,
        uint32_t h) {
         for (uint32_t y = 0; y < h; ++y)
             for (uint32_t x = 0; x < w; ++x) {
                 // Chroma is scaled around its neutral value 128, so the difference can be
                 // negative. Division rounds toward zero where a shift would round down: alpha 127
                 // on value 127 gives -128 / 256 = 0 and so 128, while a shift would give -1 and
                 // so 127.
                 const int t = (s[y * sl + x] + 1) * (d[y * dl + x] - 128);
                 d[y * dl + x] = uint8_t(t / 256 + 128);
             }
     }},
    {"InlpaceMultiplyRGBX", InlpaceMultiplyRGBX, InlpaceMultiplyRGBX_CPP, InlpaceMultiplyRGBX_SSE2,
     InlpaceMultiplyRGBX_AVX2, InlpaceMultiplyRGBX_AVX512, Quad, Same, 1,
     [](std::vector<uint8_t>& d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w,
        uint32_t h) {
         for (uint32_t y = 0; y < h; ++y)
             for (uint32_t x = 0; x < w; ++x)
                 for (uint32_t c : {0, 1, 2}) {
                     // Only bytes 0 to 2 of a pixel are scaled. Byte 3 stays as it was in the
                     // copy, so a kernel that changes it fails the comparison.
                     uint8_t& v = d[y * dl + 4 * x + c];
                     v = Mul(s[y * sl + x], v);
                 }
     }},
    {"InlpaceMultiplyXRGB", InlpaceMultiplyXRGB, InlpaceMultiplyXRGB_CPP, InlpaceMultiplyXRGB_SSE2,
     InlpaceMultiplyXRGB_AVX2, InlpaceMultiplyXRGB_AVX512, Quad, Same, 1,
     [](std::vector<uint8_t>& d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w,
        uint32_t h) {
         for (uint32_t y = 0; y < h; ++y)
             for (uint32_t x = 0; x < w; ++x)
                 for (uint32_t c : {1, 2, 3}) {
                     // The same product for the layout whose untouched byte comes first: bytes 1
                     // to 3 change and byte 0 stays.
                     uint8_t& v = d[y * dl + 4 * x + c];
                     v = Mul(s[y * sl + x], v);
                 }
     }},
    {"RepackAlpha_420", RepackAlpha_420, RepackAlpha_420_CPP, RepackAlpha_420_SSE2,
     RepackAlpha_420_AVX2, RepackAlpha_420_AVX512, Half, Half, 1,
     [](std::vector<uint8_t>& d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w,
        uint32_t h) {
         // Halving both limits keeps Avg4 inside the source. With an odd size the last row or
         // column is not read.
         for (uint32_t y = 0; y < h / 2; ++y)
             for (uint32_t x = 0; x < w / 2; ++x)
                 d[y * dl + x] = Avg4(s, sl, y, x);
     }},
    {"RepackAlpha_422", RepackAlpha_422, RepackAlpha_422_CPP, RepackAlpha_422_SSE2,
     RepackAlpha_422_AVX2, RepackAlpha_422_AVX512, Half, Same, 1,
     [](std::vector<uint8_t>& d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w,
        uint32_t h) {
         // Averages across only, so all rows are kept. The sum is made in int, so 255 + 255
         // doesn't wrap before the shift.
         for (uint32_t y = 0; y < h; ++y)
             for (uint32_t x = 0; x < w / 2; ++x)
                 d[y * dl + x] = uint8_t((s[y * sl + 2 * x] + s[y * sl + 2 * x + 1]) >> 1);
     }},
    {"RepackAlpha_NV12", RepackAlpha_NV12, RepackAlpha_NV12_CPP, RepackAlpha_NV12_SSE2,
     RepackAlpha_NV12_AVX2, RepackAlpha_NV12_AVX512, Even, Half, 1,
     [](std::vector<uint8_t>& d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w,
        uint32_t h) {
         // The one average goes into both bytes of an interleaved pair, so both chroma samples
         // there get the same alpha.
         for (uint32_t y = 0; y < h / 2; ++y)
             for (uint32_t x = 0; x < w / 2; ++x)
                 d[y * dl + 2 * x] = d[y * dl + 2 * x + 1] = Avg4(s, sl, y, x);
     }},
    {"RepackAlpha_440", RepackAlpha_440, RepackAlpha_440_CPP, RepackAlpha_440_SSE2,
     RepackAlpha_440_AVX2, RepackAlpha_440_AVX512, Same, Half, 1,
     [](std::vector<uint8_t>& d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w,
        uint32_t h) {
         // Averages each pair of rows at full width. An odd last row is left out, so a height of 1
         // writes nothing.
         for (uint32_t y = 0; y < h / 2; ++y)
             for (uint32_t x = 0; x < w; ++x)
                 d[y * dl + x] = uint8_t((s[2 * y * sl + x] + s[(2 * y + 1) * sl + x]) >> 1);
     }},
    {"RepackAlpha_RGB", RepackAlpha_RGB, RepackAlpha_RGB_CPP, RepackAlpha_RGB_SSE2,
     RepackAlpha_RGB_AVX2, RepackAlpha_RGB_AVX512, Triple, Same, 1,
     [](std::vector<uint8_t>& d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w,
        uint32_t h) {
         // x counts output bytes, and x / 3 is the pixel: bytes 0, 1 and 2 take alpha 0, and bytes
         // 3, 4 and 5 take alpha 1.
         for (uint32_t y = 0; y < h; ++y)
             for (uint32_t x = 0; x < 3 * w; ++x)
                 d[y * dl + x] = s[y * sl + x / 3];
     }},
    {"ExtractAlpha_ARGB", ExtractAlpha_ARGB, ExtractAlpha_ARGB_CPP, ExtractAlpha_ARGB_SSE2,
     ExtractAlpha_ARGB_AVX2, ExtractAlpha_ARGB_AVX512, Same, Same, 4,
     [](std::vector<uint8_t>& d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w,
        uint32_t h) {
         // The source has four bytes a pixel, hence the 4 in this table row; alpha is the first of
         // them.
         for (uint32_t y = 0; y < h; ++y)
             for (uint32_t x = 0; x < w; ++x)
                 d[y * dl + x] = s[y * sl + 4 * x];
     }},
    {"ExtractAlpha_RGBA", ExtractAlpha_RGBA, ExtractAlpha_RGBA_CPP, ExtractAlpha_RGBA_SSE2,
     ExtractAlpha_RGBA_AVX2, ExtractAlpha_RGBA_AVX512, Same, Same, 4,
     [](std::vector<uint8_t>& d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w,
        uint32_t h) {
         for (uint32_t y = 0; y < h; ++y)
             for (uint32_t x = 0; x < w; ++x)
                 d[y * dl + x] = s[y * sl + 4 * x + 3];
     }},
    {"InsertAlpha_ARGB", InsertAlpha_ARGB, InsertAlpha_CPP, InsertAlpha_ARGB_SSE2,
     InsertAlpha_ARGB_AVX2, InsertAlpha_ARGB_AVX512, Quad, Same, 1,
     [](std::vector<uint8_t>& d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w,
        uint32_t h) {
         // Writes one byte in four. The colour bytes keep their random values in the copy, so a
         // kernel that clears or copies over them fails.
         for (uint32_t y = 0; y < h; ++y)
             for (uint32_t x = 0; x < w; ++x)
                 d[y * dl + 4 * x] = s[y * sl + x];
     }},
    {"InsertAlpha_RGBA", InsertAlpha_RGBA, InsertAlpha_RGBA_CPP, InsertAlpha_RGBA_SSE2,
     InsertAlpha_RGBA_AVX2, InsertAlpha_RGBA_AVX512, Quad, Same, 1,
     [](std::vector<uint8_t>& d, uint32_t dl, const uint8_t* s, uint32_t sl, uint32_t w,
        uint32_t h) {
         for (uint32_t y = 0; y < h; ++y)
             for (uint32_t x = 0; x < w; ++x)
                 d[y * dl + 4 * x + 3] = s[y * sl + x];
     }},
};

// GoogleTest finds this by argument lookup and prints the kernel's name in place of the raw bytes
// of the struct.
void PrintTo(const AlphaKernel& k, std::ostream* out) {
    *out << k.name;
}

class AlphaForms : public ::testing::TestWithParam<AlphaKernel> {};

using kerneltest::HasAvx2;
using kerneltest::HasAvx512;

// A form with the suffix that failure messages add to the kernel's name.
struct Named {
    const char* name;
    Kernel form;
};

// The given forms against the element-wise definition, on random data with
// both planes ending at a guard page; bytes outside the kernel's elements
// must keep their value. Widths 1..70 cover every tail around the first
// 16-, 32- and 64-byte blocks of the kernels whose rows count pixels; those
// around 128 and 256 the same for the half-width averages (two source bytes
// per output byte); the large ones long runs of blocks.
void CheckAgainstTheDefinition(const AlphaKernel& k, std::initializer_list<Named> forms) {
    // A fixed seed makes the same planes on each run, so a failure can be repeated.
    std::mt19937 rng(11);
    std::vector<uint32_t> widths;
    for (uint32_t w = 1; w <= 70; ++w)
        widths.push_back(w);
    for (uint32_t w = 120; w <= 136; ++w)
        widths.push_back(w);
    for (uint32_t w = 250; w <= 262; ++w)
        widths.push_back(w);
    for (uint32_t w : {1001u, 1923u})
        widths.push_back(w);
    // Extra bytes per row, destination first and source second. With none the rows lie back to
    // back; unequal values show a kernel that steps one plane by the other's line size.
    constexpr uint32_t PADS[][2] = {{0, 0}, {1, 3}, {70, 45}};
    for (uint32_t w : widths) {
        for (uint32_t h = 1; h <= 5; ++h) {
            for (const auto& pad : PADS) {
                // Can be 0 rows, for the halving kernels at height 1; the form must then write
                // nothing.
                const uint32_t dstRow = k.dstRowBytes(w), dstRows = k.dstRows(h);
                const uint32_t srcRow = w * k.srcBytesPerPixel;
                GuardedPlane src(srcRow, h, srcRow + pad[1]);
                GuardedPlane initial(dstRow, dstRows, dstRow + pad[0]);
                src.fill(rng);
                initial.fill(rng);
                std::vector<uint8_t> expected = initial.buffer.bytes();
                // The definition uses the line size of initial, so the planes given to the forms
                // below must have the same one for byte positions to match.
                k.reference(expected, initial.lineSize, src.data(), src.lineSize, w, h);
                for (const Named& form : forms) {
                    GuardedPlane dst(dstRow, dstRows, initial.lineSize);
                    // Each form starts from the same bytes. This matters for the kernels that
                    // multiply in place, since a second form run on the first one's output would
                    // scale twice.
                    dst.buffer.assign(initial.buffer.bytes());
                    form.form(dst.data(), dst.lineSize, src.data(), src.lineSize, w, h);
                    const std::vector<uint8_t> actual = dst.buffer.bytes();
                    // Compares byte by byte, padding too, so the message can give the place: index
                    // 130 at line size 64 is row 2, byte 2.
                    for (size_t i = 0; i < actual.size(); ++i) {
                        ASSERT_EQ(int(actual[i]), int(expected[i]))
                            << k.name << form.name << ", width " << w << ", height " << h
                            << ", line sizes " << dst.lineSize << "/" << src.lineSize << ", row "
                            << i / dst.lineSize << ", byte " << i % dst.lineSize;
                    }
                }
            }
        }
    }
}

// Needs no processor check, since SSE2 is part of the x86-64 baseline.
TEST_P(AlphaForms, PortableSse2AndPlainFormsMatchTheDefinition) {
    const AlphaKernel& k = GetParam();
    CheckAgainstTheDefinition(
        k, {{" (plain)", k.plain}, {" (portable twin)", k.cpp}, {"_SSE2", k.sse2}});
}

TEST_P(AlphaForms, Avx2FormMatchesTheDefinition) {
    // Has to come before the kernel call, as running AVX2 code on a processor without it ends the
    // process with an illegal instruction.
    SKIP_WITHOUT_AVX2();
    CheckAgainstTheDefinition(GetParam(), {{"_AVX2", GetParam().avx2}});
}

TEST_P(AlphaForms, Avx512FormMatchesTheDefinition) {
    SKIP_WITHOUT_AVX512();
    CheckAgainstTheDefinition(GetParam(), {{"_AVX512", GetParam().avx512}});
}

// The kernel names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kernels, AlphaForms, ::testing::ValuesIn(ALPHA_KERNELS),
                         [](const auto& info) { return std::string(info.param.name); });

// Worked values ------------------------------------------------------------

std::vector<uint8_t> Apply(Kernel k, std::vector<uint8_t> dst, uint32_t dl,
                           const std::vector<uint8_t>& src, uint32_t sl, uint32_t w, uint32_t h) {
    // dst is a copy, so callers can pass the same vector again and compare the result with it.
    k(dst.data(), dl, src.data(), sl, w, h);
    return dst;
}

// For alpha 127 the sum is (127 + 1) * 200 >> 8 = 100; for alpha 255 the factor is 256, so all
// eight values come back unchanged.
TEST(InlpaceMultiply, WorkedValues) {
    for (Kernel k : {InlpaceMultiply, InlpaceMultiply_CPP}) {
        const std::vector<uint8_t> d = {0, 1, 100, 127, 128, 200, 254, 255};
        EXPECT_EQ(Apply(k, d, 8, std::vector<uint8_t>(8, 255), 8, 8, 1), d) << "alpha 255 keeps";
        EXPECT_EQ(Apply(k, {255}, 1, {0}, 1, 1, 1), std::vector<uint8_t>{0}) << "alpha 0 clears";
        EXPECT_EQ(Apply(k, {200}, 1, {127}, 1, 1, 1), std::vector<uint8_t>{100}) << "alpha 127";
    }
}

// Runs all 256 byte values at both ends of alpha. At alpha 0 the product is the difference from
// 128 itself, at most 128 in size, so dividing by 256 gives 0 and leaves 128.
TEST(InlpaceMultiplyChroma, AlphaZeroCentresAndAlphaFullKeeps) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[size_t(i)] = uint8_t(i);
    for (Kernel k : {InlpaceMultiplyChroma, InlpaceMultiplyChroma_CPP}) {
        EXPECT_EQ(Apply(k, all, 256, std::vector<uint8_t>(256, 0), 256, 256, 1),
                  std::vector<uint8_t>(256, 128));
        EXPECT_EQ(Apply(k, all, 256, std::vector<uint8_t>(256, 255), 256, 256, 1), all);
    }
}

// The 99s mark the row and column that must not count: (10 + 20 + 30 + 40) >> 2 = 25 only if they
// are left out. The 7s show that the rest of the destination is not written.
TEST(RepackAlpha_420, OddSizesDropTheLastRowAndColumn) {
    const std::vector<uint8_t> src = {10, 20, 99, 30, 40, 99, 99, 99, 99};
    for (Kernel k : {RepackAlpha_420, RepackAlpha_420_CPP}) {
        // 3 x 3 in: one byte out, the average of the top-left 2 x 2 block.
        EXPECT_EQ(Apply(k, {7, 7, 7, 7}, 2, src, 3, 3, 3), (std::vector<uint8_t>{25, 7, 7, 7}));
        // Height 1: nothing is written; the empty destination sits at a guard page.
        GuardedBuffer none(0);
        // Half of height 1 is 0 rows, so a single byte written here would fault.
        k(none.data(), 2, src.data(), 3, 3, 1);
    }
}

TEST(RepackAlpha_RGB, RepeatsEachAlphaThreeTimes) {
    for (Kernel k : {RepackAlpha_RGB, RepackAlpha_RGB_CPP}) {
        EXPECT_EQ(Apply(k, std::vector<uint8_t>(6), 6, {10, 20}, 2, 2, 1),
                  (std::vector<uint8_t>{10, 10, 10, 20, 20, 20}));
    }
}

// Each insert kernel is paired with the extract kernel for the same byte place. Mixed layouts
// would read a colour byte instead of the alpha.
TEST(InsertExtractAlpha, InsertThenExtractGivesThePlaneBack) {
    constexpr uint32_t W = 23, H = 3;
    std::mt19937 rng(5);
    GuardedPlane alpha(W, H, W + 1), picture(4 * W, H, 4 * W + 4), back(W, H, W);
    alpha.fill(rng);
    const struct {
        Kernel insert, extract;
    } pairs[] = {{InsertAlpha_RGBA, ExtractAlpha_RGBA},
                 {InsertAlpha_RGBA_CPP, ExtractAlpha_RGBA_CPP},
                 {InsertAlpha_ARGB, ExtractAlpha_ARGB},
                 {InsertAlpha_CPP, ExtractAlpha_ARGB_CPP}};
    for (const auto& pair : pairs) {
        // New random bytes for each pair. Otherwise the alpha left by the pair before could hide
        // an insert that writes nothing.
        picture.fill(rng);
        pair.insert(picture.data(), picture.lineSize, alpha.data(), alpha.lineSize, W, H);
        pair.extract(back.data(), back.lineSize, picture.data(), picture.lineSize, W, H);
        for (uint32_t y = 0; y < H; ++y) {
            for (uint32_t x = 0; x < W; ++x) {
                ASSERT_EQ(back.row(y)[x], alpha.row(y)[x]) << "row " << y << ", x " << x;
            }
        }
    }
}

// The line sizes stay at 64, so only the zero width or height tells a kernel that there is nothing
// to do.
TEST(AlphaKernels, ZeroWidthOrHeightTouchesNothing) {
    GuardedBuffer empty(0);
    for (const AlphaKernel& k : ALPHA_KERNELS) {
        std::vector<Kernel> forms = {k.plain, k.cpp, k.sse2};
        // The wide forms join the list only where the processor has them, so the other forms are
        // still tested elsewhere.
        if (HasAvx2())
            forms.push_back(k.avx2);
        if (HasAvx512())
            forms.push_back(k.avx512);
        for (Kernel form : forms) {
            form(empty.data(), 64, empty.data(), 64, 0, 6);
            form(empty.data(), 64, empty.data(), 64, 6, 0);
        }
    }
}

}  // namespace
