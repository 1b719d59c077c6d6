/*
 * Builds, searches, prints and describes JSON values held in memory. Parsing runs a TextReader
 * over the text and then demands that nothing but white space is left. Printing walks the tree
 * recursively through a Writer, once to count and once to write. The number and string formatting
 * at the end serves error messages, both those made from a Value and those TextReader makes
 * directly from text.
 */
#include "json/value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/text.hpp"
#include "json/text_reader.hpp"
#include "json/writer.hpp"

namespace orvane::json {

// Gives each integer a single stored form, so 5 compares equal whether it came from a signed or an
// unsigned source; the variant's comparison would otherwise tell the two types apart. It follows
// that a Value holding a signed integer is negative.
Value::Value(std::int64_t n) {
    if (n >= 0) v_ = static_cast<std::uint64_t>(n);
    else v_ = n;
}

// The pointer leads into this object's own map, so it must not outlive the member. The map's
// transparent comparison lets the view be looked up without building a string.
const Value* Value::find(std::string_view key) const {
    if (!is_object()) return nullptr;
    const auto& members = as_object();
    auto it = members.find(key);
    return it == members.end() ? nullptr : &it->second;
}

Result<Value> parse(std::string_view text) {
    TextReader reader(text);
    auto value = reader.read_value();
    if (!value) return value;
    // read_value() stops right behind the first value, so without this check "1 2" would parse as
    // 1.
    if (auto end = reader.finish(); !end) return std::move(end).take_error();
    return value;
}

namespace {

// Tests the stored types one by one; the last branch needs no test because only an object remains.
// Nesting on the call stack is as deep as the value itself.
void write_value(Writer& w, const Value& v) {
    if (v.is_null()) w.null();
    else if (v.is_bool()) w.boolean(v.as_bool());
    else if (v.is_unsigned()) w.unsigned_int(v.as_unsigned());
    else if (v.is_signed()) w.signed_int(v.as_signed());
    else if (v.is_float()) w.floating(v.as_float());
    else if (v.is_string()) w.string(v.as_string());
    else if (v.is_array()) {
        w.begin_array();
        for (const auto& item : v.as_array()) write_value(w, item);
        w.end_array();
    } else {
        w.begin_object();
        for (const auto& [key, item] : v.as_object()) {
            w.key(key);
            write_value(w, item);
        }
        w.end_object();
    }
}

}  // namespace

// The same walk runs twice: a counting writer finds the size, which is then handed to the writer
// that produces the text. Both must use the same style for the size to fit.
std::string to_string(const Value& value) {
    Writer count = Writer::counting(Style::Compact);
    write_value(count, value);
    Writer w(Style::Compact, count.size());
    write_value(w, value);
    return std::move(w).take();
}

// Uses the same phrases as TextReader::invalid_type(), so a type error reads alike whether the
// value came from text or from a tree.
std::string describe(const Value& v) {
    if (v.is_null()) return "null";
    if (v.is_bool()) return v.as_bool() ? "boolean `true`" : "boolean `false`";
    if (v.is_unsigned()) return "integer `" + std::to_string(v.as_unsigned()) + "`";
    if (v.is_signed()) return "integer `" + std::to_string(v.as_signed()) + "`";
    if (v.is_float()) return "floating point `" + format_float(v.as_float()) + "`";
    if (v.is_string()) return "string " + quote_debug(v.as_string());
    if (v.is_array()) return "sequence";
    return "map";
}

// Shortest round-trip digits, laid out plainly for moderate exponents and in
// scientific notation ("1e16", "1.5e-7") otherwise; integral values keep ".0".
std::string format_float(double d) {
    if (d != d) return "NaN";
    // Negative zero compares equal to zero, so its sign has to be asked for separately.
    if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
    char buf[64];
    // Without a precision argument to_chars gives the fewest digits that read back as the same
    // double. Only those digits and the exponent are used below; 1234.5 arrives as "1.2345e+03".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    (void)ec;
    std::string sci(buf, end);
    std::string out;
    if (sci[0] == '-') {
        out += '-';
        sci.erase(0, 1);
    }
    const auto e_pos = sci.find('e');
    std::string digits = sci.substr(0, e_pos);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exp10 = std::stoi(sci.substr(e_pos + 1));
    const int n = static_cast<int>(digits.size());
    // For 1234.5 the digits are "12345", n is 5 and kk is 4, so the point goes behind the fourth
    // digit.
    const int kk = exp10 + 1;  // position of the decimal point after the first digit run
    // Integral values: 1500 has digits "15" and kk 4, so two zeros are filled in to make "1500.0".
    // At 1e16 kk is 17 and the exponent form takes over.
    if (n <= kk && kk <= 16) {
        out += digits + std::string(static_cast<std::size_t>(kk - n), '0') + ".0";
    } else if (0 < kk && kk <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(kk)) + "." + digits.substr(static_cast<std::size_t>(kk));
    } else if (-5 < kk && kk <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-kk), '0') + digits;
    } else if (n == 1) {
        out += digits + "e" + std::to_string(kk - 1);
    } else {
        out += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
    }
    return out;
}

std::string quote_debug(std::string_view s) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t start = i;
        char32_t c;
        // Text that cannot be decoded is shown as the replacement character, and the loop moves on
        // by one byte so that it always ends.
        if (!text::decode_utf8(s, i, c)) {
            out += "\\u{fffd}";
            ++i;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case 0: out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
                    char hex[16];
                    std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(c));
                    out += hex;
                } else {
                    out.append(s.substr(start, i - start));
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace orvane::json
