// A small strict JSON reader for the tests of afadump's output. Objects keep their keys in
// the order written, so tests can check that order too. \u0000 to \u00ff read back as the
// single bytes afadump wrote them for.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json {

struct member;

struct value {
    enum kind_t { null, boolean, number, string, array, object } kind = null;
    bool b = false;
    double n = 0;
    std::string s;
    std::vector<value> items;   // array
    std::vector<member> fields; // object, in order

    // Defined where value is complete: clang with libstdc++ cannot make them for a member
    // holding pairs of the class being defined.
    value();
    ~value();
    value(const value&);
    value(value&&) noexcept;
    value& operator=(const value&);
    value& operator=(value&&) noexcept;

    // The member of an object, or a null value when there is none.
    const value& operator[](std::string_view key) const;
    const value& operator[](std::size_t i) const;
    bool has(std::string_view key) const;
    std::vector<std::string> keys() const;
    bool is_null() const { return kind == null; }
};

// One key of an object and its value.
struct member {
    std::string first;
    value second;
};

// The value, or nothing with the offset of the first error in *error_at.
std::optional<value> parse(std::string_view text, std::size_t* error_at = nullptr);

} // namespace json
