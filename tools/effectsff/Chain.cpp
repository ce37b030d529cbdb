/*
 * Describes the apply command and turns its options into ready effect chains. ApplyCommand holds
 * the option table and help text; ParseApplyArgs checks the parsed options and gathers them in an
 * ApplyArgs, which BuildChains follows to create the effects. AddCopies and CopyChain then
 * multiply effects by reading the settings back from the live instances, so they belong after the
 * last change to a chain's settings. Input the code refuses is reported by throwing UsageError,
 * and no partly built result reaches the caller.
 */
#include "Chain.h"

#include <cstdlib>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/parseutils.h>
}
#include <fstream>
#include <sstream>

#include "CommandLine.h"
#include "Core/Interfaces/Exception.h"

namespace effectsff {

using namespace Tramid;
using namespace Tramid::Proc;

namespace {
constexpr long MAX_THREADS = 1024;
}

// Splits on bare colons in one pass, so stab:path=a\:b.trf:x=1 gives the name stab and the key
// values path=a:b.trf and x=1. Empty parts after the name are passed over, but an empty name is
// refused.
EffectArgument ParseEffectArgument(std::string const& text) {
    // As in FFmpeg's filter options: a backslash takes the next character as
    // it is, so that a value may hold a colon ("path=shots/a\:b.trf").
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and falls through to the last
        // branch, where it is kept as an ordinary character. Two backslashes in a row give one.
        if (text[i] == '\\' && i + 1 < text.size()) {
            parts.back() += text[++i];
        } else if (text[i] == ':') {
            parts.emplace_back();
        } else {
            parts.back() += text[i];
        }
    }
    EffectArgument effect;
    effect.name = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (!parts[i].empty())
            effect.keyValues.push_back(parts[i]);
    if (effect.name.empty())
        throw UsageError{"empty effect name in '" + text + "'"};
    return effect;
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. The options marked true are exactly those ParseApplyArgs reads with All, value by
// value; keep the two in step when one changes. Where a further spelling follows the mark, as
// -vcodec does for -c:v, ParseApplyArgs still asks for the first spelling only.
Command const& ApplyCommand() {
    static Command const command{
        "apply",
        "-i INPUT -o OUTPUT [options]",
        "chains of effects (-e EFFECT[:key=value...]) over a media\n"
        "file; INPUT may be test:WxH:SECONDS, a generated clip",
        "Runs a chain of effects over a media file and encodes the result.",
        {
            {"-i", "INPUT", "the input: a file, - (standard input) or test:WxH:SECONDS"},
            {"-o", "OUTPUT", "the output; its extension chooses the container (see below)"},
            {"-e", "EFFECT[:key=value...]", "a video effect, run in the order given", true},
            {"--audio", "EFFECT[:key=value...]", "an audio effect, run in the order given", true},
            {"--preset", "FILE.json", "effects saved from describe, before those of -e", true},
            {"-c:v", "ENCODER", "the video encoder (libx264, ffv1, mpeg4, ...)", false, "-vcodec"},
            {"-crf", "N", "the encoder's constant quality"},
            {"-pix_fmt", "FMT", "the encoded pixel format"},
            {"-f", "FORMAT",
             "after -i: the output's container (nut, matroska, mp4, ...);\n"
             "before -i: the input's format (nut, concat, ...), as ffmpeg's",
             true},
            {"-c:a", "ENCODER", "the audio encoder (aac, libopus, flac, ...), or copy", false,
             "-acodec"},
            {"-b:v", "RATE", "the video bit rate (2M, 800k, ...)"},
            {"-b:a", "RATE", "the audio bit rate (128k, ...)"},
            {"-preset", "NAME", "the video encoder's preset (libx264: ultrafast ... veryslow)"},
            {"-x264-params", "K=V:...", "libx264's own options"},
            {"-opt:v", "KEY=VALUE", "any option of the video encoder", true},
            {"-opt:a", "KEY=VALUE", "any option of the audio encoder", true},
            {"-ss", "TIME", "start there (before -i: seek the input; after: decode up to it)"},
            {"-t", "TIME", "write this long (decoded audio to the sample, copies by packets)"},
            {"-to", "TIME", "stop there (before -i: the input's time; after: the output's)"},
            {"-frames:v", "N", "write at most N pictures", false, "-vframes"},
            {"-map", "0[:v|a|s|V][:N][?]",
             "input streams to write, in this order: 0:N by index, 0:a:m:KEY:VALUE\n"
             "by tag, -0:... takes streams out, ? allows none. Without it: the\n"
             "video, every audio and every subtitle stream. One video stream only",
             true},
            {"-an", "", "no audio in the output"},
            {"-vn", "", "no video in the output"},
            {"-sn", "", "no subtitles in the output"},
            {"-framerate", "RATE", "the rate of a picture sequence input (50, 30000/1001)"},
            {"-noautorotate", "", "keep the pictures as stored, with their display matrix"},
            {"-threads", "N", "threads of the effects: 0 one per core (default), 1 none"},
            {"--interlaced", "tff|bff", "mark every input frame interlaced in that field order"},
            {"--stabilize", "", "analyse the motion first, then stabilise"},
            {"-y", "", "overwrite an existing output"},
            {"-n", "", "never overwrite: an existing output is left and the run skipped"},
            {"-q", "", "no progress, summary or warnings"},
            {"-loglevel", "LEVEL", "quiet, error, warning, info (default), verbose or debug"},
            {"-hide_banner", "", "accepted, as ffmpeg's: effectsff prints no banner"},
            {"-progress", "URL", "key=value progress blocks to a file or pipe:1, as ffmpeg's"},
        },
        0,
        RunApply,
        "In EFFECT, '\\:' is a colon inside a value.\n"
        "\n"
        "Trimming (-ss, -t, -to) cuts decoded audio to the sample. Copied audio (-c:a copy,\n"
        "or AAC, Vorbis, Opus... the container holds as they are) goes by whole packets, as\n"
        "ffmpeg copies it; -c:a ENCODER cuts it exactly. Trimmed PCM and FLAC are stored\n"
        "again in their own codec, exactly.\n"
        "\n"
        "Pictures are turned upright as their display matrix says (rotation metadata),\n"
        "before the effects, as ffmpeg's autorotate turns them, and the output carries no\n"
        "rotation. With -noautorotate they stay as stored and the output (mp4, mov) carries\n"
        "the matrix, composed with the chain's flips and quarter turns so that a player\n"
        "shows what the chain gives without -noautorotate.\n"
        "\n"
        "Output kinds (by the output's extension, or -f):\n"
        "  .mkv .mp4 .mov .ts  H.264 (libx264, else mpeg4) with AAC audio\n"
        "  .webm               VP9 with Opus audio\n"
        "  .nut                FFV1 (lossless) with PCM audio\n"
        "  .y4m                raw YUV pictures\n"
        "  .png .jpg           one still; NAME%03d.png a numbered sequence\n"
        "  .gif                an animation\n"
        "  .wav .flac .mp3 .ogg .opus  the audio alone (.wav as PCM)\n"
        "  other               any muxer FFmpeg has, with its default codecs\n"
        "  -                   standard output, with -f FORMAT\n"
        "  null                nothing written (for timing)\n"
        "\n"
        "Streams (ffmpeg's -map for one input):\n"
        "  Without -map: the video stream, every audio stream and every subtitle stream.\n"
        "  Audio is copied where the container holds it as it is, else encoded; with\n"
        "  --audio each stream runs the effects on its own. A container of one audio\n"
        "  stream (.wav) gets the best one. Text subtitles go into the container's text\n"
        "  codec where it takes no other (mov_text in .mp4); subtitles it cannot hold\n"
        "  are left out with a warning. With -map only the streams mapped are written,\n"
        "  in that order; the effects run on one video stream, so two are refused.\n"
        "\n"
        "Exit status:\n"
        "  0    done (also when -n left an existing output)\n"
        "  2    bad input: options, effects, values, files; nothing is written\n"
        "  3    an effect or encoder failed on a frame; nothing is written\n"
        "  130  interrupted (Ctrl-C): what was written so far is finalised\n"
        "  143, 129  terminated (SIGTERM, SIGHUP): nothing is written\n",
    };
    return command;
}

// Works through the options group by group and throws at the first value it cannot accept. A
// missing -i or -o is tested last, so a bad value elsewhere is named first. Paths and encoder
// names are passed on as text, without being looked up here.
ApplyArgs ParseApplyArgs(ParsedOptions const& o) {
    ApplyArgs a;
    a.input = o.Get("-i");
    a.output = o.Get("-o");
    for (auto const& e : o.All("-e"))
        a.video.push_back(ParseEffectArgument(e));
    for (auto const& e : o.All("--audio"))
        a.audio.push_back(ParseEffectArgument(e));
    a.presets = o.All("--preset");
    a.videoCodec = o.Get("-c:v");
    if (a.videoCodec == "copy")
        throw UsageError{
            "-c:v copy is not offered: the pictures are decoded, run through the "
            "effects and encoded (-c:v names the encoder; -c:a copy copies audio)"};
    a.crf = o.Get("-crf");
    a.pixFmt = o.Get("-pix_fmt");
    if (o.Has("-threads")) {
        std::string const n = o.Get("-threads");
        std::optional<long long> const threads = WholeNumber(n);
        if (!threads || *threads < 0 || *threads > MAX_THREADS)
            throw UsageError{"-threads takes a whole number from 0 to " +
                             std::to_string(MAX_THREADS) + ", not '" + n + "'"};
        a.threads = static_cast<int>(*threads);
    }
    // As ffmpeg reads it: -f before -i names the input's format, after it the output's.
    {
        // All gives the -f values without their places and o.order gives the places without the
        // values, so the two are walked together, with seen counting the values used. For -f
        // concat -i list -f mp4 the first value goes to inputFormat and the second to format.
        std::vector<std::string> const formats = o.All("-f");
        std::size_t seen = 0;
        bool inputSeen = false;
        for (auto const& spelling : o.order) {
            if (spelling == "-i")
                inputSeen = true;
            if (spelling != "-f" || seen >= formats.size())
                continue;
            std::string& to = inputSeen ? a.format : a.inputFormat;
            if (!to.empty())
                throw UsageError{
                    std::string("apply takes one -f ") +
                    (inputSeen ? "after -i (the output's)" : "before -i (the input's)")};
            to = formats[seen++];
        }
    }
    a.audioCodec = o.Get("-c:a");
    // Adds an entry only if the option was given. The spelling is stored beside the key because
    // the key b alone does not tell whether -b:v or -opt:v set it.
    auto option = [&](std::vector<ApplyArgs::EncoderOption>& to, char const* spelling,
                      char const* key) {
        if (o.Has(spelling))
            to.push_back({key, o.Get(spelling), spelling});
    };
    option(a.videoOptions, "-b:v", "b");
    option(a.videoOptions, "-preset", "preset");
    option(a.videoOptions, "-x264-params", "x264-params");
    option(a.audioOptions, "-b:a", "b");
    for (auto const& [spelling, to] :
         {std::pair<char const*, std::vector<ApplyArgs::EncoderOption>*>{"-opt:v", &a.videoOptions},
          {"-opt:a", &a.audioOptions}}) {
        for (auto const& kv : o.All(spelling)) {
            auto const eq = kv.find('=');
            // Only the first = splits, so x264-params=keyint=50 gives the key x264-params and the
            // value keyint=50. An empty key is refused, an empty value is let through.
            if (eq == std::string::npos || eq == 0)
                throw UsageError{std::string(spelling) + " takes KEY=VALUE, not '" + kv + "'"};
            to->push_back({kv.substr(0, eq), kv.substr(eq + 1), spelling});
        }
    }
    // Gives microseconds, or -1 when the option is absent; negative times are refused, as they
    // could otherwise be read as not given. The last argument 1 makes av_parse_time read a
    // duration and not a date, so 1.5 gives 1500000.
    auto time = [&](char const* spelling) -> int64_t {
        if (!o.Has(spelling))
            return -1;
        int64_t us = 0;
        std::string const text = o.Get(spelling);
        if (av_parse_time(&us, text.c_str(), 1) < 0 || us < 0)
            throw UsageError{std::string(spelling) +
                             " takes a time (seconds or [HH:]MM:SS[.m]), not '" + text + "'"};
        return us;
    };
    a.startUs = time("-ss");
    a.durationUs = time("-t");
    a.endUs = time("-to");
    // Only the places are noted here. No time is converted from one timeline to the other, so
    // whoever uses startUs, durationUs or endUs has to look at these flags with them.
    a.seekInput = o.Before("-ss", "-i");
    a.durationOnInput = o.Before("-t", "-i");
    a.endOnInput = o.Before("-to", "-i");
    // Both set the end, so they exclude each other even when one stands before -i and the other
    // after it. A time of 0 counts as given, which is why the test is >= 0 and not > 0.
    if (a.durationUs >= 0 && a.endUs >= 0)
        throw UsageError{"apply takes -t or -to, not both"};
    if (o.Has("-frames:v")) {
        std::string const n = o.Get("-frames:v");
        std::optional<long long> const frames = WholeNumber(n);
        // ffmpeg's -frames:v 0 writes an empty file it cannot read back.
        if (!frames || *frames < 1)
            throw UsageError{"-frames:v takes a whole number above 0, not '" + n + "'"};
        a.maxPictures = *frames;
    }
    a.progress = o.Get("-progress");
    a.noAutorotate = o.Has("-noautorotate");
    a.noAudio = o.Has("-an");
    a.noVideo = o.Has("-vn");
    a.noSubtitles = o.Has("-sn");
    for (auto const& map : o.All("-map"))
        a.maps.push_back(ParseStreamMap(map));
    if (a.noAudio && a.noVideo)
        throw UsageError{"apply with -an and -vn would write nothing"};
    if (o.Has("-framerate")) {
        // The parsed rate serves only as a check and is then dropped; what is passed on is the
        // text as given.
        AVRational rate{};
        a.framerate = o.Get("-framerate");
        if (av_parse_video_rate(&rate, a.framerate.c_str()) < 0 || rate.num <= 0)
            throw UsageError{"-framerate takes a rate (50, 30000/1001, ntsc), not '" + a.framerate +
                             "'"};
    }
    if (o.Has("-loglevel")) {
        // ffmpeg's names, or its numbers; "repeat+" and "level+" prefixes too.
        std::string level = o.Get("-loglevel");
        for (char const* prefix : {"repeat+", "level+"})
            if (level.rfind(prefix, 0) == 0)
                level = level.substr(std::string(prefix).size());
        static std::pair<char const*, int> const LEVELS[] = {
            {"quiet", AV_LOG_QUIET},     {"panic", AV_LOG_PANIC},     {"fatal", AV_LOG_FATAL},
            {"error", AV_LOG_ERROR},     {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
            {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG},     {"trace", AV_LOG_TRACE}};
        bool known = false;
        for (auto const& [name, value] : LEVELS) {
            if (level == name) {
                a.logLevel = value;
                known = true;
            }
        }
        std::optional<long long> const number = WholeNumber(level);
        if (!known && number) {
            a.logLevel = static_cast<int>(*number);
            known = true;
        }
        if (!known)
            throw UsageError{
                "-loglevel takes quiet, error, warning, info, verbose or debug, not '" + level +
                "'"};
    }
    a.quiet = o.Has("-q");
    a.stabilize = o.Has("--stabilize");
    if (o.Has("--interlaced")) {
        a.interlaced = o.Get("--interlaced");
        if (a.interlaced != "tff" && a.interlaced != "bff")
            throw UsageError{"--interlaced takes tff or bff, not '" + a.interlaced + "'"};
    }
    if (o.Has("-y") && o.Has("-n"))
        throw UsageError{"apply takes -y (overwrite) or -n (never overwrite), not both"};
    a.overwrite = o.Has("-y") ? Overwrite::YES : o.Has("-n") ? Overwrite::NEVER : Overwrite::ASK;
    // Tests the text and not Has, so an option given with an empty value is refused like a missing
    // one.
    if (a.input.empty())
        throw UsageError{"apply needs -i INPUT"};
    if (a.output.empty())
        throw UsageError{"apply needs -o OUTPUT"};
    return a;
}

namespace {

// Reads one preset file and appends its effects in file order, each to the video or the audio
// chain by its kind. A file that cannot be read or has the wrong form ends in a UsageError that
// names the path. Entries before a bad one are already appended by then; they go away with the
// local Chains of BuildChains when the exception leaves it.
void LoadPreset(EffectFactory& factory, std::string const& path, Chains& chains) {
    std::ifstream in(path);
    if (!in)
        throw UsageError{"cannot read preset '" + path + "': " + LastOsError()};
    Core::Json json;
    try {
        json = Core::ParseJson(in);
    } catch (std::exception const& e) {
        throw UsageError{"preset '" + path + "' is not valid JSON: " + DescriptionOf(e)};
    }
    // Read in place: a preset is one effect, a list, or a list under "effects".
    Core::Json const* effects = &json;
    // An object with an effects key is taken as the wrapper; one without it is itself the single
    // effect. The pointers taken from here on lead into json, so json must stay alive and
    // unchanged until the loop below is done.
    if (json.is_object() && json.contains("effects"))
        effects = &json["effects"];
    std::vector<Core::Json const*> entries;
    if (effects->is_object()) {
        entries.push_back(effects);
    } else if (effects->is_array()) {
        for (auto const& entry : *effects)
            entries.push_back(&entry);
    } else {
        throw UsageError{"preset '" + path + "' holds no effects"};
    }
    for (Core::Json const* each : entries) {
        Core::Json const& entry = *each;
        if (!entry.is_object())
            throw UsageError{"preset '" + path + "': an entry is no object"};
        std::string name;
        if (entry.contains("classId") && entry["classId"].is_string()) {
            name = entry["classId"].get<std::string>();
        } else if (entry.contains("effect") && entry["effect"].is_string()) {
            name = entry["effect"].get<std::string>();
        } else {
            throw UsageError{"preset '" + path + "': an entry names no effect"};
        }
        std::string implName;
        if (entry.contains("implName") && entry["implName"].is_string())
            implName = entry["implName"].get<std::string>();
        EffectRequest const request = ResolveEffect(factory, name, implName);
        Core::Property given(request.classId);
        if (entry.contains("settings")) {
            if (!entry["settings"].is_object()) {
                throw UsageError{"preset '" + path + "': settings of " + name + " are no object"};
            }
            // A value that cannot be converted becomes a UsageError naming the preset.
            // CheckSettingsKeys stays outside the try, so what it throws passes through as it is.
            try {
                given = Core::PropertyFromJson(request.classId, entry["settings"]);
            } catch (std::exception const& e) {
                throw UsageError{"preset '" + path + "': " + DescriptionOf(e)};
            }
            CheckSettingsKeys(request.classId, given);
        }
        // The preset's keys over the effect's own settings: a hand-written
        // preset names what it changes, not the implementation's tree.
        auto configure = [&](IEffect& effect) {
            Core::Property tree = SettingsTreeOf(request.classId, effect);
            for (auto const& child : given) {
                auto it = tree.FindChild(child.GetName());
                if (it != tree.end()) {
                    *it = child;
                } else {
                    tree.AddChild(child);
                }
            }
            SetSettingsTree(request.classId, effect, tree);
            WarnIfChangesNothing(request, effect);
        };
        if (request.audio) {
            // Created with no key=value texts, as the preset's settings come in through configure.
            // That has to happen before the move into the chain, since a is not to be used
            // afterwards.
            AudioEffect a = CreateAudioEffect(factory, request, {});
            configure(*a.effect);
            chains.audio.push_back(std::move(a));
        } else {
            VideoEffect v = CreateVideoEffect(factory, request, {});
            configure(*v.effect);
            chains.video.push_back(std::move(v));
        }
    }
}

}  // namespace

// The order in each list is the order in which RunChain passes objects through the effects, so the
// presets have to be loaded before the loops append the named effects. The first error throws and
// no chain is returned.
Chains BuildChains(EffectFactory& factory, ApplyArgs const& args) {
    Chains chains;
    for (auto const& preset : args.presets)
        LoadPreset(factory, preset, chains);
    for (auto const& effect : args.video) {
        EffectRequest const request = ResolveEffect(factory, effect.name);
        CheckRequiredKeys(request, effect.keyValues);
        chains.video.push_back(CreateVideoEffect(factory, request, effect.keyValues));
        WarnIfChangesNothing(request, *chains.video.back().effect);
    }
    // Audio effects go through the same steps into a list of their own. How -e and --audio were
    // mixed on the command line is not kept, only the order within each.
    for (auto const& effect : args.audio) {
        EffectRequest const request = ResolveEffect(factory, effect.name);
        CheckRequiredKeys(request, effect.keyValues);
        chains.audio.push_back(CreateAudioEffect(factory, request, effect.keyValues));
        WarnIfChangesNothing(request, *chains.audio.back().effect);
    }
    return chains;
}

namespace {

// A new instance of an effect, with the settings `effect` has now.
template <class Made, class Effect>
Made SameAs(EffectFactory& factory,
            Made (*create)(EffectFactory&, EffectRequest const&, std::vector<std::string> const&),
            EffectRequest const& request, Effect const& effect) {
    // The create parameter is a plain function pointer from which Made is deduced, so one template
    // serves both VideoEffect and AudioEffect. The new instance gets the settings only: what the
    // source has gathered from frames so far is not carried over.
    Made copy = create(factory, request, {});
    SetSettingsTree(request.classId, *copy.effect, SettingsTreeOf(request.classId, effect));
    return copy;
}

}  // namespace

// Copies take the effect's present settings, so a later change to the original does not reach
// them. They are appended, so a second call adds count more, and a count of 0 adds nothing.
void AddCopies(EffectFactory& factory, std::vector<VideoEffect>& chain, int count) {
    for (auto& v : chain) {
        // An effect whose result depends on earlier frames would go wrong if its frames were
        // shared out among several instances, so it stays single.
        if (!v.request.independentFrames)
            continue;
        for (int i = 0; i < count; ++i)
            v.copies.push_back(SameAs(factory, &CreateVideoEffect, v.request, *v.effect).effect);
    }
}

// The new effects come in the chain's order and the source chain is left as it was, so it can be
// copied again for each further stream.
std::vector<AudioEffect> CopyChain(EffectFactory& factory, std::vector<AudioEffect> const& chain) {
    std::vector<AudioEffect> copies;
    for (auto const& a : chain)
        copies.push_back(SameAs(factory, &CreateAudioEffect, a.request, *a.effect));
    return copies;
}

}  // namespace effectsff
