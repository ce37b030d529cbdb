// effectsff list and effectsff describe.
#include <algorithm>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "CommandLine.h"
#include "EffectCatalog.h"
#include "Proc/Settings/SettingsTable.h"
#include "Tool.h"

namespace effectsff {

using namespace Tramid;
using namespace Tramid::Proc;

namespace {

// Bounds go through the property code, so the text list writes them as property values are written
// elsewhere.
std::string Number(double value) {
    return Core::PropertyValueToString(Core::Property("", value));
}

// The default is given as text whatever the parameter's type. "range" is there even when no range
// is set, as null, while "values" appears only for parameters with named values.
Core::Json ParameterJson(ParameterInfo const& p) {
    Core::Json j = Core::Json::object();
    j["key"] = p.key;
    j["type"] = ParamTypeName(p.type);
    j["default"] = p.defaultText;
    if (p.range.set) {
        j["range"] = {p.range.min, p.range.max};
        j["hard"] = p.range.hard;
    } else {
        j["range"] = nullptr;
    }
    j["help"] = p.help;
    if (!p.enumNames.empty()) {
        Core::Json values = Core::Json::object();
        // The map is turned round, from name to number, so a reader can look up the number for a
        // name.
        for (auto const& [value, name] : p.enumNames)
            values[name] = value;
        j["values"] = values;
    }
    return j;
}

}  // namespace

// An effect missing from the catalog is still described, with "-" as its name; classId and
// implName together identify it.
Core::Json RegistrationJson(EffectFactory::Registration const& r) {
    auto const* entry = FindCatalogEntry(r.classId, r.implName);
    SettingsClassInfo const* info = FindSettingsClass(r.classId);
    Core::Json j = Core::Json::object();
    j["name"] = entry ? entry->shortName : "-";
    j["classId"] = r.classId;
    j["implName"] = r.implName;
    j["kind"] = r.kind == EffectFactory::Kind::Audio ? "audio" : "video";
    // Created before the settings class is checked, so an effect without one has an empty list and
    // not a missing key.
    j["parameters"] = Core::Json::array();
    if (info)
        for (auto const& p : info->parameters())
            j["parameters"].push_back(ParameterJson(p));
    return j;
}

// The array follows the order in which the factory gives its registrations.
Core::Json CatalogJson(EffectFactory& factory) {
    Core::Json all = Core::Json::array();
    for (auto const& r : factory.GetRegistrations())
        all.push_back(RegistrationJson(r));
    return all;
}

namespace {

// One pass builds both the text and the JSON, and the option only decides which is printed, so the
// two cover the same effects.
int RunList(Options const& options, ParsedOptions const& parsed) {
    bool const json = parsed.Has("--json");
    bool const one = !parsed.words.empty();  // by short name or class identifier
    EffectFactory& factory = Factory(options);
    // The name is resolved before the loop, so the comparison below uses exact identifiers.
    // Without a name `wanted` stays at its defaults and is not looked at.
    EffectRequest const wanted = one ? ResolveEffect(factory, parsed.words[0]) : EffectRequest{};
    Core::Json all = Core::Json::array();
    std::ostringstream text;
    for (auto const& r : factory.GetRegistrations()) {
        // Both parts must match: another implementation of the same class is left out.
        if (one && (r.classId != wanted.classId || r.implName != wanted.implName))
            continue;
        auto const* entry = FindCatalogEntry(r.classId, r.implName);
        std::string const name = entry ? entry->shortName : "-";
        char const* kind = r.kind == EffectFactory::Kind::Audio ? "audio" : "video";
        SettingsClassInfo const* info = FindSettingsClass(r.classId);
        std::vector<ParameterInfo> const parameters =
            info ? info->parameters() : std::vector<ParameterInfo>{};
        all.push_back(RegistrationJson(r));

        // setw holds for the next field only and is repeated for each column, while std::left
        // stays in force for the parameter lines too.
        text << std::left << std::setw(16) << name << std::setw(36) << r.classId << std::setw(10)
             << r.implName << kind << "\n";
        // At least 14 wide; a longest key of 20 characters widens the column to 20 for this effect
        // alone, since the width starts again with the next.
        size_t keyWidth = 14;  // one column for the whole effect, however long its keys
        for (auto const& p : parameters)
            keyWidth = std::max(keyWidth, p.key.size());
        for (auto const& p : parameters) {
            text << "    " << std::setw(static_cast<int>(keyWidth)) << p.key << " " << std::setw(8)
                 << ParamTypeName(p.type) << "default " << std::setw(10) << p.defaultText;
            // A hard range is shown as plain brackets, any other is marked "hint".
            if (p.range.set)
                text << (p.range.hard ? " [" : " hint [") << Number(p.range.min) << ", "
                     << Number(p.range.max) << "]";
            text << "  " << p.help;
            if (!p.enumNames.empty()) {
                text << " (";
                bool first = true;
                // Named values are listed as name=number, separated by commas, within one pair of
                // brackets.
                for (auto const& [value, valueName] : p.enumNames) {
                    text << (first ? "" : ", ") << valueName << "=" << value;
                    first = false;
                }
                text << ")";
            }
            text << "\n";
        }
    }
    if (json) {
        // The result is an array even when a single effect was asked for.
        std::cout << all.dump(2) << "\n";
    } else {
        std::cout << text.str();
    }
    return EXIT_OK;
}

// The first word names the effect and the rest are its settings. The effect is really created with
// them, so what is printed is its state after they were applied.
int RunDescribe(Options const& options, ParsedOptions const& parsed) {
    std::vector<std::string> const& args = parsed.words;
    if (args.empty())
        throw UsageError{"describe needs an effect name"};
    EffectFactory& factory = Factory(options);
    EffectRequest const request = ResolveEffect(factory, args[0]);
    // The check above guarantees a first word, so begin() + 1 is valid; with only the name given,
    // the list is empty.
    std::vector<std::string> const keyValues(args.begin() + 1, args.end());
    Core::Json out;
    // Audio and video effects have separate types, so each is created and described within its own
    // block; `out` is declared outside to outlast them.
    if (request.audio) {
        AudioEffect a = CreateAudioEffect(factory, request, keyValues);
        out = DescribeEffect(request, *a.effect);
    } else {
        VideoEffect v = CreateVideoEffect(factory, request, keyValues);
        out = DescribeEffect(request, *v.effect);
    }
    std::cout << out.dump(2) << "\n";
    return EXIT_OK;
}

}  // namespace

// The command is built on the first call and lives until the program ends, so callers may keep the
// reference. Its fields are filled by position and must follow the order in Command.
Command const& ListCommand() {
    static Command const command{
        "list",
        "[EFFECT] [--json]",
        "registered effects and their parameters",
        "Lists the registered effects, each with its parameters: type, default, range and\n"
        "meaning. EFFECT (a short name or class identifier) lists that one alone.",
        {{"--json", "", "the same as JSON"}},
        1,
        RunList,
    };
    return command;
}

// Built once and returned by reference, like ListCommand. The empty braces stand where that one
// lists its options: this command declares none.
Command const& DescribeCommand() {
    static Command const command{
        "describe",
        "EFFECT [key=value ...]",
        "settings and statistics of a configured effect",
        "Prints as JSON the settings and statistics of EFFECT with the key=value settings\n"
        "given; saved to a file, it is a preset for apply --preset.",
        {},
        -1,
        RunDescribe,
    };
    return command;
}

}  // namespace effectsff
