#include "Core/Interfaces/PropertyJson.h"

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
        case PROPERTY_RATIO:
        case PROPERTY_STRING:
            return PropertyValueToString(property);
        case PROPERTY_EMPTY:
            return nullptr;
    }
    return nullptr;
}

Property PropertyFromJson(std::string const& name, Json const& json) {
    switch (json.type()) {
        case Json::value_t::object: {
            Property node(name);
            for (auto const& [key, value] : json.items())
                node.AddChild(PropertyFromJson(key, value));
            return node;
        }
        case Json::value_t::boolean:
            return Property(name, json.get<bool>());
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return Property(name, json.get<long long>());
        case Json::value_t::number_float:
            return Property(name, json.get<double>());
        case Json::value_t::string:
            return Property(name, json.get<std::string>());
        default:
            break;
    }
    BOOST_THROW_EXCEPTION(PropertyException()
                          << TagDescription("unsupported JSON value for property '" + name + "'")
                          << TagPropertyName(name) << TagCallStack(GetCallStack()));
}

}  // namespace Tramid::Core
