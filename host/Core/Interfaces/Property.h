#pragma once
// Property tree: a named node with an ordered list of children, or a named
// leaf holding one typed value. Settings, statistics and format descriptions
// are all carried as property trees.

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <boost/rational.hpp>

#include "Core/Interfaces/Exception.h"

namespace Tramid::Core {

using Ratio = boost::rational<long long>;

enum PropertyTypes : int {
    PROPERTY_EMPTY = 0,
    PROPERTY_BOOL = 1,
    PROPERTY_INT64 = 2,
    PROPERTY_RATIO = 3,
    PROPERTY_STRING = 4,
    PROPERTY_DOUBLE = 5,
    PROPERTY_NODE = 6,  // the only type that takes children
};

char const* PropertyTypeName(PropertyTypes type);

class Property {
public:
    using Children = std::vector<Property>;
    using iterator = Children::iterator;
    using const_iterator = Children::const_iterator;

    explicit Property(std::string name = std::string());  // a node
    Property(std::string name, std::string value);
    Property(std::string name, char const* value);
    Property(std::string name, long long value);
    Property(std::string name, Ratio value);
    Property(std::string name, double value);
    Property(std::string name, bool value);
    // Any other integer is stored as a 64-bit integer.
    template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> &&
                                            !std::is_same_v<I, long long>,
                                        int> = 0>
    Property(std::string name, I value)
        : Property(std::move(name), static_cast<long long>(value)) {}

    // Assigning a value replaces the content and keeps the name.
    Property& operator=(std::string value);
    Property& operator=(char const* value);
    Property& operator=(long long value);
    Property& operator=(Ratio value);
    Property& operator=(double value);
    Property& operator=(bool value);

    std::string const& GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    PropertyTypes GetType() const { return static_cast<PropertyTypes>(value_.index()); }
    bool IsNode() const { return GetType() == PROPERTY_NODE; }

    // Typed getters throw MethodIsNotApplicable on any other type.
    bool GetBool() const;
    long long GetInt64() const;
    Ratio GetRatio() const;
    std::string const& GetString() const;
    double GetDouble() const;

    Children const& GetChildren() const { return children_; }
    iterator begin() { return children_.begin(); }
    iterator end() { return children_.end(); }
    const_iterator begin() const { return children_.begin(); }
    const_iterator end() const { return children_.end(); }

    iterator FindChild(std::string const& name);
    const_iterator FindChild(std::string const& name) const;
    bool ChildExists(std::string const& name) const;
    // The named child; throws MethodIsNotApplicable when it is absent.
    Property& operator[](std::string const& name);
    Property const& operator[](std::string const& name) const;

    template <class T>
    Property& CreateChildT(std::string const& name, T const& value) {
        RequireNode("CreateChildT");
        children_.emplace_back(name, value);
        return children_.back();
    }
    template <class T>
    Property& SetChildT(std::string const& name, T const& value) {
        RequireNode("SetChildT");
        auto it = FindChild(name);
        if (it == children_.end())
            return CreateChildT(name, value);
        *it = value;
        return *it;
    }
    // Appends a whole subtree (a node or a leaf).
    Property& AddChild(Property child);

    bool operator==(Property const& other) const;
    bool operator!=(Property const& other) const { return !(*this == other); }

private:
    struct Node {
        bool operator==(Node const&) const { return true; }
    };
    using Value = std::variant<std::monostate, bool, long long, Ratio, std::string, double, Node>;

    void RequireNode(char const* method) const;
    [[noreturn]] void NotApplicable(char const* method) const;
    template <class T>
    Property& AssignValue(T value);

    std::string name_;
    Value value_;
    Children children_;
};

// A leaf's value as text (booleans "true"/"false", ratios "n/d", reals in the
// shortest form that reads back exactly, '.' as decimal point).
std::string PropertyValueToString(Property const& property);

// Best rational approximation with a denominator of at most maxDenominator.
Ratio RatioFromDoubleApprox(double value, long long maxDenominator);

}  // namespace Tramid::Core
