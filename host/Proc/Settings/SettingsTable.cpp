/*
 * Converts setting values between text and typed form and keeps the process-wide catalogue of
 * settings classes. ParameterInfo::Parse turns text into a tree leaf, which a table's read step
 * later stores in the field; the colour and pixel format helpers serve the codecs in both
 * directions. Refused values end in ThrowSettingsError, so callers get one exception type that
 * carries the key. SettingsRegistrar objects fill the catalogue through RegisterSettingsClass, and
 * lookups then read it without a lock, so registration has to be finished before threads search
 * it.
 */
#include "Proc/Settings/SettingsTable.h"

#include <charconv>
#include <cstdio>

namespace Tramid::Proc {

std::string ColorToString(Color const& c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", c.red, c.green, c.blue, c.alpha);
    return text;
}

// Leaves color untouched on failure, since the bytes are collected in a local array first.
bool ColorFromString(std::string const& text, Color& color) {
    if (text.size() != 7 && text.size() != 9)
        return false;
    if (text[0] != '#')
        return false;
    // Alpha starts at 255, so the short form is opaque: "#ff8000" gives 255, 128, 0, 255.
    uint8_t bytes[4] = {0, 0, 0, 255};
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        char const* first = text.data() + 1 + i;
        unsigned value = 0;
        auto r = std::from_chars(first, first + 2, value, 16);
        // Both digits must be consumed: for "1g" from_chars succeeds but stops after one
        // character.
        if (r.ec != std::errc() || r.ptr != first + 2)
            return false;
        bytes[i / 2] = static_cast<uint8_t>(value);
    }
    color = Color{bytes[0], bytes[1], bytes[2], bytes[3]};
    return true;
}

namespace detail {

std::string PixFmtToText(PixFmt format) {
    if (format == PixFmt::NONE)
        return std::string();
    // A format without a description is written as its number.
    PixFmtDescription const* d = PixFmtDescription::Find(format);
    return d ? d->name : std::to_string(static_cast<int>(format));
}

PixFmt PixFmtFromText(std::string const& key, std::string const& name) {
    if (name.empty())
        return PixFmt::NONE;
    PixFmtDescription const* d = PixFmtDescription::Find(name);
    if (!d)
        ThrowSettingsError(key, "names no pixel format the host knows: \"" + name + "\"");
    return d->format;
}

}  // namespace detail

char const* ParamTypeName(ParamType type) {
    switch (type) {
        case ParamType::Bool:
            return "bool";
        case ParamType::Int:
            return "int";
        case ParamType::UInt:
            return "uint";
        case ParamType::Double:
            return "double";
        case ParamType::Enum:
            return "enum";
        case ParamType::Color:
            return "color";
        case ParamType::String:
            return "string";
    }
    return "?";
}

void ThrowSettingsError(std::string const& key, std::string const& what) {
    BOOST_THROW_EXCEPTION(Core::PropertyException()
                          << TagDescription("Setting '" + key + "' " + what)
                          << Core::TagPropertyName(key) << TagCallStack(GetCallStack()));
}

namespace {
// The whole text must be a number: "12a", " 12", "+12", an empty text and values beyond long long
// all fail.
bool ParseInteger(std::string const& text, long long& value) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}
}  // namespace

Core::Property ParameterInfo::Parse(std::string const& text) const {
    long long integer = 0;
    switch (type) {
        case ParamType::Bool:
            if (text == "true" || text == "1")
                return Core::Property(key, true);
            if (text == "false" || text == "0")
                return Core::Property(key, false);
            ThrowSettingsError(key, "expects true, false, 1 or 0, not \"" + text + "\"");
        case ParamType::Int:
        case ParamType::UInt:
            if (!ParseInteger(text, integer)) {
                ThrowSettingsError(key, "expects an integer, not \"" + text + "\"");
            }
            // Only the syntax is checked here. Sign and width are left to the field's codec, so
            // "-1" for a UInt becomes a leaf that Codec::Read then refuses.
            return Core::Property(key, integer);
        case ParamType::Enum:
            // Numbers come before names and need not be listed in enumNames; a name is stored as
            // its number.
            if (ParseInteger(text, integer))
                return Core::Property(key, integer);
            for (auto const& [value, name] : enumNames)
                if (name == text)
                    return Core::Property(key, value);
            ThrowSettingsError(key, "has no value \"" + text + "\"");
        case ParamType::Double: {
            double value = 0;
            auto r = std::from_chars(text.data(), text.data() + text.size(), value);
            if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
                ThrowSettingsError(key, "expects a number, not \"" + text + "\"");
            }
            return Core::Property(key, value);
        }
        case ParamType::Color: {
            Color color;
            if (!ColorFromString(text, color)) {
                ThrowSettingsError(key, "expects a colour \"#rrggbbaa\", not \"" + text + "\"");
            }
            // Written back in normal form, so "#FF0000" becomes "#ff0000ff".
            return Core::Property(key, ColorToString(color));
        }
        case ParamType::String:
            return Core::Property(key, text);
    }
    ThrowSettingsError(key, "has an unknown type");
}

namespace {
// A local static is built on first use, so registrars in other source files can add to it whatever
// the order of static initialisation.
std::vector<SettingsClassInfo>& Catalog() {
    static std::vector<SettingsClassInfo> catalog;
    return catalog;
}
}  // namespace

void RegisterSettingsClass(SettingsClassInfo info) {
    Catalog().push_back(std::move(info));
}
std::vector<SettingsClassInfo> const& SettingsCatalog() {
    return Catalog();
}
// The pointer refers into the vector, so a later registration may invalidate it. With duplicate
// ids the first one registered is found.
SettingsClassInfo const* FindSettingsClass(std::string const& classId) {
    for (auto const& c : Catalog())
        if (c.classId == classId)
            return &c;
    return nullptr;
}

}  // namespace Tramid::Proc
