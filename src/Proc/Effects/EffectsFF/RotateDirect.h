#pragma once

#include <optional>

#include <boost/intrusive_ptr.hpp>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "Kernels/RotatePlane.h"
#include "Proc/Data/DataVideoFF.h"
#include "Proc/Effects/EffectsFF/EffectFFMPEGVideo.h"
#include "Proc/Interfaces/IData.h"
#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

// The rotate filter's work for the 8-bit formats it takes, done by the
// rotate kernel on the graphs' slice pool instead of in a graph: the filter's
// arithmetic and fill colour, so the same bytes, in about a tenth of its
// time. Anything else (deeper formats, the angles the filter copies instead
// of interpolating, angles and sizes beyond the kernel's) is left to the graph.
class RotateDirect {
public:
    // What the filter's description says: the angle as the filter reads it,
    // the output size (0: the input's) and the fill.
    struct Rotation {
        double angle = 0;
        int outWidth = 0, outHeight = 0;
        Color fill;
    };

    // Takes frames for `rotation`, unless the filter treats it apart.
    void Configure(Rotation const& rotation);
    // Leaves every frame to the graph.
    void Disable() { rotation.reset(); }

    // Replaces `frame` by its rotation and returns true, or returns false
    // and leaves it untouched for the graph.
    bool Process(boost::intrusive_ptr<IDataVideo>& frame);

    // The fill colour's bytes per plane as the filter paints them in `format`
    // (its drawing code, with 8-bit components); false for formats the
    // kernel does not take.
    static bool FillBytes(AVPixelFormat format, Color const& fill, uint8_t (&bytes)[4][4]);

private:
    std::optional<Rotation> rotation;
    EffectsFFKernels::RotationSteps steps;  // of rotation's angle
    AVPixelFormat fillFormat = AV_PIX_FMT_NONE;
    bool fillTaken = false;
    uint8_t fillBytes[4][4] = {};
    // Slices for the input they were counted for: like a graph's, counted
    // under the thread limit of the first frame of a format and size.
    VideoInputKey slicedFor;
    int slices = 1;
    VideoBufferPool outputs;
};

}  // namespace Tramid::Proc
