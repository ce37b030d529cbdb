#pragma once
// Property trees as JSON: a node is an object of its children in order, a
// leaf its JSON value; ratios are written as "n/d" strings.

#include <nlohmann/json.hpp>

#include "Core/Interfaces/Property.h"

namespace Tramid::Core {

using Json = nlohmann::ordered_json;

Json PropertyToJson(Property const& property);
// Builds a tree named `name` from a JSON object (arrays are refused).
Property PropertyFromJson(std::string const& name, Json const& json);

}  // namespace Tramid::Core
