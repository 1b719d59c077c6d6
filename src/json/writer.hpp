#pragma once
// The JSON writer: one growing text buffer, compact or indented by two spaces.
// Texts are escaped minimally (quote, backslash, control characters); every
// other character, the solidus and non-ASCII included, is written unchanged.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::json {

enum class Style { Compact, Indented };

class Writer {
public:
    explicit Writer(Style style, std::size_t reserve = 128) : style_(style) { out_.reserve(reserve); }

    void null();
    void boolean(bool b);
    void unsigned_int(std::uint64_t n);
    void signed_int(std::int64_t n);
    void floating(double d);
    void string(std::string_view s);
    void begin_array();
    void end_array();
    void begin_object();
    void key(std::string_view k);
    void end_object();

    const std::string& text() const& { return out_; }
    std::string take() && { return std::move(out_); }

private:
    void before_value();
    void open(char c);
    void close(char c);
    void newline_indent();

    Style style_;
    std::string out_;
    // Per open container: has it a member yet?
    std::vector<bool> has_member_;
    bool after_key_ = false;
};

// Appends s as a quoted JSON string.
void append_quoted(std::string& out, std::string_view s);

}  // namespace orvane::json
