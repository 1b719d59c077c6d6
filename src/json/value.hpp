#pragma once
// An in-memory JSON value, for the places where JSON arrives as a whole
// (command arguments, the page's messages). Stored records never go through
// it: they are read straight from text by the pull reader (text_reader.hpp).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.hpp"

namespace orvane::json {

class Value;
using Array = std::vector<Value>;
// Keys in byte order; a repeated key keeps the last value.
using Object = std::map<std::string, Value, std::less<>>;

struct Null {
    friend bool operator==(Null, Null) = default;
};

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(std::uint64_t n) : v_(n) {}
    Value(std::int64_t n);  // non-negative values are stored as unsigned
    Value(int n) : Value(static_cast<std::int64_t>(n)) {}
    Value(double d) : v_(d) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Object o) : v_(std::move(o)) {}

    bool is_null() const { return std::holds_alternative<Null>(v_); }
    bool is_bool() const { return std::holds_alternative<bool>(v_); }
    bool is_unsigned() const { return std::holds_alternative<std::uint64_t>(v_); }
    bool is_signed() const { return std::holds_alternative<std::int64_t>(v_); }
    bool is_float() const { return std::holds_alternative<double>(v_); }
    bool is_number() const { return is_unsigned() || is_signed() || is_float(); }
    bool is_string() const { return std::holds_alternative<std::string>(v_); }
    bool is_array() const { return std::holds_alternative<Array>(v_); }
    bool is_object() const { return std::holds_alternative<Object>(v_); }

    bool as_bool() const { return std::get<bool>(v_); }
    std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(v_); }
    std::int64_t as_signed() const { return std::get<std::int64_t>(v_); }
    double as_float() const { return std::get<double>(v_); }
    const std::string& as_string() const { return std::get<std::string>(v_); }
    const Array& as_array() const { return std::get<Array>(v_); }
    const Object& as_object() const { return std::get<Object>(v_); }
    Array& as_array() { return std::get<Array>(v_); }
    Object& as_object() { return std::get<Object>(v_); }

    // The member under `key`, or nullptr when this is no object or has none.
    const Value* find(std::string_view key) const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<Null, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> v_;
};

// Reads one JSON document (white space around it allowed) into a Value.
// Errors carry the reader's message and " at line L column C".
Result<Value> parse(std::string_view text);

// Compact JSON text of a value.
std::string to_string(const Value& value);

// How a value is described in "invalid type: {}, expected {}".
std::string describe(const Value& value);

// Shortest text that reads back as the same double ("1.5", "1e300").
std::string format_float(double d);
// A text as messages quote it: in double quotes, with escapes.
std::string quote_debug(std::string_view s);

}  // namespace orvane::json
