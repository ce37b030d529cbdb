#pragma once
// Building the effect chains of `apply`: its arguments, presets and the
// chains themselves, and running an object through a chain.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "StreamMap.h"
#include "Tool.h"

namespace effectsff {

// -e / --audio: NAME[:key=value...].
struct EffectArgument {
    std::string name;
    std::vector<std::string> keyValues;
};

EffectArgument ParseEffectArgument(std::string const& text);

// What apply does with an output that exists: ask on a terminal (refuse
// elsewhere), -y overwrite, -n leave it and skip the run.
enum class Overwrite { ASK, YES, NEVER };

struct ApplyArgs {
    std::string input, output, videoCodec, crf, pixFmt;
    std::vector<std::string> presets;  // applied in the order given
    std::vector<EffectArgument> video, audio;
    bool quiet = false;
    bool stabilize = false;
    int threads = 0;         // -threads: the effects' thread limit, 0 automatic
    std::string interlaced;  // "tff" or "bff": every input frame marked so
    Overwrite overwrite = Overwrite::ASK;
    std::string format;       // -f after -i: the output's muxer
    std::string inputFormat;  // -f before -i: the input's demuxer
    std::string audioCodec;   // -c:a: an encoder, or "copy"
    // Encoder options by name, as avcodec takes them (-b:v gives "b",
    // -preset "preset", -opt:v key=value any), and the spelling that gave each.
    struct EncoderOption {
        std::string key, value, given;
    };
    std::vector<EncoderOption> videoOptions, audioOptions;
    std::string progress;  // -progress: where key=value blocks go
    int logLevel = 32;     // -loglevel, FFmpeg's numbers: 24 warnings, 32 the summary
    // -ss, -t, -to in microseconds (-1: not given); -ss before -i seeks.
    // As ffmpeg's, -t and -to count on their side's timeline: before -i
    // the input's, after it the output's (which starts where -ss is).
    int64_t startUs = -1, durationUs = -1, endUs = -1;
    bool seekInput = false, durationOnInput = false, endOnInput = false;
    int64_t maxPictures = -1;                                    // -frames:v
    bool noAudio = false, noVideo = false, noSubtitles = false;  // -an, -vn, -sn
    bool noAutorotate = false;    // pictures as stored, their display matrix carried
    std::vector<StreamMap> maps;  // -map, in the order given
    std::string framerate;        // -framerate: a picture sequence's rate
};

ApplyArgs ParseApplyArgs(ParsedOptions const& parsed);
int RunApply(Options const& options, ParsedOptions const& parsed);

struct Chains {
    std::vector<VideoEffect> video;
    std::vector<AudioEffect> audio;
};

// The presets' effects first, then those named on the command line.
Chains BuildChains(Tramid::Proc::EffectFactory& factory, ApplyArgs const& args);

// Gives each effect with independent frames `count` copies with its
// settings (see VideoEffect).
void AddCopies(Tramid::Proc::EffectFactory& factory, std::vector<VideoEffect>& chain, int count);
// New instances of every effect of an audio chain, with the same settings:
// each audio stream runs a chain of its own.
std::vector<AudioEffect> CopyChain(Tramid::Proc::EffectFactory& factory,
                                   std::vector<AudioEffect> const& chain);

// Runs one object through one effect; `give` takes each object it gives.
// A null object drains: the effect is called with null until it gives
// nothing more. An effect that holds pictures is asked for them after
// every frame too.
//
// Only an effect at fault gives without end, and its output is never cut
// short in silence: past MAX_HELD_CALLS calls this throws. The bound is far
// above what a real effect gives (a resampler's drain of one huge buffer
// takes one call per 4 MB of samples).
constexpr long MAX_HELD_CALLS = 1000000;

template <class Ref, class Effect, class Give>
void RunChainStep(Effect& effect, bool holdsPictures, Ref object, Give const& give) {
    auto giveHeld = [&] {
        for (long i = 0;; ++i) {
            Ref held;
            effect.Process(held);
            if (!held)
                return;
            if (i == MAX_HELD_CALLS) {
                throw std::runtime_error("the effect still gives after " +
                                         std::to_string(MAX_HELD_CALLS) +
                                         " calls without a frame; stopped rather than cut short");
            }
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
