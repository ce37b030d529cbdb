#pragma once
// Every landed video effect with settings that make it do real work, for the
// effect benchmarks.

#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace bench {

struct EffectCase {
    std::string name;
    std::function<test::EffectRef()> make;
};

std::vector<EffectCase> const& EffectCases();

// Picture sizes the thread policy must hold at.
struct PictureSize {
    char const* name;
    int width, height;
};
std::vector<PictureSize> const& PictureSizes();

// The buffer source's arguments for a yuv420p picture of this size.
std::string SourceArguments(int width, int height);

}  // namespace bench
