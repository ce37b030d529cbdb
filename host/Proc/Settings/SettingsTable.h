#pragma once
// Declarative settings: each settings class lists its parameters once (key,
// field, default, range, help) and gets its property conversion, equality
// and the parameter listing of user interfaces from that table.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Core/Interfaces/Exception.h"
#include "Core/Interfaces/Property.h"
#include "Proc/Formats/PixFmt.h"
#include "Proc/Interfaces/Settings.h"

namespace Tramid::Proc {

// Four bytes: red, green, blue, alpha. Stored in trees as "#rrggbbaa".
struct Color {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(Color const& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(Color const& o) const { return !(*this == o); }
};
std::string ColorToString(Color const& color);
bool ColorFromString(std::string const& text, Color& color);  // "#rrggbb" or "#rrggbbaa"

enum class ParamType { Bool, Int, UInt, Double, Enum, Color, String };
char const* ParamTypeName(ParamType type);

// What a string parameter names, for hosts that offer or check values: a
// pixel format ("rgb24"), a list of them joined by '|', a file, or free text.
enum class TextKind { Plain, PixelFormat, PixelFormatList, Path };

// A hint by default: values beyond are passed on, and what the filter
// refuses fails at graph build. A hard range is one the effect itself
// refuses beyond, so that hosts can refuse such values before any work.
struct Range {
    double min = 0, max = 0;
    bool set = false;
    bool hard = false;
    Range() = default;
    Range(double lo, double hi) : min(lo), max(hi), set(true) {}
    static Range Hard(double lo, double hi) {
        Range r(lo, hi);
        r.hard = true;
        return r;
    }
};

struct ParameterInfo {
    std::string key;
    ParamType type;
    std::string defaultText;
    Range range;
    std::string help;
    std::vector<std::pair<long long, std::string>> enumNames;
    TextKind text = TextKind::Plain;

    // The tree leaf for a value given as text ("true", "12", "0.5", "#ff0000ff",
    // an enumeration name or number). Throws PropertyException naming the key.
    Core::Property Parse(std::string const& text) const;
};

[[noreturn]] void ThrowSettingsError(std::string const& key, std::string const& what);

namespace detail {

template <class T, class = void>
struct Codec;

template <>
struct Codec<bool> {
    static constexpr ParamType type = ParamType::Bool;
    static Core::Property Write(std::string const& k, bool v) { return Core::Property(k, v); }
    static void Read(Core::Property const& p, bool& v) {
        if (p.GetType() == Core::PROPERTY_BOOL) {
            v = p.GetBool();
        } else if (p.GetType() == Core::PROPERTY_INT64 &&
                   (p.GetInt64() == 0 || p.GetInt64() == 1)) {
            v = p.GetInt64() == 1;
        } else {
            ThrowSettingsError(p.GetName(), "expects a boolean");
        }
    }
    static std::string Text(bool v) { return v ? "true" : "false"; }
};

template <class I>
struct Codec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
    static constexpr ParamType type = std::is_signed_v<I> ? ParamType::Int : ParamType::UInt;
    static Core::Property Write(std::string const& k, I v) {
        return Core::Property(k, static_cast<long long>(v));
    }
    static void Read(Core::Property const& p, I& v) {
        if (p.GetType() != Core::PROPERTY_INT64)
            ThrowSettingsError(p.GetName(), "expects an integer");
        long long const x = p.GetInt64();
        if (x < static_cast<long long>(std::numeric_limits<I>::min()) ||
            (x > 0 && static_cast<unsigned long long>(x) >
                          static_cast<unsigned long long>(std::numeric_limits<I>::max())) ||
            (std::is_unsigned_v<I> && x < 0)) {
            ThrowSettingsError(p.GetName(), "is out of the integer's range");
        }
        v = static_cast<I>(x);
    }
    static std::string Text(I v) { return std::to_string(v); }
};

template <>
struct Codec<double> {
    static constexpr ParamType type = ParamType::Double;
    static Core::Property Write(std::string const& k, double v) { return Core::Property(k, v); }
    static void Read(Core::Property const& p, double& v) {
        switch (p.GetType()) {
            case Core::PROPERTY_DOUBLE:
                v = p.GetDouble();
                return;
            case Core::PROPERTY_INT64:
                v = static_cast<double>(p.GetInt64());
                return;
            case Core::PROPERTY_RATIO:
                v = static_cast<double>(p.GetRatio().numerator()) / p.GetRatio().denominator();
                return;
            default:
                ThrowSettingsError(p.GetName(), "expects a number");
        }
    }
    static std::string Text(double v) { return Core::PropertyValueToString(Core::Property("", v)); }
};

template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr ParamType type = ParamType::Enum;
    static Core::Property Write(std::string const& k, E v) {
        return Core::Property(k, static_cast<long long>(v));
    }
    // Read through the underlying integer, so out-of-range values are refused
    // rather than silently wrapped.
    static void Read(Core::Property const& p, E& v) {
        std::underlying_type_t<E> raw{};
        Codec<std::underlying_type_t<E>>::Read(p, raw);
        v = static_cast<E>(raw);
    }
    static std::string Text(E v) { return std::to_string(static_cast<long long>(v)); }
};

template <>
struct Codec<Color> {
    static constexpr ParamType type = ParamType::Color;
    static Core::Property Write(std::string const& k, Color const& v) {
        return Core::Property(k, ColorToString(v));
    }
    static void Read(Core::Property const& p, Color& v) {
        if (p.GetType() != Core::PROPERTY_STRING || !ColorFromString(p.GetString(), v)) {
            ThrowSettingsError(p.GetName(), "expects a colour \"#rrggbbaa\"");
        }
    }
    static std::string Text(Color const& v) { return ColorToString(v); }
};

template <>
struct Codec<std::string> {
    static constexpr ParamType type = ParamType::String;
    static Core::Property Write(std::string const& k, std::string const& v) {
        return Core::Property(k, v);
    }
    static void Read(Core::Property const& p, std::string& v) {
        if (p.GetType() != Core::PROPERTY_STRING)
            ThrowSettingsError(p.GetName(), "expects a string");
        v = p.GetString();
    }
    static std::string Text(std::string const& v) { return v; }
};

// Pixel formats by FFmpeg's name ("yuv420p"); none is the empty text.
std::string PixFmtToText(PixFmt format);
PixFmt PixFmtFromText(std::string const& key, std::string const& name);

template <class T>
inline constexpr TextKind TEXT_KIND = TextKind::Plain;

template <>
struct Codec<PixFmt> {
    static constexpr ParamType type = ParamType::String;
    static Core::Property Write(std::string const& k, PixFmt v) {
        return Core::Property(k, PixFmtToText(v));
    }
    static void Read(Core::Property const& p, PixFmt& v) {
        if (p.GetType() != Core::PROPERTY_STRING)
            ThrowSettingsError(p.GetName(), "expects a pixel format name");
        v = PixFmtFromText(p.GetName(), p.GetString());
    }
    static std::string Text(PixFmt v) { return PixFmtToText(v); }
};

template <>
inline constexpr TextKind TEXT_KIND<PixFmt> = TextKind::PixelFormat;

// A list of pixel formats as names joined by '|' ("yuv420p|gray").
template <>
struct Codec<std::vector<PixFmt>> {
    static constexpr ParamType type = ParamType::String;
    static std::string Text(std::vector<PixFmt> const& v) {
        std::string text;
        for (PixFmt f : v)
            text += (text.empty() ? "" : "|") + PixFmtToText(f);
        return text;
    }
    static Core::Property Write(std::string const& k, std::vector<PixFmt> const& v) {
        return Core::Property(k, Text(v));
    }
    static void Read(Core::Property const& p, std::vector<PixFmt>& v) {
        if (p.GetType() != Core::PROPERTY_STRING)
            ThrowSettingsError(p.GetName(), "expects pixel format names joined by '|'");
        std::vector<PixFmt> list;
        std::string const& text = p.GetString();
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('|', start);
            if (end == std::string::npos)
                end = text.size();
            if (end == start)
                ThrowSettingsError(p.GetName(), "has an empty name in its list \"" + text + "\"");
            list.push_back(PixFmtFromText(p.GetName(), text.substr(start, end - start)));
            start = end + 1;
        }
        v = std::move(list);
    }
};

template <>
inline constexpr TextKind TEXT_KIND<std::vector<PixFmt>> = TextKind::PixelFormatList;

}  // namespace detail

template <class S>
class SettingsTable {
public:
    explicit SettingsTable(std::string classId) : classId_(std::move(classId)) {}

    // A field reached through an accessor (for values of embedded structs).
    template <class T>
    SettingsTable& Add(std::string key, std::function<T&(S&)> access, std::string help,
                       Range range = {},
                       std::vector<std::pair<long long, std::string>> enumNames = {}) {
        using C = detail::Codec<T>;
        S defaults;
        Entry e;
        e.info = ParameterInfo{key,
                               C::type,
                               C::Text(access(defaults)),
                               range,
                               std::move(help),
                               std::move(enumNames),
                               detail::TEXT_KIND<T>};
        e.read = [key, access](S& s, Core::Property const& tree) {
            auto it = tree.FindChild(key);
            if (it != tree.end())
                C::Read(*it, access(s));
        };
        e.write = [key, access](S const& s, Core::Property& tree) {
            tree.AddChild(C::Write(key, access(const_cast<S&>(s))));
        };
        e.equal = [access](S const& a, S const& b) {
            return access(const_cast<S&>(a)) == access(const_cast<S&>(b));
        };
        entries_.push_back(std::move(e));
        return *this;
    }

    template <class T>
    SettingsTable& Add(std::string key, T S::*member, std::string help, Range range = {},
                       std::vector<std::pair<long long, std::string>> enumNames = {}) {
        return Add<T>(std::move(key),
                      std::function<T&(S&)>([member](S& s) -> T& { return s.*member; }),
                      std::move(help), range, std::move(enumNames));
    }

    // The last parameter added names a file.
    SettingsTable& AsPath() {
        entries_.back().info.text = TextKind::Path;
        return *this;
    }

    std::string const& ClassId() const { return classId_; }

    // The settings a tree describes: the defaults with the tree's keys applied.
    S Read(Core::Property const& tree) const {
        S s;
        FromProperty(s, tree);
        return s;
    }

    // Keys missing from the tree keep their current value.
    void FromProperty(S& s, Core::Property const& tree) const {
        for (auto const& e : entries_)
            e.read(s, tree);
    }
    Core::Property ToProperty(S const& s) const {
        Core::Property tree(classId_);
        for (auto const& e : entries_)
            e.write(s, tree);
        return tree;
    }
    bool Equal(S const& a, S const& b) const {
        for (auto const& e : entries_)
            if (!e.equal(a, b))
                return false;
        return true;
    }
    std::vector<ParameterInfo> Parameters() const {
        std::vector<ParameterInfo> result;
        for (auto const& e : entries_)
            result.push_back(e.info);
        return result;
    }

private:
    struct Entry {
        ParameterInfo info;
        std::function<void(S&, Core::Property const&)> read;
        std::function<void(S const&, Core::Property&)> write;
        std::function<bool(S const&, S const&)> equal;
    };
    std::string classId_;
    std::vector<Entry> entries_;
};

// CRTP base: class id and equality from the table of S.
template <class S>
class SettingsBase : public Settings {
public:
    std::string GetClassId() const override { return S::CLASS_ID; }
    bool operator==(S const& other) const {
        return S::Table().Equal(static_cast<S const&>(*this), other);
    }
    bool operator!=(S const& other) const { return !(*this == other); }
};

// Every settings class's converters, from its table.
template <class S>
S Property2Settings(Core::Property const& tree) {
    return S::Table().Read(tree);
}
template <class S, class = std::enable_if_t<std::is_base_of_v<Settings, S>>>
Core::Property Settings2Property(S const& settings) {
    return S::Table().ToProperty(settings);
}

// What a user interface needs to know of one settings class.
struct SettingsClassInfo {
    std::string classId;
    std::function<std::vector<ParameterInfo>()> parameters;
    std::function<Core::Property()> defaults;
    // Typed settings: the defaults with a tree's keys applied, and a typed
    // object of the class as a tree (for effects that take no trees).
    std::function<std::unique_ptr<Settings>(Core::Property const&)> make;
    std::function<Core::Property(Settings const&)> toProperty;
};

void RegisterSettingsClass(SettingsClassInfo info);
std::vector<SettingsClassInfo> const& SettingsCatalog();
SettingsClassInfo const* FindSettingsClass(std::string const& classId);

template <class S>
struct SettingsRegistrar {
    SettingsRegistrar() {
        RegisterSettingsClass(
            {S::CLASS_ID, [] { return S::Table().Parameters(); },
             [] { return S::Table().ToProperty(S()); },
             [](Core::Property const& tree) -> std::unique_ptr<Settings> {
                 return std::make_unique<S>(Property2Settings<S>(tree));
             },
             [](Settings const& s) { return Settings2Property(dynamic_cast<S const&>(s)); }});
    }
};

}  // namespace Tramid::Proc
