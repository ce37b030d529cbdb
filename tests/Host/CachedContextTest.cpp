// The cached-context helper every context owner builds on: a context is
// rebuilt only for a new key, and a failed rebuild keeps the old one.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "Proc/FFWrapper/CachedContext.h"

namespace test {
namespace {

using Tramid::Proc::CachedContext;

// The equality operator is what decides whether a cached context still fits, so a field left out
// of it would let a stale context be returned.
struct Key {
    std::string name;
    int size = 0;
    bool operator==(Key const& o) const { return name == o.name && size == o.size; }
};

// The count goes up before the size is checked, so a refused build is counted as well. The tests
// read it after Get, which works only while Get calls the caller's own object.
struct Counting {
    int builds = 0;
    std::unique_ptr<int> operator()(Key const& key) {
        ++builds;
        if (key.size < 0)
            throw std::runtime_error("refused");
        return std::make_unique<int>(key.size);
    }
};

TEST(CachedContext, BuildsOncePerKeyAndKeepsTheOldContextWhenABuildFails) {
    CachedContext<Key, std::unique_ptr<int>> cache;
    Counting build;
    EXPECT_FALSE(cache.Holds({"a", 1}));
    EXPECT_EQ(*cache.Get({"a", 1}, build), 1);
    EXPECT_EQ(*cache.Get({"a", 1}, build), 1);
    EXPECT_EQ(build.builds, 1);

    EXPECT_EQ(*cache.Get({"b", 1}, build), 1);
    EXPECT_EQ(*cache.Get({"b", 2}, build), 2);
    EXPECT_EQ(build.builds, 3) << "any field of the key rebuilds";

    EXPECT_THROW(cache.Get({"b", -1}, build), std::runtime_error);
    EXPECT_TRUE(cache.Holds({"b", 2})) << "a failed build swaps nothing in";
    EXPECT_EQ(*cache.Current(), 2);
    EXPECT_THROW(cache.Get({"b", -1}, build), std::runtime_error);
    // One build for a/1, one each for b/1 and b/2, and two refused ones make five. The failure
    // itself is not remembered.
    EXPECT_EQ(build.builds, 5) << "and the failing key is tried again";
}

TEST(CachedContext, AnAdoptedContextAnswersUntilTheFirstGetAndResetDropsAll) {
    CachedContext<Key, std::unique_ptr<int>> cache;
    Counting build;
    cache.Adopt(std::make_unique<int>(7));
    EXPECT_EQ(*cache.Current(), 7);
    // An adopted context has no key, so no key matches it, not even one that would build the same
    // value 7. The next Get therefore builds.
    EXPECT_EQ(cache.CurrentKey(), nullptr);
    EXPECT_FALSE(cache.Holds({"a", 7}));
    EXPECT_EQ(*cache.Get({"a", 7}, build), 7);
    EXPECT_EQ(build.builds, 1);
    ASSERT_NE(cache.CurrentKey(), nullptr);
    EXPECT_EQ(cache.CurrentKey()->name, "a");

    cache.Reset();
    EXPECT_EQ(cache.Current(), nullptr);
    EXPECT_FALSE(cache.Holds({"a", 7}));
    // The same key as before Reset builds again, because the key is dropped together with the
    // context.
    cache.Get({"a", 7}, build);
    EXPECT_EQ(build.builds, 2);
}

}  // namespace
}  // namespace test
