/*
 * Checks that each form of DeinterlacePicture the processor can run gives byte-for-byte the same
 * result as a plain scalar filter, and that it returns -1 and writes nothing for input it does not
 * take. Pictures are built from planes that end at an inaccessible page, so an access past the
 * last row faults instead of passing unseen. A test fills a source, takes byte snapshots, runs a
 * form, then compares whole buffers, row padding included. Because a form may run in place and
 * overwrite its source, expected output and input snapshots have to be taken before the first run.
 */
#include "Kernels/EffectsFFKernels.h"

#include "GuardedBuffer.h"
#include "ProcessorForms.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Kernel = int (*)(uint8_t* const[4], const int[4], const uint8_t* const[4], const int[4], int,
                       int, int);

struct Form {
    const char* name;
    Kernel run;
};

using kerneltest::HasAvx512;

// The AVX2 and AVX-512 forms join only after a processor check, so the tests looping over this
// list can demand success from every entry.
std::vector<Form> Forms() {
    std::vector<Form> forms = {{"_CPP", DeinterlacePicture_CPP},
                               {"_SSE2", DeinterlacePicture_SSE2},
                               {"(plain)", DeinterlacePicture}};
    if (__builtin_cpu_supports("avx2")) {
        forms.push_back({"_AVX2", DeinterlacePicture_AVX2});
    }
    if (HasAvx512()) {
        forms.push_back({"_AVX512", DeinterlacePicture_AVX512});
    }
    return forms;
}

struct Format {
    AVPixelFormat format;
    // The shifts turn luma size into chroma size: a 4x8 picture with shifts 1 and 1 has 2x4 chroma
    // planes, and with shifts 2 and 0 it has 1x8 ones.
    int planes, shiftX, shiftY;
};
constexpr Format FORMATS[] = {
    {AV_PIX_FMT_YUV420P, 3, 1, 1},  {AV_PIX_FMT_YUVJ420P, 3, 1, 1}, {AV_PIX_FMT_YUV422P, 3, 1, 0},
    {AV_PIX_FMT_YUVJ422P, 3, 1, 0}, {AV_PIX_FMT_YUV444P, 3, 0, 0},  {AV_PIX_FMT_YUV411P, 3, 2, 0},
    {AV_PIX_FMT_GRAY8, 1, 0, 0},
};

// A picture whose planes each end at a guard page; `pad` bytes after each row
// (within the line size) are filled too, so writes past the width show.
struct Picture {
    Picture(Format f, int width, int height, int pad) {
        for (int p = 0; p < f.planes; ++p) {
            const uint32_t w = uint32_t(p == 0 ? width : width >> f.shiftX);
            const uint32_t h = uint32_t(p == 0 ? height : height >> f.shiftY);
            // The last row gets no padding, so its final pixel touches the guard page. A 2x4 plane
            // with pad 13 has line size 15 and takes 3 * 15 + 2 = 47 bytes.
            planes.push_back(std::make_unique<GuardedPlane>(w, h, w + uint32_t(pad)));
            data[p] = planes.back()->data();
            lineSize[p] = int(w) + pad;
        }
    }
    void Fill(std::mt19937& rng) {
        for (auto& p : planes) {
            p->fill(rng);
        }
    }
    std::vector<std::vector<uint8_t>> Bytes() const {
        std::vector<std::vector<uint8_t>> out;
        for (auto& p : planes) {
            out.push_back(p->buffer.bytes());
        }
        return out;
    }
    // The bytes must come from a picture of the same format, size and pad: each plane copies its
    // own full length without checking the vector's.
    void Assign(const std::vector<std::vector<uint8_t>>& bytes) {
        for (size_t p = 0; p < planes.size(); ++p) {
            planes[p]->buffer.assign(bytes[p]);
        }
    }
    const uint8_t* const* In() const { return data; }

    std::vector<std::unique_ptr<GuardedPlane>> planes;
    // These point into the mappings owned by planes. Entries for planes the format lacks stay null
    // with line size 0, since the kernels take four-element arrays.
    uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
    int lineSize[4] = {0, 0, 0, 0};
};

// The filter written out directly, on rows of one plane.
std::vector<uint8_t> Expected(const GuardedPlane& src) {
    const int h = int(src.rows);
    // Rows outside the plane repeat the nearest edge row. Reads go to src and not to the output,
    // so a filtered row never feeds a later one; an in-place kernel has to give the same result
    // although row y - 2 may already be overwritten.
    auto at = [&](int y, uint32_t x) { return int(src.row(uint32_t(std::clamp(y, 0, h - 1)))[x]); };
    std::vector<uint8_t> out(src.buffer.size());
    // Copying everything first leaves even rows and padding as in the source; the loop then
    // replaces just the odd rows.
    std::copy(src.data(), src.data() + src.buffer.size(), out.begin());
    for (int y = 1; y < h; y += 2) {
        for (uint32_t x = 0; x < src.rowBytes; ++x) {
            // The weights -1, 4, 2, 4, -1 add up to 8 and the 4 rounds, so a flat area is
            // unchanged: 100 gives 804 >> 3 = 100. The sum runs from -506 to 2554, that is -64 to
            // 319 after the shift, hence the clamp.
            const int s = -at(y - 2, x) + 4 * at(y - 1, x) + 2 * at(y, x) + 4 * at(y + 1, x) -
                          at(y + 2, x) + 4;
            out[size_t(y) * src.lineSize + x] = uint8_t(std::clamp(s >> 3, 0, 255));
        }
    }
    return out;
}

// In column 0, row 1 is (-10 + 40 + 400 + 120 - 0 + 4) >> 3 = 554 >> 3 = 69. Row 3 must use the
// original 200 of row 1: 669 >> 3 = 83, whereas the filtered 69 would give 100.
TEST(DeinterlacePicture, HandMadeRowsIncludingBothClampedEndsAndClipping) {
    // Two columns of a 4x8 grey picture; column 2 and 3 repeat them.
    const int rows[2][8] = {{10, 200, 30, 0, 250, 255, 0, 100}, {0, 0, 0, 255, 255, 255, 255, 0}};
    // Row 1 reads row 0 for row -1; row 7 reads itself for rows 8 and 9.
    // Column 1: row 1 clips below 0 (-251 >> 3), row 5 above 255 (2299 >> 3).
    const int expected[2][4] = {{69, 83, 176, 31}, {0, 159, 255, 96}};
    for (const Form& form : Forms()) {
        Picture src({AV_PIX_FMT_GRAY8, 1, 0, 0}, 4, 8, 0);
        Picture dst({AV_PIX_FMT_GRAY8, 1, 0, 0}, 4, 8, 0);
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 4; ++x) {
                src.planes[0]->row(y)[x] = uint8_t(rows[x % 2][y]);
            }
        }
        ASSERT_EQ(0,
                  form.run(dst.data, dst.lineSize, src.In(), src.lineSize, AV_PIX_FMT_GRAY8, 4, 8))
            << form.name;
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 4; ++x) {
                // Even rows pass through unchanged; odd rows 1, 3, 5 and 7 map to expected entries
                // 0 to 3.
                const int want = y % 2 == 0 ? rows[x % 2][y] : expected[x % 2][y / 2];
                EXPECT_EQ(want, dst.planes[0]->row(y)[x])
                    << form.name << " row " << y << " column " << x;
            }
        }
    }
}

// Luma widths around the 16- and 32-byte blocks (chroma widths down to 1 for
// 4:1:1) and one past the in-place strip; line sizes at and above the width.
TEST(DeinterlacePicture, EveryFormOutOfPlaceAndInPlaceMatchesTheFilterOnEveryPlane) {
    std::mt19937 rng(11);
    std::vector<int> widths;
    for (int w = 4; w <= 140; w += 4) {
        widths.push_back(w);
    }
    widths.push_back(1920);
    widths.push_back(4104);
    for (const Format& f : FORMATS) {
        for (int width : widths) {
            for (int height : {4, 8, 12, 36}) {
                if (width > 1920 && height > 8) {
                    continue;
                }
                // With pad 0 a write past the width lands in the next row; with pad 13 it lands in
                // filled padding, and row starts lose any regular alignment.
                for (int pad : {0, 13}) {
                    Picture src(f, width, height, pad);
                    src.Fill(rng);
                    const auto input = src.Bytes();
                    std::vector<std::vector<uint8_t>> want;
                    for (int p = 0; p < f.planes; ++p) {
                        want.push_back(Expected(*src.planes[size_t(p)]));
                    }
                    for (const Form& form : Forms()) {
                        const std::string where =
                            std::string(form.name) + " format " + std::to_string(f.format) + " " +
                            std::to_string(width) + "x" + std::to_string(height) + " pad " +
                            std::to_string(pad);
                        Picture dst(f, width, height, pad);
                        // The previous form's in-place run left filtered rows in src, so the input
                        // is restored before each form.
                        src.Assign(input);
                        // Destination bytes past the width keep the source's
                        // content in `want`: make them equal beforehand.
                        dst.Assign(input);
                        ASSERT_EQ(0, form.run(dst.data, dst.lineSize, src.In(), src.lineSize,
                                              f.format, width, height))
                            << where;
                        ASSERT_EQ(want, dst.Bytes()) << where;
                        ASSERT_EQ(input, src.Bytes()) << where << ": source changed";

                        // Source and destination are now the same planes with equal line sizes,
                        // and the result must still match the filter applied to the untouched
                        // input.
                        ASSERT_EQ(0, form.run(src.data, src.lineSize, src.In(), src.lineSize,
                                              f.format, width, height))
                            << where << " in place";
                        ASSERT_EQ(want, src.Bytes()) << where << " in place";
                    }
                }
            }
        }
    }
}

TEST(DeinterlacePicture, RefusesOtherFormatsAndSizesWritingNothing) {
    struct Case {
        AVPixelFormat format;
        int width, height;
    };
    // Each case breaks one condition: a format outside FORMATS, a width or height that is not a
    // multiple of 4, or one that is zero or negative. The last shows that height 2 is refused even
    // where chroma is not subsampled.
    const Case cases[] = {
        {AV_PIX_FMT_RGB24, 8, 8},     {AV_PIX_FMT_NV12, 8, 8},    {AV_PIX_FMT_YUVA420P, 8, 8},
        {AV_PIX_FMT_YUV420P10, 8, 8}, {AV_PIX_FMT_YUV410P, 8, 8}, {AV_PIX_FMT_NONE, 8, 8},
        {AV_PIX_FMT_YUV420P, 6, 8},   {AV_PIX_FMT_YUV420P, 8, 6}, {AV_PIX_FMT_YUV420P, 10, 8},
        {AV_PIX_FMT_GRAY8, 0, 8},     {AV_PIX_FMT_GRAY8, 8, 0},   {AV_PIX_FMT_GRAY8, -4, 8},
        {AV_PIX_FMT_GRAY8, 8, -4},    {AV_PIX_FMT_YUV444P, 8, 2},
    };
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        // Planes large enough for any of the formats above, as 4:4:4.
        const Format big{AV_PIX_FMT_YUV444P, 3, 0, 0};
        Picture src(big, 12, 12, 4);
        Picture dst(big, 12, 12, 4);
        src.Fill(rng);
        dst.Fill(rng);
        // One snapshot serves all forms, because none of them may change the destination.
        const auto before = dst.Bytes();
        for (const Form& form : Forms()) {
            EXPECT_EQ(-1, form.run(dst.data, dst.lineSize, src.In(), src.lineSize, c.format,
                                   c.width, c.height))
                << form.name << " format " << c.format << " " << c.width << "x" << c.height;
            EXPECT_EQ(before, dst.Bytes()) << form.name << " format " << c.format;
        }
    }
}

TEST(DeinterlacePicture, RefusesTheSamePlaneWithAnotherLineSize) {
    Picture pic({AV_PIX_FMT_GRAY8, 1, 0, 0}, 8, 8, 8);
    std::mt19937 rng(5);
    pic.Fill(rng);
    const auto before = pic.Bytes();
    // The source line size is 16. With 8 for the destination, output row 2 would start at byte 16,
    // on top of source row 1, which later rows still need.
    const int otherLineSize[4] = {8, 0, 0, 0};
    for (const Form& form : Forms()) {
        EXPECT_EQ(-1,
                  form.run(pic.data, otherLineSize, pic.In(), pic.lineSize, AV_PIX_FMT_GRAY8, 8, 8))
            << form.name;
        EXPECT_EQ(before, pic.Bytes()) << form.name;
    }
}

// Where the processor lacks AVX-512 the form must refuse rather than fault;
// where it has it, the tests above run it.
TEST(DeinterlacePicture, Avx512FormRefusesAProcessorWithoutIt) {
    if (HasAvx512()) {
        GTEST_SKIP() << "this processor has AVX-512 (F and BW): the _AVX512 form is run above";
    }
    // Format, size and line sizes are all acceptable here, so -1 can only come from the processor
    // check.
    Picture pic({AV_PIX_FMT_GRAY8, 1, 0, 0}, 64, 8, 0);
    std::mt19937 rng(6);
    pic.Fill(rng);
    const auto before = pic.Bytes();
    EXPECT_EQ(-1, DeinterlacePicture_AVX512(pic.data, pic.lineSize, pic.In(), pic.lineSize,
                                            AV_PIX_FMT_GRAY8, 64, 8));
    EXPECT_EQ(before, pic.Bytes());
}

}  // namespace
