#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "Core/Interfaces/Property.h"
#include "Proc/Effects/EffectsFF/Export.h"
#include "Proc/FFWrapper/SafeTypes.h"

namespace Tramid::Proc {

// A configured libavfilter graph between a buffer source "in" and a buffer
// sink "out" that accepts exactly one format. Either fully built or throws.
class EFFECTSFF_EXPORT EffectFFMPEG {
public:
    enum EffectType { VIDEO = 0, AUDIO = 1 };

    // outputFormat -1: the sink accepts inputFormat.
    EffectFFMPEG(EffectType type, std::string const& filters, std::string const& sourceArguments,
                 int inputFormat, int outputFormat);
    EffectFFMPEG(EffectFFMPEG const&) = delete;
    EffectFFMPEG& operator=(EffectFFMPEG const&) = delete;

    // Graphs configured so far in this process: lets tests see rebuilds.
    static uint64_t GraphsBuilt();

protected:
    // The frame pushed by the next Run: a new reference to `source`'s
    // buffers and properties, for the caller to adjust (time stamp, size);
    // null when FFmpeg refuses `source`. The graph keeps this frame, so one
    // call at a time, as for the graph itself.
    AVFrame* Stage(AVFrame const* source);
    // Pushes `input` and pulls one frame: null when the graph holds it back.
    // With `keep` the source takes references of its own and `input` stays
    // as it is; otherwise the source takes its references over and leaves it
    // empty, refused or not. Throws "Error while feeding the filtergraph"
    // when the source refuses it (also a null `input`). Once the source has
    // taken `input`, `giveUp` (if given) is emptied: a caller handing its
    // only frame over leaves the graph sole owner of the buffers.
    AVFramePtr Run(AVFrame* input, bool keep = false, AVFrame* giveUp = nullptr);

    boost::shared_ptr<AVFilterGraph> graph;
    AVFilterContext* sinkContext = nullptr;
    AVFilterContext* sourceContext = nullptr;

private:
    // Reused for every push: the source moves its references out.
    AVFramePtr staged = AllocAVFrame();
    static std::atomic<uint64_t> s_graphsBuilt;
};

// One row of the property-to-option table.
struct EFFECTSFF_EXPORT FFMpegStringValue {
    std::string propertyName;
    std::string optionName;
    bool required;
};

// An option value escaped for both levels of the filter-description syntax
// (graph and option), so no character of it can end the option, the filter
// or the chain; text without special characters stays as it is.
std::string EscapeFilterOptionValue(std::string const& value);

// "option='value':" for each present row, in table order; values escaped so
// that they cannot end the quoted option.
EFFECTSFF_EXPORT std::string PropertyToFFMpegString(Core::Property const& settings,
                                                    std::vector<FFMpegStringValue> const& table);

}  // namespace Tramid::Proc
