// The default thread limit follows the cores the process may really use:
// its affinity mask and its control group's CPU quota.
#include <sched.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "Proc/Threads/EffectThreads.h"

namespace {

using namespace Tramid::Proc;

// The first number is the quota and the second the period, and the result is their quotient
// rounded up: 150000 / 100000 = 1.5 gives 2, and 0.5 gives 1. A result of 0 stands for no usable
// limit: "max", a negative quota, a zero period or text that does not parse.
TEST(ThreadLimit, CpuQuotaLinesGiveWholeCoresRoundedUp) {
    struct Case {
        char const* line;
        int cores;
    } const cases[] = {{"max 100000", 0},
                       {"300000 100000", 3},
                       {"150000 100000", 2},
                       {"50000 100000", 1},
                       {"-1 100000", 0},
                       {"100000 0", 0},
                       {"", 0},
                       {"garbage", 0},
                       {"200000 100000\n", 2}};
    for (auto const& c : cases)
        EXPECT_EQ(CoresOfCpuMax(c.line), c.cores) << '"' << c.line << '"';
}

TEST(ThreadLimit, FollowsTheAffinityMask) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    // May be lower than the number of cores in the mask, since a CPU quota can limit it further;
    // hence the upper bound and not equality.
    int const full = UsableCores();
    EXPECT_LE(full, CPU_COUNT(&all));
    EXPECT_GE(full, 1);
    // Down to one core, and back.
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Taken while the mask is narrow but checked only after the old mask is back, so a failed
    // expectation can't leave the later code on one core.
    int const limited = UsableCores();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(limited, 1);
    if (CPU_COUNT(&all) >= 3) {
        cpu_set_t three;
        CPU_ZERO(&three);
        // Picks the first three cores that are set in the mask, which need not be 0, 1 and 2.
        for (int cpu = 0, n = 0; n < 3; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &three);
                ++n;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof three, &three), 0);
        int const limitedToThree = UsableCores();
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        // A quota below three cores still binds.
        EXPECT_EQ(limitedToThree, std::min(3, full));
    }
}

}  // namespace
