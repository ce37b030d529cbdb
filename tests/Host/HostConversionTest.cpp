// The host pieces a pixel-format converter relies on: the scaler handle, the
// best-format search, pixel-format lists in settings and the two alpha
// extractors.
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/opt.h>
}

#include "Proc/Effects/AlphaExtractors.h"
#include "Proc/FFWrapper/SafeSwsContext.h"
#include "Proc/Settings/SettingsColorspaceConverter.h"
#include "TestSupport.h"

namespace test {
namespace {

// Reads the flags back from the scaler's own options, so the tests compare what the context really
// uses and not what the constructor was given. A failed read marks the test as failed and yields
// 0.
int64_t FlagsOf(SafeSwsContext const& c) {
    int64_t flags = 0;
    EXPECT_GE(av_opt_get_int(c.get(), "sws_flags", 0, &flags), 0);
    return flags;
}

TEST(SafeSwsContext, PointForEqualSizesAndEveryArgumentOnFailure) {
    SafeSwsContext same(64, 48, AV_PIX_FMT_RGBA, 64, 48, AV_PIX_FMT_YUV420P, SWS_LANCZOS, nullptr,
                        nullptr, nullptr);
    // Source and destination are both 64x48, so no pixel needs resampling and the requested
    // Lanczos filter gives way to point sampling.
    EXPECT_EQ(FlagsOf(same), SWS_POINT);
    SafeSwsContext scaled(64, 48, AV_PIX_FMT_RGBA, 32, 48, AV_PIX_FMT_YUV420P, SWS_LANCZOS, nullptr,
                          nullptr, nullptr);
    // Halving the width alone is enough to keep the caller's filter; the heights still match.
    EXPECT_EQ(FlagsOf(scaled), SWS_LANCZOS);

    // Moving into a handle that holds a context frees that one (once: the
    // sanitizers see a double free or a leak).
    SwsContext* const moved = scaled.get();
    same = std::move(scaled);
    EXPECT_EQ(same.get(), moved);
    EXPECT_FALSE(scaled);
    SafeSwsContext taken(std::move(same));
    EXPECT_FALSE(same);
    EXPECT_EQ(taken.get(), moved);

    try {
        // A zero width makes the creation fail, while both sizes stay equal so that the point rule
        // would apply as well. That is what gives the flags check below its meaning.
        SafeSwsContext bad(0, 48, AV_PIX_FMT_RGBA, 0, 48, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                           nullptr, nullptr);
        FAIL() << "no exception";
    } catch (SafeSwsContext::Exception const& e) {
        EXPECT_EQ(DescriptionOf(e), "Can't create transformation");
        EXPECT_EQ(*boost::get_error_info<SafeSwsContext::TagSrcWidth>(e), 0);
        EXPECT_EQ(*boost::get_error_info<SafeSwsContext::TagSrcHeight>(e), 48);
        EXPECT_EQ(*boost::get_error_info<SafeSwsContext::TagSrcFormat>(e), AV_PIX_FMT_RGBA);
        EXPECT_EQ(*boost::get_error_info<SafeSwsContext::TagDstFormat>(e), AV_PIX_FMT_YUV420P);
        // The flags as the caller passed them, not the point rule's.
        EXPECT_EQ(*boost::get_error_info<SafeSwsContext::TagFlags>(e), SWS_BICUBIC);
        // The attached value is itself a pointer. The lookup yields the address of the stored
        // value, and the stored value must be the null that was passed.
        EXPECT_EQ(*boost::get_error_info<SafeSwsContext::TagParam>(e), nullptr);
        EXPECT_TRUE(boost::get_error_info<TagCallStack>(e));
    }
}

TEST(FindBestPixelFormatOfList, FFmpegsChoiceOrNoneWhenNothingFits) {
    // Starts at a value no expectation accepts, so the 0 below proves that the call wrote the
    // loss.
    int loss = -1;
    EXPECT_EQ(FindBestPixelFormatOfList({AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV420P}, AV_PIX_FMT_YUV420P,
                                        true, &loss),
              AV_PIX_FMT_YUV420P);
    EXPECT_EQ(loss, 0);
    // Grey would lose both the colour and the alpha of the RGBA source; the other candidate loses
    // only chroma resolution.
    EXPECT_EQ(FindBestPixelFormatOfList({AV_PIX_FMT_GRAY8, AV_PIX_FMT_YUVA420P}, AV_PIX_FMT_RGBA,
                                        true, &loss),
              AV_PIX_FMT_YUVA420P);
    // The only candidate is returned although it drops the alpha. The damage is reported through
    // the loss and not by refusing.
    EXPECT_NE(FindBestPixelFormatOfList({AV_PIX_FMT_YUV420P}, AV_PIX_FMT_RGBA, true, &loss),
              AV_PIX_FMT_NONE);
    EXPECT_NE(loss, 0);
    // An unknown entry is skipped instead of ending the list.
    EXPECT_EQ(
        FindBestPixelFormatOfList({AV_PIX_FMT_NB, AV_PIX_FMT_RGB24}, AV_PIX_FMT_RGB24, true, &loss),
        AV_PIX_FMT_RGB24);
    EXPECT_EQ(FindBestPixelFormatOfList({}, AV_PIX_FMT_RGB24, true, &loss), AV_PIX_FMT_NONE);
    EXPECT_EQ(FindBestPixelFormatOfList({AV_PIX_FMT_RGB24}, AV_PIX_FMT_NONE, true, &loss),
              AV_PIX_FMT_NONE);
}

TEST(SettingsColorspaceConverter, FormatListAsNamesInTrees) {
    using S = SettingsColorspaceConverter;
    Core::Property tree(S::CLASS_ID);
    // The names are FFmpeg's, joined by a bar, which is why GRAY8 is written "gray" here and comes
    // back as "gray" below.
    tree.SetChildT("formats", std::string("yuv420p|gray|pal8"));
    S parsed;
    S::Table().FromProperty(parsed, tree);
    EXPECT_EQ(parsed.formats, (std::vector<PixFmt>{PixFmt::YUV420P, PixFmt::GRAY8, PixFmt::PAL8}));
    // The tree says nothing about alpha, and the parsed settings still have it on.
    EXPECT_TRUE(parsed.hasAlpha);
    EXPECT_EQ(S::Table().ToProperty(parsed)["formats"].GetString(), "yuv420p|gray|pal8");
    EXPECT_TRUE(parsed == S({PixFmt::YUV420P, PixFmt::GRAY8, PixFmt::PAL8}, true));
    // Equality covers the alpha flag and, below, the pad colour, not just the format list.
    EXPECT_FALSE(parsed == S({PixFmt::YUV420P, PixFmt::GRAY8, PixFmt::PAL8}, false));
    S padded = parsed;
    padded.SetPadColor(1, 2, 3);
    EXPECT_FALSE(parsed == padded);

    // An unknown name, an empty name between two bars and a lone bar, which is two empty names,
    // each make the whole list fail.
    for (char const* bad : {"yuv420p|nosuch", "yuv420p||gray", "|"}) {
        Core::Property t(S::CLASS_ID);
        t.SetChildT("formats", std::string(bad));
        S target;
        EXPECT_THROW(S::Table().FromProperty(target, t), Core::PropertyException) << bad;
    }
}

// Neighbours differ by 7 across and 29 down, so a sample taken from the wrong column or row
// changes the result. At 9x7 the largest value is 8 * 7 + 6 * 29 = 230, which still fits a byte.
VideoRef GreyRamp(int w, int h) {
    return MakeFrame(PixFmt::GRAY8, w, h,
                     [](int, int x, int y) { return uint8_t(x * 7 + y * 29); });
}

TEST(AlphaExtractors, AlphaPlaneOfEachLayout) {
    int const w = 10, h = 6;
    // Packed: byte 3 or byte 0 of each pixel.
    for (auto [format, offset] : {std::pair{PixFmt::RGBA, 3}, std::pair{PixFmt::BGRA, 3},
                                  std::pair{PixFmt::ARGB, 0}, std::pair{PixFmt::ABGR, 0}}) {
        VideoRef in = MakeNoiseFrame(format, w, h);
        VideoRef a = ExtractAlphaPlane(*in);
        ASSERT_EQ(a->GetPixelFormat(), PixFmt::GRAY8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(At(a, 0, x, y), At(in, 0, 4 * x + offset, y));
    }
    // A plane of its own is handed over, not copied.
    VideoRef yuva = MakeNoiseFrame(PixFmt::YUVA420P, w, h);
    VideoRef shared = ExtractAlphaPlane(*yuva);
    // Equal addresses prove the sharing: the grey frame's only plane is plane 3 of the source.
    EXPECT_EQ(shared->GetAVFrame()->data[0], yuva->GetAVFrame()->data[3]);
    EXPECT_EQ(shared->GetWidth(), uint32_t(w));
    // No alpha: opaque.
    VideoRef opaque = ExtractAlphaPlane(*MakeNoiseFrame(PixFmt::RGB24, w, h));
    EXPECT_EQ(At(opaque, 0, w - 1, h - 1), 255);
}

TEST(AlphaExtractors, PlaneArrangedForEachTargetLayout) {
    int const w = 9, h = 7;  // odd: the last block is cut by the edge
    VideoRef a = GreyRamp(w, h);
    // Coordinates past the edge are clamped to the last column or row, so a block cut by the edge
    // is averaged with repeated edge pixels. In a frame 9 wide, x = 9 reads column 8 again.
    auto px = [&](int x, int y) { return int(At(a, 0, std::min(x, w - 1), std::min(y, h - 1))); };
    struct Case {
        PixFmt format;
        // cw and ch are the block's width and height as powers of two, so 2 means four pixels.
        // repeat tells how often each average is written side by side: twice for the interleaved
        // chroma of NV12, three times for packed RGB.
        int cw, ch, repeat;
    };
    for (Case c : {Case{PixFmt::YUV420P, 1, 1, 1}, Case{PixFmt::YUVJ420P, 1, 1, 1},
                   Case{PixFmt::YUV422P, 1, 0, 1}, Case{PixFmt::YUV440P, 0, 1, 1},
                   Case{PixFmt::YUV411P, 2, 0, 1}, Case{PixFmt::YUV410P, 2, 2, 1},
                   Case{PixFmt::NV12, 1, 1, 2}, Case{PixFmt::NV21, 1, 1, 2},
                   Case{PixFmt::RGB24, 0, 0, 3}, Case{PixFmt::BGR24, 0, 0, 3}}) {
        VideoRef b = ArrangeAlphaPlane(a, c.format);
        // Rounds up so that a cut block still gets a sample. For YUV420P, 9x7 gives (9 + 1) >> 1 =
        // 5 columns and (7 + 1) >> 1 = 4 rows; NV12 then has 5 * 2 = 10 bytes in a row.
        int const cols = (w + (1 << c.cw) - 1) >> c.cw, rows = (h + (1 << c.ch) - 1) >> c.ch;
        ASSERT_EQ(int(b->GetWidth()), cols * c.repeat) << int(c.format);
        ASSERT_EQ(int(b->GetHeight()), rows) << int(c.format);
        for (int r = 0; r < rows; ++r)
            for (int i = 0; i < cols; ++i) {
                int sum = 0;
                for (int y = 0; y < (1 << c.ch); ++y)
                    for (int x = 0; x < (1 << c.cw); ++x)
                        sum += px((i << c.cw) + x, (r << c.ch) + y);
                // The average is rounded down. The first YUV420P block sums 0 + 7 + 29 + 36 = 72,
                // and 72 >> 2 = 18; the first YUV422P block sums 0 + 7, and 7 >> 1 = 3.
                for (int k = 0; k < c.repeat; ++k)
                    ASSERT_EQ(At(b, 0, i * c.repeat + k, r), sum >> (c.cw + c.ch))
                        << int(c.format) << " " << i << "," << r;
            }
    }
    // These layouts need no rearranging, so the very same frame object comes back and the caller
    // must not take it for a private copy.
    for (PixFmt same : {PixFmt::YUV444P, PixFmt::GRAY8, PixFmt::RGB0, PixFmt::PAL8})
        EXPECT_EQ(ArrangeAlphaPlane(a, same).get(), a.get()) << int(same);
}

TEST(AlphaExtractors, HostBuiltInsAnswerTheDefaultName) {
    EffectRef extract =
        LoadedFactory().CreateEffect(SettingsEffectAlphaExtractor::CLASS_ID, ImplNames::DEFAULT);
    EffectRef arrange = LoadedFactory().CreateEffect(SettingsEffectExtraAlphaExtractor::CLASS_ID,
                                                     ImplNames::DEFAULT);
    arrange->SetSettings(SettingsEffectExtraAlphaExtractor(PixFmt::YUV420P));
    VideoRef in = MakeNoiseFrame(PixFmt::RGBA, 8, 4);
    // The time is set on the first input only, so finding it on both results shows that each
    // effect passes it on.
    in->SetTime(77);
    VideoRef a = RunFrame(extract, in);
    VideoRef b = RunFrame(arrange, a);
    EXPECT_EQ(a->GetTime(), 77);
    EXPECT_EQ(b->GetTime(), 77);
    // The 8x4 alpha plane is averaged in 2x2 blocks for YUV420P, which leaves 4x2.
    EXPECT_EQ(b->GetWidth(), 4u);
    EXPECT_EQ(b->GetHeight(), 2u);
    // Settings of another class are refused by a failed cast and are not ignored.
    EXPECT_THROW(arrange->SetSettings(SettingsColorspaceConverter()), std::bad_cast);
}

}  // namespace
}  // namespace test
