#pragma once
// Property trees as JSON: a node is an object of its children in order, a
// leaf its JSON value; ratios are written as "n/d" strings.

#include <istream>

#include <nlohmann/json.hpp>

#include "Core/Interfaces/Property.h"

namespace Tramid::Core {

using Json = nlohmann::ordered_json;

// Deeper than any settings tree; bounds the recursion of what reads one.
constexpr int MAX_JSON_DEPTH = 64;

Json PropertyToJson(Property const& property);
// Builds a tree named `name` from a JSON object (arrays are refused, and
// so are objects nested deeper than MAX_JSON_DEPTH and unsigned numbers
// beyond the signed 64-bit range).
Property PropertyFromJson(std::string const& name, Json const& json);
// Parses JSON text, refusing (as a parse error) nesting deeper than
// MAX_JSON_DEPTH before it is built.
Json ParseJson(std::istream& in);

}  // namespace Tramid::Core
