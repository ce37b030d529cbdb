#pragma once
// Building the effect chains of `apply`: its arguments, presets and the
// chains themselves, and running an object through a chain.

#include <string>
#include <vector>

#include "Tool.h"

namespace effectsff {

// -e / --audio: NAME[:key=value...].
struct EffectArgument {
    std::string name;
    std::vector<std::string> keyValues;
};

EffectArgument ParseEffectArgument(std::string const& text);

struct ApplyArgs {
    std::string input, output, preset, videoCodec, crf, pixFmt;
    std::vector<EffectArgument> video, audio;
    bool quiet = false;
    bool stabilize = false;
    int threads = 0;         // -threads: the effects' thread limit, 0 automatic
    std::string interlaced;  // "tff" or "bff": every input frame marked so
};

ApplyArgs ParseApplyArgs(std::vector<std::string> const& args);

struct Chains {
    std::vector<VideoEffect> video;
    std::vector<AudioEffect> audio;
};

// The preset's effects first, then those named on the command line.
Chains BuildChains(Tramid::Proc::EffectFactory& factory, ApplyArgs const& args);

// Runs one object through effects [first, end) of a chain; `sink` takes
// what comes out of the last one. A null object drains: every effect is
// called with null until it gives nothing more, and what it gives flows on.
template <class Ref, class Effect, class Sink>
void RunChain(std::vector<Effect>& chain, std::size_t first, Ref object, Sink const& sink) {
    if (first == chain.size()) {
        if (object)
            sink(object);
        return;
    }
    auto& effect = *chain[first].effect;
    // Bounded: an effect holds back only a few frames.
    auto giveHeld = [&] {
        for (int i = 0; i < 1000; ++i) {
            Ref held;
            effect.Process(held);
            if (!held)
                break;
            RunChain(chain, first + 1, held, sink);
        }
    };
    if (object) {
        effect.Process(object);
        if (object)
            RunChain(chain, first + 1, object, sink);
        if (chain[first].request.holdsPictures)
            giveHeld();
        return;
    }
    giveHeld();
    RunChain(chain, first + 1, Ref(), sink);
}

}  // namespace effectsff
