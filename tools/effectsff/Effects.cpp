// Loading the plug-in and turning command-line words into configured effects.

#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <iostream>
#include <locale>
#include <mutex>
#include <set>
#include <sstream>

#include "Conf/Interfaces/IFormatCodec.h"
#include "Core/Interfaces/Exception.h"
#include "EffectCatalog.h"
#include "Proc/Settings/SettingsTable.h"
#include "Suggest.h"
#include "Tool.h"

namespace effectsff {

using namespace Tramid;
using namespace Tramid::Proc;

namespace {

// The parameter `key` of a settings class, or a usage error listing the
// parameters it has.
ParameterInfo RequireParameter(std::string const& classId, std::string const& key) {
    SettingsClassInfo const* info = FindSettingsClass(classId);
    // A class without settings information counts as having no parameters, so any key ends in the
    // error below, with "none" as the list.
    std::vector<ParameterInfo> const parameters =
        info ? info->parameters() : std::vector<ParameterInfo>{};
    std::string keys;
    std::vector<std::string> names;
    for (auto const& p : parameters) {
        if (p.key == key)
            return p;
        keys += (keys.empty() ? "" : ", ") + p.key;
        names.push_back(p.key);
    }
    throw UsageError{classId + " has no parameter '" + key + "'" + DidYouMean(key, names) +
                     " (parameters: " + (keys.empty() ? "none" : keys) + ")"};
}

// Also without keys: an effect shows its listed defaults but applies them
// only once set.
std::string RangeText(Range const& range) {
    std::ostringstream text;
    // The classic locale keeps the decimal point a '.' and leaves out digit grouping whatever the
    // global locale is, so a range reads like [0, 1.5].
    text.imbue(std::locale::classic());
    text << "[" << range.min << ", " << range.max << "]";
    return text.str();
}

// Values no effect can mean, refused before any work: numbers that are not
// finite, strings holding NUL, and values beyond a hard range.
void CheckValue(ParameterInfo const& p, Core::Property const& leaf) {
    // Starts with a blank so it can be joined straight onto a message, and is empty when the
    // parameter has no range.
    std::string const bounds = p.range.set ? " " + RangeText(p.range) : "";
    double value = 0;
    switch (leaf.GetType()) {
        case Core::PROPERTY_DOUBLE:
            value = leaf.GetDouble();
            // NaN compares false with both ends of a range, so it would slip through the range
            // test below, hard or not, if it were not stopped here.
            if (!std::isfinite(value))
                throw UsageError{"'" + p.key + "' must be a finite number" +
                                 (p.range.set ? " in" + bounds : "")};
            break;
        case Core::PROPERTY_INT64:
            // The double serves the range test that all numbers share. The choices of an enum are
            // compared as integers, so no rounding enters there.
            value = static_cast<double>(leaf.GetInt64());
            // A number no choice has would reach the filter as a broken
            // description and fail only at the first frame, so it is
            // refused as an unknown name is.
            if (p.type == ParamType::Enum && !p.enumNames.empty()) {
                std::string choices;
                for (auto const& [number, name] : p.enumNames) {
                    // A listed choice is accepted at once and skips the range test.
                    if (number == leaf.GetInt64())
                        return;
                    choices += (choices.empty() ? "" : ", ") + name + "=" + std::to_string(number);
                }
                throw UsageError{"'" + p.key + "' has no value " +
                                 Core::PropertyValueToString(leaf) + " (" + choices + ")"};
            }
            break;
        case Core::PROPERTY_STRING:
            // std::string can hold a NUL in mid-text, but code reading it as a C string would stop
            // there and see a shorter value.
            if (leaf.GetString().find('\0') != std::string::npos)
                throw UsageError{"'" + p.key + "' holds a NUL character"};
            return;
        default:
            return;
    }
    // Both ends belong to the range: with [0, 10], 10 passes and 11 is outside. A hard range
    // refuses the value, any other only warns and lets it through.
    bool const outside = p.range.set && (value < p.range.min || value > p.range.max);
    if (outside && p.range.hard) {
        throw UsageError{"'" + p.key + "' is outside its range" + bounds + ": " +
                         Core::PropertyValueToString(leaf)};
    }
    if (outside) {
        Warn("'" + p.key + "' is outside its usual range" + bounds + ": " +
             Core::PropertyValueToString(leaf));
    }
    // A rate of none or fewer samples a second can only fail at the first
    // buffer; "keep the input's rate" is saying nothing, not 0.
    if (p.key == Conf::IFormatCodecAudio::TAG_SAMPLE_RATE && value <= 0) {
        throw UsageError{"'" + p.key + "' must be above 0 samples per second, not " +
                         Core::PropertyValueToString(leaf)};
    }
}

void ApplyAll(std::string const& classId, std::vector<std::string> const& keyValues,
              IEffect& effect) {
    // The pairs are laid over the effect's present settings, so keys not named keep their values
    // and a later pair overrides an earlier one with the same key. The effect is set once, after
    // every pair has been accepted; a bad pair throws before that.
    Core::Property tree = SettingsTreeOf(classId, effect);
    for (auto const& kv : keyValues)
        ApplyKeyValue(classId, kv, tree);
    SetSettingsTree(classId, effect, tree);
}

// The typed form of the class when the effect takes only that.
SettingsClassInfo const* TypedSettings(std::string const& classId) {
    // One entry marked typed is enough for the whole class. The result is null both for untyped
    // classes and for typed ones without settings information, and callers then use the property
    // tree.
    bool typed = false;
    for (auto const& e : EffectCatalog())
        typed = typed || (e.classId == classId && e.typedSettings);
    return typed ? FindSettingsClass(classId) : nullptr;
}

}  // namespace

Core::Property SettingsTreeOf(std::string const& classId, IEffect const& effect) {
    SettingsClassInfo const* typed = TypedSettings(classId);
    Core::Property tree =
        typed ? typed->toProperty(effect.GetSettingsBase()) : effect.GetSettings();
    // The settings tree is named with the class id whatever the effect says.
    tree.SetName(classId);
    return tree;
}

void SetSettingsTree(std::string const& classId, IEffect& effect, Core::Property const& tree) {
    if (SettingsClassInfo const* typed = TypedSettings(classId)) {
        // Keys the tree lacks keep the effect's current values.
        Core::Property merged = typed->toProperty(effect.GetSettingsBase());
        // Children the class does not know are left out, not added, so `make` sees only the keys
        // toProperty produced.
        for (auto const& child : tree) {
            auto it = merged.FindChild(child.GetName());
            if (it != merged.end())
                *it = child;
        }
        effect.SetSettings(*typed->make(merged));
        return;
    }
    effect.SetSettings(tree);
}

std::string PluginPath(Options const& options) {
    // Without --plugin, the host's search (EFFECTSFF_PLUGIN_PATH, then the
    // module directory beside the host library).
    return options.pluginPath.empty() ? FindPlugin() : options.pluginPath;
}

EffectFactory& Factory(Options const& options) {
    // One factory serves the whole process, so the plug-in path of the first successful call
    // decides and later options have no effect on it.
    static boost::intrusive_ptr<EffectFactory> factory;
    if (!factory) {
        auto created = EffectFactory::Create();
        LoadPlugin(PluginPath(options), *created);
        // Assigned only after the plug-in has loaded. If loading throws, the static stays empty
        // and the next call starts again with a new factory.
        factory = created;
    }
    return *factory;
}

EffectRequest ResolveEffect(EffectFactory& factory, std::string const& name,
                            std::string const& implName) {
    EffectRequest request;
    if (auto const* entry = FindCatalogEntry(name)) {
        request.classId = entry->classId;
        request.implName = entry->implName;
    } else {
        request.classId = name;
    }
    // An implementation named by the caller overrides the catalog's choice.
    if (!implName.empty())
        request.implName = implName;
    // The first registration that fits wins. With no implementation asked for, that is the first
    // one registered for the class, and its name is filled in.
    for (auto const& r : factory.GetRegistrations()) {
        if (r.classId != request.classId)
            continue;
        if (!request.implName.empty() && r.implName != request.implName)
            continue;
        request.implName = r.implName;
        request.audio = r.kind == EffectFactory::Kind::Audio;
        // Looked up again from the registration, since an override may have moved to another
        // entry. "deinterlace" with the double-rate implementation is shown as deinterlace2x and
        // holds pictures. A registration outside the catalog goes by its class identifier, with
        // both flags false.
        auto const* entry = FindCatalogEntry(r.classId, r.implName);
        request.displayName = entry ? entry->shortName : r.classId;
        request.holdsPictures = entry && entry->holdsPictures;
        request.independentFrames = entry && entry->independentFrames;
        return request;
    }
    // Suggestions come from what is registered, not from the catalog, so no effect is proposed
    // that the loaded plug-in lacks.
    std::vector<std::string> names;
    for (auto const& r : factory.GetRegistrations()) {
        auto const* entry = FindCatalogEntry(r.classId, r.implName);
        names.push_back(entry ? entry->shortName : r.classId);
    }
    throw UsageError{"unknown effect '" + name + "'" + DidYouMean(name, names) +
                     " (effectsff list shows the registered ones)"};
}

void ApplyKeyValue(std::string const& classId, std::string const& keyValue, Core::Property& tree) {
    // Only the first '=' splits, so a value may contain more of them: "a=b=c" is key a with value
    // b=c. A missing '=' or an empty key is refused.
    auto const eq = keyValue.find('=');
    if (eq == std::string::npos || eq == 0) {
        throw UsageError{"expected key=value, not '" + keyValue + "'"};
    }
    std::string const key = SettingsKey(classId, keyValue.substr(0, eq));
    ParameterInfo const parameter = RequireParameter(classId, key);
    Core::Property leaf = parameter.Parse(keyValue.substr(eq + 1));
    // Checked before the tree is touched, so a refused value leaves it as it was.
    CheckValue(parameter, leaf);
    auto it = tree.FindChild(key);
    if (it != tree.end()) {
        *it = leaf;
    } else {
        tree.AddChild(leaf);
    }
}

void CheckRequiredKeys(EffectRequest const& request, std::vector<std::string> const& keyValues) {
    auto const* entry = FindCatalogEntry(request.classId, request.implName);
    if (!entry)
        return;
    for (auto const& required : entry->requiredKeys) {
        // Both sides go through SettingsKey, so the short and the full form of a key satisfy the
        // same requirement.
        std::string const wanted = SettingsKey(request.classId, required);
        bool given = false;
        for (auto const& kv : keyValues) {
            auto const eq = kv.find('=');
            // "rate=" does not count as given: its '=' is at 4 and 4 + 1 is not below its size of
            // 5. The npos test is needed too, because npos + 1 wraps to 0 and a bare "rate" would
            // pass.
            given = given || (SettingsKey(request.classId, kv.substr(0, eq)) == wanted &&
                              eq != std::string::npos && eq + 1 < kv.size());
        }
        if (!given)
            throw UsageError{request.displayName + " needs " + required + "="};
    }
}

void CheckSettingsKeys(std::string const& classId, Core::Property const& tree) {
    // For trees that arrive whole instead of as key=value words. Names are not run through the
    // aliases, so a tree must use full keys, and an unknown one is a usage error.
    for (auto const& child : tree) {
        // Trees name their implementation; that is not a parameter.
        if (child.GetName() != Conf::IPreset::KEY_TYPE_ID)
            CheckValue(RequireParameter(classId, child.GetName()), child);
    }
}

VideoEffect CreateVideoEffect(EffectFactory& factory, EffectRequest const& request,
                              std::vector<std::string> const& keyValues) {
    // The kind is tested before anything is created, because video and audio effects come from
    // different factory calls.
    if (request.audio)
        throw UsageError{request.displayName + " is an audio effect"};
    VideoEffect v{request, factory.CreateEffect(request.classId, request.implName)};
    ApplyAll(request.classId, keyValues, *v.effect);
    return v;
}

AudioEffect CreateAudioEffect(EffectFactory& factory, EffectRequest const& request,
                              std::vector<std::string> const& keyValues) {
    if (!request.audio)
        throw UsageError{request.displayName + " is a video effect"};
    AudioEffect a{request, factory.CreateEffectAudio(request.classId, request.implName)};
    ApplyAll(request.classId, keyValues, *a.effect);
    return a;
}

void WarnIfChangesNothing(EffectRequest const& request, IEffect const& effect) {
    SettingsClassInfo const* info = FindSettingsClass(request.classId);
    if (!info || !info->make)
        return;
    bool empty = false;
    try {
        // IsEmpty belongs to the settings object, so one is built from the effect's current tree
        // just to ask it.
        empty = info->make(SettingsTreeOf(request.classId, effect))->IsEmpty();
    } catch (std::exception const&) {
        return;  // the settings' own errors come when they are used
    }
    if (empty) {
        Warn(request.displayName + " changes nothing with these settings (effectsff list " +
             request.displayName + " shows its parameters)");
    }
}

Core::Json DescribeEffect(EffectRequest const& request, IEffect const& effect) {
    Core::Json out = Core::Json::object();
    out["effect"] = request.displayName;
    out["classId"] = request.classId;
    out["implName"] = request.implName;
    out["kind"] = request.audio ? "audio" : "video";
    // Read through SettingsTreeOf so that effects with typed settings are described in the same
    // form as the others. Settings and statistics are those at the moment of the call.
    out["settings"] = Core::PropertyToJson(SettingsTreeOf(request.classId, effect));
    out["statistics"] = Core::PropertyToJson(effect.GetStatistic());
    return out;
}

std::string LastOsError() {
    // errno holds the latest error only, so this must be called right after the failing call,
    // before another library call can overwrite it.
    return std::strerror(errno);
}

namespace {
// Guards all the warning state below; each function that touches it takes the lock first.
std::mutex g_warningsMutex;
std::set<std::string> g_warned;
bool g_showWarnings = true;
bool g_holdWarnings = false;
std::vector<std::string> g_heldWarnings;
}  // namespace

void Warn(std::string const& message) {
    std::lock_guard<std::mutex> lock(g_warningsMutex);
    // The order of the two tests matters: a message that arrives while warnings are off is not
    // recorded, so it can still appear once they are on. One already recorded, printed or held, is
    // not repeated.
    if (!g_showWarnings || !g_warned.insert(message).second)
        return;
    if (g_holdWarnings) {
        g_heldWarnings.push_back(message);
    } else {
        // Written under the lock, so warnings from several threads do not mix within a line.
        std::cerr << "effectsff: warning: " << message << "\n";
    }
}

void HoldWarnings(bool held) {
    std::lock_guard<std::mutex> lock(g_warningsMutex);
    // A single flag and not a count: one call with false ends the holding, however many calls with
    // true came before.
    g_holdWarnings = held;
    if (held)
        return;
    // Released in the order they came in, then cleared so that the next release does not print
    // them again.
    for (auto const& message : g_heldWarnings)
        std::cerr << "effectsff: warning: " << message << "\n";
    g_heldWarnings.clear();
}

void ShowWarnings(bool shown) {
    std::lock_guard<std::mutex> lock(g_warningsMutex);
    // Affects new warnings only. Those already held are still printed when they are released.
    g_showWarnings = shown;
}

}  // namespace effectsff
