#pragma once
// A one-pass pull reader over JSON text. It keeps its offset so that every
// message can end in " at line L column C". Record readers (record.hpp) drive
// it directly: no tree of values is built.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace orvane::json {

enum class Form { Array, Object };

class TextReader {
public:
    explicit TextReader(std::string_view text) : text_(text) {}

    // Scalars; a value of another type fails with "invalid type: ...".
    Status read_bool(bool& out);
    Status read_string(std::string& out);
    Status read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected);
    // True when the next value is null (which is then consumed).
    Result<bool> take_null();

    // Lists.
    Status begin_seq(std::string_view expected);
    Result<bool> seq_has_next();
    Status end_seq();

    // Records: an object, or an array of the field values.
    Result<Form> begin_record(std::string_view expected);
    // The next key of an object, or none at its end.
    Result<std::optional<std::string>> next_key();
    Status skip_value();
    Status end_record(Form form);

    // The end of the document: only white space may follow.
    Status finish();

    // A message of the record layer, placed where the reader stands.
    Error positioned(std::string message) const;

    // Generic values, for json::parse.
    Result<class Value> read_value();

private:
    struct Number {
        enum Kind { Unsigned, Signed, Float } kind = Unsigned;
        std::uint64_t u = 0;
        std::int64_t i = 0;
        double f = 0;
    };

    std::optional<char> peek_ws();
    std::optional<char> peek() const {
        return pos_ < text_.size() ? std::optional<char>(text_[pos_]) : std::nullopt;
    }
    void eat() { ++pos_; }
    Error error(std::string_view message) const;       // after what was read
    Error peek_error(std::string_view message) const;  // at the next character
    Error invalid_type(std::string_view expected);
    Status parse_ident(std::string_view rest);
    Status parse_string(std::string& out);
    Status parse_hex4(std::uint32_t& out);
    Result<Number> parse_number();  // at '-' or a digit
    Status enter();                 // one container deeper, within the limit
    void leave() { ++remaining_depth_; first_ = false; }
    Status map_colon();
    Status value_start();  // the ':' behind a key, read just before its value
    Status end_seq_raw();
    Status end_map_raw();

    std::string_view text_;
    std::size_t pos_ = 0;
    int remaining_depth_ = 128;
    bool first_ = false;  // no element or member of the innermost container yet
    bool colon_pending_ = false;
};

}  // namespace orvane::json
