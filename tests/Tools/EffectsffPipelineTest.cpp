// `apply` runs its stages on their own threads and heavy effects with
// independent frames as several copies: what it writes must not depend on
// that.
#include <cstdio>

#include "ClipFiles.h"
#include "ToolFixture.h"

using namespace tooltest;

namespace {

char const COPY_STARTED[] = "holds the chain up: one more copy";

}  // namespace

// An effect with a random sequence and one that holds pictures back (one
// thread each), a heavy one with independent frames (the palette search:
// copies) and light ones after them: the same pictures at the same times as
// on one thread.
TEST_F(EffectsffTool, PipelinedCopiesWriteWhatOneThreadWrites) {
    ASSERT_TRUE(Listed("deinterlace2x"));
    // clang-format off
    std::vector<std::string> const chain = {"--interlaced", "tff",
                                            "-e", "noise:strength=40:method=2",
                                            "-e", "deinterlace2x",
                                            "-e", "colorspace:formats=pal8",
                                            "-e", "rotate:angle=20",
                                            "-e", "negate:channels=7"};
    // clang-format on
    auto run = [&](std::string const& name, std::vector<std::string> const& options) {
        std::vector<std::string> args = {"-v", "1",       "apply", "-q", "-i", "test:640x360:2",
                                         "-o", Path(name)};
        args.insert(args.end(), chain.begin(), chain.end());
        args.insert(args.end(), options.begin(), options.end());
        Result r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    };
    Result const parallel = run("parallel.nut", {});
    Result const single = run("single.nut", {"-threads", "1"});
    EXPECT_EQ(single.err.find(COPY_STARTED), std::string::npos) << single.err;
    // Whether copies start here depends on how the machine schedules the
    // stages (PipelineCopies.* shows that they start and keep the order);
    // when they do, they must write the same pictures.
    if (parallel.err.find(COPY_STARTED) == std::string::npos)
        std::printf("note: no copy started in this run\n");

    Clip const a = ReadClip(Path("parallel.nut"));
    Clip const b = ReadClip(Path("single.nut"));
    ASSERT_EQ(a.pictures.size(), 99u);  // 2N - 1
    ASSERT_EQ(a.pictures.size(), b.pictures.size());
    for (size_t i = 0; i < a.pictures.size(); ++i) {
        EXPECT_EQ(a.pictures[i].timeUs, int64_t(i) * 20000) << "picture " << i;
        EXPECT_EQ(a.pictures[i].timeUs, b.pictures[i].timeUs) << "picture " << i;
        EXPECT_TRUE(a.pictures[i].bgr0 == b.pictures[i].bgr0) << "picture " << i;
    }
}

// A still takes the first picture and stops the stages while every queue
// still holds work: the run must end (no thread left waiting), cleanly and
// with the one picture.
TEST_F(EffectsffTool, AStillStopsThePipelineAfterItsPicture) {
    Result const r = Run({"apply", "-q", "-i", "test:640x360:20", "-o", Path("still.png"), "-e",
                          "smartblur:lumaRadius=100", "-e", "negate"});
    ASSERT_EQ(r.status, 0) << r.err;
    Clip const still = ReadClip(Path("still.png"));
    ASSERT_EQ(still.pictures.size(), 1u);
    EXPECT_EQ(still.width, 640);
}
