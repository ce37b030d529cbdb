#include "Chain.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Core/Interfaces/Exception.h"

namespace effectsff {

using namespace Tramid;
using namespace Tramid::Proc;

namespace {
constexpr long MAX_THREADS = 1024;
}

EffectArgument ParseEffectArgument(std::string const& text) {
    // As in FFmpeg's filter options: a backslash takes the next character as
    // it is, so that a value may hold a colon ("path=shots/a\:b.trf").
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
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

ApplyArgs ParseApplyArgs(std::vector<std::string> const& args) {
    ApplyArgs a;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string const& o = args[i];
        auto value = [&]() -> std::string const& {
            if (i + 1 >= args.size())
                throw UsageError{o + " needs a value"};
            return args[++i];
        };
        // One input and one output, as ffmpeg's -i and -o name them once.
        auto once = [&](std::string& field) {
            std::string const& v = value();
            if (!field.empty())
                throw UsageError{"apply takes one " + o + " (given '" + field + "' and '" + v +
                                 "')"};
            field = v;
        };
        if (o == "-i") {
            once(a.input);
        } else if (o == "-o") {
            once(a.output);
        } else if (o == "-e") {
            a.video.push_back(ParseEffectArgument(value()));
        } else if (o == "--audio") {
            a.audio.push_back(ParseEffectArgument(value()));
        } else if (o == "--preset") {
            a.presets.push_back(value());
        } else if (o == "-c:v") {
            a.videoCodec = value();
        } else if (o == "-crf") {
            a.crf = value();
        } else if (o == "-pix_fmt") {
            a.pixFmt = value();
        } else if (o == "-threads") {
            std::string const& n = value();
            char* end = nullptr;
            long const threads = std::strtol(n.c_str(), &end, 10);
            if (n.empty() || *end != '\0' || threads < 0 || threads > MAX_THREADS)
                throw UsageError{"-threads takes a whole number from 0 to " +
                                 std::to_string(MAX_THREADS) + ", not '" + n + "'"};
            a.threads = static_cast<int>(threads);
        } else if (o == "-q") {
            a.quiet = true;
        } else if (o == "--stabilize") {
            a.stabilize = true;
        } else if (o == "--interlaced") {
            a.interlaced = value();
            if (a.interlaced != "tff" && a.interlaced != "bff")
                throw UsageError{"--interlaced takes tff or bff, not '" + a.interlaced + "'"};
        } else {
            throw UsageError{"apply: unknown option '" + o + "'"};
        }
    }
    if (a.input.empty())
        throw UsageError{"apply needs -i INPUT"};
    if (a.output.empty())
        throw UsageError{"apply needs -o OUTPUT"};
    return a;
}

namespace {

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
    for (auto const& effect : args.audio) {
        EffectRequest const request = ResolveEffect(factory, effect.name);
        CheckRequiredKeys(request, effect.keyValues);
        chains.audio.push_back(CreateAudioEffect(factory, request, effect.keyValues));
        WarnIfChangesNothing(request, *chains.audio.back().effect);
    }
    return chains;
}

void AddCopies(EffectFactory& factory, std::vector<VideoEffect>& chain, int count) {
    for (auto& v : chain) {
        if (!v.request.independentFrames)
            continue;
        Core::Property const tree = SettingsTreeOf(v.request.classId, *v.effect);
        for (int i = 0; i < count; ++i) {
            VideoEffect copy = CreateVideoEffect(factory, v.request, {});
            SetSettingsTree(v.request.classId, *copy.effect, tree);
            v.copies.push_back(std::move(copy.effect));
        }
    }
}

}  // namespace effectsff
