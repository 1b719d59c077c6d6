#include "json/writer.hpp"

#include <charconv>

#include "json/value.hpp"

namespace orvane::json {

void append_quoted(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.substr(run, i - run));
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
    }
    out.append(s.substr(run));
    out += '"';
}

void Writer::newline_indent() {
    out_ += '\n';
    out_.append(has_member_.size() * 2, ' ');
}

void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_member_.empty()) return;
    if (has_member_.back()) out_ += ',';
    has_member_.back() = true;
    if (style_ == Style::Indented) newline_indent();
}

void Writer::open(char c) {
    before_value();
    out_ += c;
    has_member_.push_back(false);
}

void Writer::close(char c) {
    const bool had = has_member_.back();
    has_member_.pop_back();
    if (had && style_ == Style::Indented) newline_indent();
    out_ += c;
}

void Writer::null() { before_value(); out_ += "null"; }
void Writer::boolean(bool b) { before_value(); out_ += b ? "true" : "false"; }
void Writer::unsigned_int(std::uint64_t n) { before_value(); out_ += std::to_string(n); }
void Writer::signed_int(std::int64_t n) { before_value(); out_ += std::to_string(n); }
void Writer::floating(double d) { before_value(); out_ += format_float(d); }
void Writer::string(std::string_view s) { before_value(); append_quoted(out_, s); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }
void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }

void Writer::key(std::string_view k) {
    before_value();
    append_quoted(out_, k);
    out_ += style_ == Style::Indented ? ": " : ":";
    after_key_ = true;
}

}  // namespace orvane::json
