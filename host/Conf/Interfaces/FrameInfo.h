#pragma once

#include <cstdint>

#include "Proc/Formats/PixFmt.h"

namespace Tramid::Conf {

// Picture geometry; all four fields decide whether a graph or scaler built
// for one frame can take another.
struct FrameInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t aspectNumerator = 1;  // pixel (sample) aspect
    uint32_t aspectDenominator = 1;

    bool operator==(FrameInfo const& o) const {
        return width == o.width && height == o.height && aspectNumerator == o.aspectNumerator &&
               aspectDenominator == o.aspectDenominator;
    }
    bool operator!=(FrameInfo const& o) const { return !(*this == o); }
};

struct SampleInfo {
    Proc::SampleFmt format = Proc::SampleFmt::NONE;
    int32_t rate = -1;
    Proc::ChannelLayout layout = 0;

    void Init(Proc::SampleFmt f, int32_t r, Proc::ChannelLayout l) {
        format = f;
        rate = r;
        layout = l;
    }
    // Takes from `other` every value this one leaves unspecified.
    void ReplaceDefaultsForm(SampleInfo const& other) {
        if (format == Proc::SampleFmt::NONE)
            format = other.format;
        if (rate == -1)
            rate = other.rate;
        if (layout == 0)
            layout = other.layout;
    }
    bool operator==(SampleInfo const& o) const {
        return format == o.format && rate == o.rate && layout == o.layout;
    }
    bool operator!=(SampleInfo const& o) const { return !(*this == o); }
};

}  // namespace Tramid::Conf
