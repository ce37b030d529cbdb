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

// Gives each effect with independent frames `count` copies with its
// settings (see VideoEffect).
void AddCopies(Tramid::Proc::EffectFactory& factory, std::vector<VideoEffect>& chain, int count);

// Runs one object through one effect; `give` takes each object it gives.
// A null object drains: the effect is called with null until it gives
// nothing more. An effect that holds pictures is asked for them after
// every frame too.
template <class Ref, class Effect, class Give>
void RunChainStep(Effect& effect, bool holdsPictures, Ref object, Give const& give) {
    // Bounded: an effect holds back only a few frames.
    auto giveHeld = [&] {
        for (int i = 0; i < 1000; ++i) {
            Ref held;
            effect.Process(held);
            if (!held)
                break;
            give(held);
        }
    };
    if (!object) {
        giveHeld();
        return;
    }
    effect.Process(object);
    if (object)
        give(object);
    if (holdsPictures)
        giveHeld();
}

// Runs one object through effects [first, end) of a chain; `sink` takes
// what comes out of the last one. A null object drains every effect in
// turn, and what each gives flows on.
template <class Ref, class Effect, class Sink>
void RunChain(std::vector<Effect>& chain, std::size_t first, Ref object, Sink const& sink) {
    if (first == chain.size()) {
        if (object)
            sink(object);
        return;
    }
    bool const drain = !object;
    RunChainStep(*chain[first].effect, chain[first].request.holdsPictures, std::move(object),
                 [&](Ref& out) { RunChain(chain, first + 1, out, sink); });
    if (drain)
        RunChain(chain, first + 1, Ref(), sink);
}

}  // namespace effectsff
