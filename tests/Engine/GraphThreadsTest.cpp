// The thread policy: every graph's sliced filters run on one process-wide
// pool as large as the host allows, memory-bound filters on small pictures
// stay on the calling thread, and the results do not depend on the threads.
// Each test runs in a process of its own, so thread counts start fresh.
#include <dirent.h>

#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Proc/Effects/EffectsFF/EffectFFMPEGVideo.h"
#include "Proc/Interfaces/IEffectRotate.h"
#include "Proc/Threads/EffectThreads.h"
#include "TestSupport.h"

namespace test {
namespace {

int ThreadsOfProcess() {
    int count = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return -1;
    while (dirent* e = readdir(dir))
        count += e->d_name[0] != '.';
    closedir(dir);
    return count;
}

// The shared pool's helpers, by the name they give themselves. They live
// as long as the process, so, unlike the task list's total, the count never
// includes a thread that is just ending.
int PoolThreads() {
    int count = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return -1;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        count += name == "effectsff-slice";
    }
    closedir(dir);
    return count;
}

// The count before the test's work, once a thread has come and gone (a
// sanitizer's runtime starts a thread of its own with the first one).
int ThreadsBefore() {
    std::thread([] {}).join();
    return ThreadsOfProcess();
}

boost::intrusive_ptr<EffectFFMPEGVideo> Runner(std::string const& description,
                                               VideoRef const& frame) {
    return EffectFFMPEGVideo::Create(description, AV_PIX_FMT_YUV420P, frame->GetFrameInfo(),
                                     AV_PIX_FMT_NONE);
}

VideoRef Push(boost::intrusive_ptr<EffectFFMPEGVideo> const& runner, VideoRef frame) {
    runner->Process(frame);
    return frame;
}

struct ThreadLimit {
    explicit ThreadLimit(int n) { SetEffectThreads(n); }
    ~ThreadLimit() { SetEffectThreads(0); }
};

char const* const ROTATE = "rotate=angle=0.349:fillcolor=0x20408080";

TEST(GraphThreads, GraphsShareOnePoolOfTheHostsSize) {
    ThreadLimit const limit(4);
    VideoRef const frame = MakeNoiseFrame(PixFmt::YUV420P, 3840, 2160);
    int const before = ThreadsBefore();
    std::vector<boost::intrusive_ptr<EffectFFMPEGVideo>> chain = {
        Runner("negate", frame), Runner("hflip", frame), Runner("transpose", frame)};
    for (auto const& runner : chain)
        ASSERT_TRUE(Push(runner, frame));
    EXPECT_EQ(ThreadsOfProcess() - before, 3) << "one pool, the calling thread the fourth";
}

TEST(GraphThreads, OneThreadStartsNoThread) {
    ThreadLimit const limit(1);
    VideoRef const frame = MakeNoiseFrame(PixFmt::YUV420P, 1920, 1080);
    int const before = ThreadsBefore();
    // Rotation converts to and from RGB: the inserted conversions too.
    ASSERT_TRUE(Push(Runner(ROTATE, frame), frame));
    ASSERT_TRUE(Push(Runner("negate", frame), frame));
    EXPECT_EQ(ThreadsOfProcess(), before);
}

// The rotate effect's own kernel takes its slices as a graph would: on the
// shared pool, counted under the limit of the first frame of an input.
TEST(GraphThreads, TheRotateKernelSlicesAsAGraphDoes) {
    VideoRef const frame = MakeNoiseFrame(PixFmt::YUV420P, 1920, 1080);
    SettingsEffectRotate settings;
    settings.angle = 20;
    auto const rotate = [&] {
        auto effect = CreateVideoEffect(IEffectRotate::CLASS_ID);
        effect->SetSettings(settings);
        return effect;
    };
    int const before = ThreadsBefore();
    auto const held = rotate();
    {
        ThreadLimit const one(1);
        ASSERT_TRUE(RunFrame(held, frame));
    }
    ASSERT_TRUE(RunFrame(held, frame)) << "counted at the first frame, under the limit of 1";
    EXPECT_EQ(ThreadsOfProcess(), before);

    ThreadLimit const four(4);
    ASSERT_TRUE(RunFrame(rotate(), frame));
    EXPECT_EQ(PoolThreads(), 3) << "one pool, the calling thread the fourth";
}

TEST(GraphThreads, MemoryBoundFiltersOnSmallPicturesStayOnTheCallingThread) {
    VideoRef const small = MakeNoiseFrame(PixFmt::YUV420P, 854, 480);
    int const before = ThreadsBefore();
    int const pool = PoolThreads();
    for (char const* description : {"hflip", "negate", "transpose", "pad=iw+32:ih+32:16:16"})
        ASSERT_TRUE(Push(Runner(description, small), small)) << description;
    // The pool's own count: the kernel's task list may still show a thread
    // that has just been joined, so the process count can only fall.
    EXPECT_EQ(PoolThreads(), pool);
    EXPECT_LE(ThreadsOfProcess(), before) << "no other thread started either";
    // A compute-bound filter on the same picture takes helpers.
    ASSERT_TRUE(Push(Runner("colorchannelmixer=rr=0:rb=1:bb=0:br=1", small), small));
    if (EffectThreadLimit() > 1) {
        EXPECT_GT(PoolThreads(), pool);
    }
}

TEST(GraphThreads, ResultsDoNotDependOnThreads) {
    VideoRef const frame = MakeNoiseFrame(PixFmt::YUV420P, 1920, 1080);
    for (char const* description :
         {ROTATE, "negate", "hflip", "transpose=dir=1", "colorchannelmixer=rr=0:rb=1:bb=0:br=1"}) {
        VideoRef single;
        {
            ThreadLimit const limit(1);
            single = Push(Runner(description, frame), frame);
        }
        VideoRef const threaded = Push(Runner(description, frame), frame);
        ASSERT_TRUE(single && threaded) << description;
        EXPECT_TRUE(SamePixels(single, threaded)) << description;
    }
}

// Two graphs driven from two threads at once share the pool; each caller
// works its own slices too, so neither waits on the other's.
TEST(GraphThreads, TwoThreadsDriveGraphsAtOnce) {
    VideoRef const frame = MakeNoiseFrame(PixFmt::YUV420P, 1280, 720);
    VideoRef expected;
    {
        ThreadLimit const limit(1);
        expected = Push(Runner(ROTATE, frame), frame);
    }
    bool same[2] = {false, false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            auto runner = Runner(ROTATE, frame);
            bool all = true;
            for (int i = 0; i < 8; ++i)
                all = SamePixels(Push(runner, frame), expected) && all;
            same[t] = all;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}

}  // namespace
}  // namespace test
