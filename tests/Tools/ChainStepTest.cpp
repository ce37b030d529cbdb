// One step of a chain: every object an effect gives reaches the next, the
// last ones of a drain included, however many calls they take.
#include "Chain.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

using Ref = std::shared_ptr<long>;

// Gives `held` objects one per call without a frame (a frame adds none).
struct Holding {
    long held;
    long calls = 0;
    void Process(Ref& object) {
        ++calls;
        if (!object && held > 0)
            object = std::make_shared<long>(held--);
    }
};

TEST(ChainStep, ADrainGivesEverythingTheEffectHolds) {
    // Past the thousand calls a drain was once cut at.
    for (long const held : {0L, 1L, 1500L}) {
        for (bool const holdsPictures : {false, true}) {
            Holding effect{held};
            long given = 0;
            effectsff::RunChainStep(effect, holdsPictures, Ref(), [&](Ref& out) {
                EXPECT_EQ(*out, held - given);
                ++given;
            });
            EXPECT_EQ(given, held);
            // After a frame, only an effect that holds pictures is asked.
            Holding after{held};
            given = 0;
            effectsff::RunChainStep(after, holdsPictures, std::make_shared<long>(-1),
                                    [&](Ref&) { ++given; });
            EXPECT_EQ(given, 1 + (holdsPictures ? held : 0));
        }
    }
}

TEST(ChainStep, AnEffectThatNeverStopsGivingFailsInsteadOfBeingCutShort) {
    // Up to the bound everything is given.
    Holding most{effectsff::MAX_HELD_CALLS};
    long given = 0;
    effectsff::RunChainStep(most, false, Ref(), [&](Ref&) { ++given; });
    EXPECT_EQ(given, effectsff::MAX_HELD_CALLS);

    Holding effect{effectsff::MAX_HELD_CALLS + 1};
    given = 0;
    EXPECT_THROW(effectsff::RunChainStep(effect, false, Ref(), [&](Ref&) { ++given; }),
                 std::runtime_error);
    EXPECT_EQ(given, effectsff::MAX_HELD_CALLS);
}

}  // namespace
