#pragma once
// The JSON writer: one text buffer, compact or indented by two spaces.
// Texts are escaped minimally (quote, backslash, control characters); every
// other character, the solidus and non-ASCII included, is written unchanged.
//
// A counting writer takes the same calls and only adds up the bytes they
// would write, so that a document can be written into a buffer sized once:
// run the calls through Writer::counting first, then through a Writer
// reserved with its size().

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::json {

enum class Style { Compact, Indented };

class Writer {
public:
    explicit Writer(Style style, std::size_t reserve = 128) : style_(style) { out_.reserve(reserve); }
    static Writer counting(Style style) {
        Writer w(style, 0);
        w.counting_ = true;
        return w;
    }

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

    // The bytes written (or, counting, that would have been).
    std::size_t size() const { return counting_ ? counted_ : out_.size(); }
    const std::string& text() const& { return out_; }
    std::string take() && { return std::move(out_); }

private:
    void put(char c) {
        if (counting_) ++counted_;
        else out_ += c;
    }
    void put(std::string_view s) {
        if (counting_) counted_ += s.size();
        else out_.append(s);
    }
    void put_quoted(std::string_view s);
    void before_value();
    void open(char c);
    void close(char c);
    void newline_indent();

    Style style_;
    bool counting_ = false;
    std::size_t counted_ = 0;
    std::string out_;
    // Per open container: has it a member yet?
    std::vector<bool> has_member_;
    bool after_key_ = false;
};

// Appends s as a quoted JSON string.
void append_quoted(std::string& out, std::string_view s);
// The length of s written as a quoted JSON string.
std::size_t quoted_size(std::string_view s);

}  // namespace orvane::json
