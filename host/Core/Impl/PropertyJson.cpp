/*
 * Converts property trees to JSON and back, and parses JSON text. Both conversions recurse child
 * by child: PropertyToJson turns a node into an object, and FromJson rebuilds a node from one,
 * carrying its depth down from 0 at the root. Text normally goes through ParseJson first and the
 * result then to PropertyFromJson. Refusals made here leave as a PropertyException carrying a
 * description, the property name and the call stack.
 */
#include "Core/Interfaces/PropertyJson.h"

#include <limits>
#include <string>

namespace Tramid::Core {

Json PropertyToJson(Property const& property) {
    switch (property.GetType()) {
        case PROPERTY_NODE: {
            Json object = Json::object();
            for (auto const& child : property)
                object[child.GetName()] = PropertyToJson(child);
            return object;
        }
        case PROPERTY_BOOL:
            return property.GetBool();
        case PROPERTY_INT64:
            return property.GetInt64();
        case PROPERTY_DOUBLE:
            return property.GetDouble();
        // A ratio is written as text such as "16/9", so reading it back gives a string property,
        // not a ratio.
        case PROPERTY_RATIO:
        case PROPERTY_STRING:
            return PropertyValueToString(property);
        case PROPERTY_EMPTY:
            return nullptr;
    }
    return nullptr;
}

namespace {

[[noreturn]] void ThrowJsonError(std::string const& name, std::string const& what) {
    BOOST_THROW_EXCEPTION(PropertyException() << TagDescription(what) << TagPropertyName(name)
                                              << TagCallStack(GetCallStack()));
}

Property FromJson(std::string const& name, Json const& json, int depth) {
    switch (json.type()) {
        case Json::value_t::object: {
            // The root object is depth 0, so objects at depths 0 to 63 are accepted and one at
            // depth 64 is refused.
            if (depth >= MAX_JSON_DEPTH) {
                ThrowJsonError(name, "property '" + name + "' is nested deeper than " +
                                         std::to_string(MAX_JSON_DEPTH) + " levels");
            }
            Property node(name);
            for (auto const& [key, value] : json.items())
                node.AddChild(FromJson(key, value, depth + 1));
            return node;
        }
        case Json::value_t::boolean:
            return Property(name, json.get<bool>());
        // The parser gives this type to integers without a minus sign, so a plain 5 lands here.
        // 9223372036854775807 still passes; one more would not fit a long long and is refused.
        case Json::value_t::number_unsigned:
            if (json.get<unsigned long long>() >
                static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
                ThrowJsonError(
                    name, "value of property '" + name + "' is beyond the signed 64-bit range");
            }
            return Property(name, json.get<long long>());
        case Json::value_t::number_integer:
            return Property(name, json.get<long long>());
        case Json::value_t::number_float:
            return Property(name, json.get<double>());
        case Json::value_t::string:
            return Property(name, json.get<std::string>());
        // Arrays and null end up here. An empty property, written as null, therefore cannot be
        // read back.
        default:
            break;
    }
    ThrowJsonError(name, "unsupported JSON value for property '" + name + "'");
}

}  // namespace

Property PropertyFromJson(std::string const& name, Json const& json) {
    return FromJson(name, json, 0);
}

Json ParseJson(std::istream& in) {
    return Json::parse(in, [](int depth, Json::parse_event_t, Json&) {
        // Runs during parsing, so the exception stops it before a deeper tree is built. Arrays
        // count towards the depth as well.
        if (depth > MAX_JSON_DEPTH) {
            ThrowJsonError("",
                           "JSON nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
        }
        return true;
    });
}

}  // namespace Tramid::Core
