/*
 * Implements a named tree node that holds one typed value or a list of child properties, plus
 * helpers that turn a value into text and a double into a fraction. Typed getters demand the exact
 * stored type and convert nothing. A wrong type or a missing child in operator[] ends in
 * NotApplicable, which throws with the property name, its type, the method and the call stack
 * attached. Assigning a value turns a node into a leaf and discards its children.
 */
#include "Core/Interfaces/Property.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Tramid::Core {

char const* PropertyTypeName(PropertyTypes type) {
    switch (type) {
        case PROPERTY_EMPTY:
            return "empty";
        case PROPERTY_BOOL:
            return "bool";
        case PROPERTY_INT64:
            return "int64";
        case PROPERTY_RATIO:
            return "rational";
        case PROPERTY_STRING:
            return "string";
        case PROPERTY_DOUBLE:
            return "double";
        case PROPERTY_NODE:
            return "node";
    }
    // Reached only for a value outside the cases above. With no default label, compilers can warn
    // when a new enumerator is not handled here.
    return "unknown";
}

// A property given only a name is a node ready for AddChild, not an empty value.
Property::Property(std::string name) : name_(std::move(name)), value_(Node{}) {}
Property::Property(std::string name, std::string value)
    : name_(std::move(name)), value_(std::move(value)) {}
// Without this overload a string literal would pick the bool constructor, because pointer to bool
// is a standard conversion and beats the conversion to std::string. The pointer must not be null.
Property::Property(std::string name, char const* value)
    : name_(std::move(name)), value_(std::string(value)) {}
Property::Property(std::string name, long long value) : name_(std::move(name)), value_(value) {}
Property::Property(std::string name, Ratio value) : name_(std::move(name)), value_(value) {}
Property::Property(std::string name, double value) : name_(std::move(name)), value_(value) {}
Property::Property(std::string name, bool value) : name_(std::move(name)), value_(value) {}

template <class T>
Property& Property::AssignValue(T value) {
    // The parameter is a separate copy, so assigning a string read from one of this property's own
    // children still works although those children are destroyed next.
    value_ = std::move(value);
    // Keeps the rule that a leaf has no children. References and iterators to the old children
    // become invalid; the name stays.
    children_.clear();
    return *this;
}

Property& Property::operator=(std::string value) {
    return AssignValue(std::move(value));
}
// Needed for the same reason as the constructor: a literal would otherwise be assigned as a bool.
Property& Property::operator=(char const* value) {
    return AssignValue(std::string(value));
}
Property& Property::operator=(long long value) {
    return AssignValue(value);
}
Property& Property::operator=(Ratio value) {
    return AssignValue(value);
}
Property& Property::operator=(double value) {
    return AssignValue(value);
}
Property& Property::operator=(bool value) {
    return AssignValue(value);
}

// Must never return. The typed getters have no return statement after calling it, so coming back
// would be undefined behaviour.
void Property::NotApplicable(char const* method) const {
    BOOST_THROW_EXCEPTION(MethodIsNotApplicable()
                          << TagDescription(std::string(method) +
                                            " is not applicable to property '" + name_ +
                                            "' of type " + PropertyTypeName(GetType()))
                          << TagPropertyName(name_) << TagPropertyType(GetType())
                          << TagMethodName(method) << TagCallStack(GetCallStack()));
}

void Property::RequireNode(char const* method) const {
    if (!IsNode())
        NotApplicable(method);
}

// An int64 of 1 is not accepted as true; the getters below are equally strict.
bool Property::GetBool() const {
    if (auto const* v = std::get_if<bool>(&value_))
        return *v;
    NotApplicable("GetBool");
}
long long Property::GetInt64() const {
    if (auto const* v = std::get_if<long long>(&value_))
        return *v;
    NotApplicable("GetInt64");
}
Ratio Property::GetRatio() const {
    if (auto const* v = std::get_if<Ratio>(&value_))
        return *v;
    NotApplicable("GetRatio");
}
// The reference points into this property and lasts only until it is assigned a new value or
// destroyed.
std::string const& Property::GetString() const {
    if (auto const* v = std::get_if<std::string>(&value_))
        return *v;
    NotApplicable("GetString");
}
double Property::GetDouble() const {
    if (auto const* v = std::get_if<double>(&value_))
        return *v;
    NotApplicable("GetDouble");
}

// Linear search that returns the first match, so with duplicate names the earlier child hides the
// later one. A leaf has no children and simply gives end().
Property::iterator Property::FindChild(std::string const& name) {
    return std::find_if(children_.begin(), children_.end(),
                        [&](Property const& p) { return p.name_ == name; });
}
Property::const_iterator Property::FindChild(std::string const& name) const {
    return std::find_if(children_.begin(), children_.end(),
                        [&](Property const& p) { return p.name_ == name; });
}
bool Property::ChildExists(std::string const& name) const {
    return FindChild(name) != children_.end();
}
// Unlike std::map, a missing name is not inserted but throws. The exception carries this
// property's name, and the key appears in the method text, as in "operator[Width]".
Property& Property::operator[](std::string const& name) {
    auto it = FindChild(name);
    if (it == children_.end())
        NotApplicable(("operator[" + name + "]").c_str());
    return *it;
}
Property const& Property::operator[](std::string const& name) const {
    auto it = FindChild(name);
    if (it == children_.end())
        NotApplicable(("operator[" + name + "]").c_str());
    return *it;
}

// Does not look for an existing child of the same name; use FindChild first where names must be
// unique.
Property& Property::AddChild(Property child) {
    RequireNode("AddChild");
    children_.push_back(std::move(child));
    return children_.back();
}

// Compares whole subtrees recursively. Child order counts, and an int64 1 differs from a double
// 1.0 because the stored types differ.
bool Property::operator==(Property const& other) const {
    return name_ == other.name_ && value_ == other.value_ && children_ == other.children_;
}

namespace {
// Shortest text that reads back to the same double, never locale-dependent.
std::string DoubleToString(double v) {
    // The shortest form of a double needs at most 24 characters, so the conversion cannot run out
    // of room. to_chars writes no terminator, hence the explicit end pointer.
    char buffer[64];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}
}  // namespace

std::string PropertyValueToString(Property const& property) {
    switch (property.GetType()) {
        case PROPERTY_BOOL:
            return property.GetBool() ? "true" : "false";
        case PROPERTY_INT64:
            return std::to_string(property.GetInt64());
        case PROPERTY_RATIO: {
            Ratio const r = property.GetRatio();
            // The denominator is written even for whole numbers, so 25 becomes "25/1".
            return std::to_string(r.numerator()) + "/" + std::to_string(r.denominator());
        }
        case PROPERTY_STRING:
            return property.GetString();
        case PROPERTY_DOUBLE:
            return DoubleToString(property.GetDouble());
        case PROPERTY_EMPTY:
            // In text form an empty property cannot be told apart from an empty string.
            return std::string();
        case PROPERTY_NODE:
            break;
    }
    BOOST_THROW_EXCEPTION(MethodIsNotApplicable()
                          << TagDescription("PropertyValueToString is not applicable to a node")
                          << TagPropertyName(property.GetName())
                          << TagPropertyType(property.GetType())
                          << TagMethodName("PropertyValueToString")
                          << TagCallStack(GetCallStack()));
}

// Finds a close fraction whose denominator stays within the bound. For 3.14159 the convergents are
// 3/1 and 22/7, and the next denominator would be 106. With a bound of 10 the semiconvergent 25/8
// is worse, so 22/7 is returned; with a bound of 64, 201/64 is closer and wins.
Ratio RatioFromDoubleApprox(double value, long long maxDenominator) {
    // NaN, infinity and a bound below 1 give 0 instead of an exception.
    if (!std::isfinite(value) || maxDenominator < 1)
        return Ratio(0);
    // The expansion runs on the magnitude, since floor would round negative values away from zero;
    // the sign returns at the end.
    bool const negative = value < 0;
    double x = std::fabs(value);
    // Clamps huge values, because casting a double beyond the long long range is undefined.
    if (x > static_cast<double>(std::numeric_limits<long long>::max() / 2)) {
        return Ratio(negative ? -std::numeric_limits<long long>::max() / 2
                              : std::numeric_limits<long long>::max() / 2);
    }
    // Continued fraction convergents; the last semiconvergent within the
    // bound is compared with the last convergent.
    long long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    // x is replaced on each pass, so the original magnitude is kept for the error comparison.
    double const target = x;
    for (int i = 0; i < 64; ++i) {
        double const a = std::floor(x);
        long long const ai = static_cast<long long>(a);
        long long const q2 = q0 + ai * q1;
        if (q2 > maxDenominator) {
            // k is the largest step that keeps qs within the bound. The first pass always gives q2
            // = 1, which fits, so q1 is not zero here.
            long long const k = (maxDenominator - q0) / q1;
            long long const ps = p0 + k * p1, qs = q0 + k * q1;
            if (std::fabs(static_cast<double>(ps) / qs - target) <
                std::fabs(static_cast<double>(p1) / q1 - target)) {
                p1 = ps;
                q1 = qs;
            }
            break;
        }
        long long const p2 = p0 + ai * p1;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        double const frac = x - a;
        // The expansion is finished, as for 0.5 after reaching 1/2. Going on would divide by zero
        // or expand rounding noise.
        if (frac < 1e-12)
            break;
        x = 1.0 / frac;
    }
    return Ratio(negative ? -p1 : p1, q1);
}

}  // namespace Tramid::Core
