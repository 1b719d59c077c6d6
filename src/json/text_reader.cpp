// The members of TextReader (text_reader.hpp). One file although it runs a
// little past 500 lines: every member works on the one cursor and shares its
// error wording (" at line L column C", the "invalid type" texts), and the
// scanning of strings and numbers is what the record readers spend their
// time in.

#include "json/text_reader.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/text.hpp"
#include "json/string_scan.hpp"
#include "json/value.hpp"

namespace orvane::json {

namespace {

// These are the four characters JSON allows as white space. std::isspace would also take vertical
// tab and form feed, and it depends on the locale.
bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Counts line breaks from the start of the text, so reading itself keeps no line counter and only
// a failure pays for the scan. Lines start at 1, and the column is the number of bytes, not
// characters, between the last line break before index and index. index may equal the text size
// but must not exceed it.
std::string where(std::string_view text, std::size_t index) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(index - line_start);
}

}  // namespace

// pos_ already stands behind the last byte eaten, so the column is that of this byte. Use it after
// eat(); for a character that was only looked at, peek_error() gives the matching column.
Error TextReader::error(std::string_view message) const {
    return fail(std::string(message) + where(text_, pos_));
}

Error TextReader::peek_error(std::string_view message) const {
    return fail(std::string(message) + where(text_, std::min(text_.size(), pos_ + 1)));
}

Error TextReader::positioned(std::string message) const {
    return fail(std::move(message) + where(text_, pos_));
}

// Moves pos_ past the white space for good, so a following eat() takes exactly the character
// returned here. An empty optional means the end of the text.
std::optional<char> TextReader::peek_ws() {
    while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
    return peek();
}

// The caller has recognised and eaten the first letter, so rest is "ull", "rue" or "alse". What
// comes behind the word is not looked at: in "nullx" this succeeds, and the "x" is refused by
// whichever call next expects a separator, a close or the end of the text.
Status TextReader::parse_ident(std::string_view rest) {
    for (char expected : rest) {
        auto c = peek();
        if (!c) return error("EOF while parsing a value");
        // Eaten before the comparison so that the error column points at the mismatching
        // character.
        eat();
        if (*c != expected) return error("expected ident");
    }
    return {};
}

// Reads exactly four hex digits of either case, most significant first. For "00e9" out goes 0, 0,
// 14 and then 14 * 16 + 9 = 233. Surrogates are passed through as plain units; parse_string()
// pairs them.
Status TextReader::parse_hex4(std::uint32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
        auto c = peek();
        if (!c) return error("EOF while parsing a string");
        eat();
        int digit;
        if (*c >= '0' && *c <= '9') digit = *c - '0';
        else if (*c >= 'a' && *c <= 'f') digit = *c - 'a' + 10;
        else if (*c >= 'A' && *c <= 'F') digit = *c - 'A' + 10;
        else return error("invalid escape");
        out = out * 16 + static_cast<std::uint32_t>(digit);
    }
    return {};
}

// Called after the opening quote has been eaten. The raw bytes between
// escapes must be valid UTF-8 (no overlong forms, no encoded surrogates);
// like the rest of the text the string is judged whole, so the message stands
// behind its closing quote.
Status TextReader::parse_string(std::string& out) {
    // Callers may pass a string that is already in use. After a failure out holds whatever was
    // decoded up to that point, so only a successful status makes it meaningful.
    out.clear();
    bool valid_utf8 = true;
    for (;;) {
        // The bytes up to the next quote, backslash or control character,
        // found and copied in bulk.
        const scan::Run run = scan::plain_run(text_.data() + pos_, text_.size() - pos_);
        const std::string_view bytes = text_.substr(pos_, run.length);
        // Runs end only at ASCII bytes, which never fall inside a sequence,
        // so each run can be checked on its own.
        if (run.non_ascii && valid_utf8) valid_utf8 = text::is_valid_utf8(bytes);
        // Appended even when the UTF-8 check has failed, because scanning goes on to the closing
        // quote. A bad escape, a control character or the end of the text met on the way is
        // therefore reported instead of the encoding.
        out.append(bytes);
        pos_ += run.length;
        auto c = peek();
        if (!c) return error("EOF while parsing a string");
        eat();
        if (*c == '"') {
            if (!valid_utf8) return error("invalid unicode code point");
            return {};
        }
        // The run stopped at a quote, a backslash or a control character, and the quote is dealt
        // with above, so anything but a backslash here is a raw control character.
        if (*c != '\\') return error("control character (\\u0000-\\u001F) found while parsing a string");
        auto e = peek();
        if (!e) return error("EOF while parsing a string");
        eat();
        switch (*e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t unit;
                if (auto s = parse_hex4(unit); !s) return s;
                // A low surrogate can only be the second half of a pair, and that half is consumed
                // below together with its high one. One met here has no partner.
                if (unit >= 0xDC00 && unit <= 0xDFFF) return error("lone leading surrogate in hex escape");
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (peek() != '\\') return error("unexpected end of hex escape");
                    eat();
                    if (peek() != 'u') return error("unexpected end of hex escape");
                    eat();
                    std::uint32_t low;
                    if (auto s = parse_hex4(low); !s) return s;
                    if (low < 0xDC00 || low > 0xDFFF) return error("lone leading surrogate in hex escape");
                    // Each half carries ten bits. For D83D and DE00 this is 0x10000 + (0x3D << 10)
                    // + 0x200 = 0x1F600.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                text::append_utf8(out, unit);
                break;
            }
            default:
                return error("invalid escape");
        }
    }
}

// Walks the JSON number grammar first and converts afterwards, because the library conversions
// accept forms that JSON forbids. It stops at the first character that cannot continue the number
// and leaves it for the caller. The kind follows from the spelling and the size: 7 is Unsigned, -7
// is Signed, 7.0 and 7e0 are Float.
Result<TextReader::Number> TextReader::parse_number() {
    const std::size_t start = pos_;
    bool negative = false;
    if (peek() == '-') {
        negative = true;
        eat();
    }
    auto first = peek();
    if (!first) return error("EOF while parsing a value");
    if (!is_digit(*first)) return peek_error("invalid number");
    eat();
    // A leading zero must stand alone before the fraction or exponent: "0.5" passes, "01" fails
    // with the column at the "1".
    if (*first == '0' && peek() && is_digit(*peek())) return peek_error("invalid number");
    while (peek() && is_digit(*peek())) eat();
    bool is_float = false;
    if (peek() == '.') {
        is_float = true;
        eat();
        if (!peek()) return error("EOF while parsing a value");
        if (!is_digit(*peek())) return peek_error("invalid number");
        while (peek() && is_digit(*peek())) eat();
    }
    if (peek() == 'e' || peek() == 'E') {
        is_float = true;
        eat();
        if (peek() == '+' || peek() == '-') eat();
        if (!peek()) return error("EOF while parsing a value");
        if (!is_digit(*peek())) return peek_error("invalid number");
        while (peek() && is_digit(*peek())) eat();
    }
    const std::string_view digits = text_.substr(start, pos_ - start);
    Number n;
    if (!is_float) {
        // The sign is left out because from_chars does not accept a minus for an unsigned type.
        // Working on the magnitude lets one conversion serve both signs.
        const char* b = digits.data() + (negative ? 1 : 0);
        const char* e = digits.data() + digits.size();
        std::uint64_t magnitude = 0;
        auto [ptr, ec] = std::from_chars(b, e, magnitude);
        if (ec == std::errc() && ptr == e) {
            if (!negative) {
                n.kind = Number::Unsigned;
                n.u = magnitude;
                return n;
            }
            // The negative range reaches one further than the positive one: a magnitude of
            // 9223372036854775808 still fits with a minus. That value gets INT64_MIN directly,
            // since negating it as a signed 64-bit integer would overflow. Anything larger falls
            // through to floating point.
            if (magnitude <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
                n.kind = Number::Signed;
                n.i = magnitude == static_cast<std::uint64_t>(INT64_MAX) + 1
                          ? INT64_MIN
                          : -static_cast<std::int64_t>(magnitude);
                return n;
            }
        }
    }
    // Fractions, exponents and integers beyond 64 bits read as floating point.
    std::string copy(digits);
    n.kind = Number::Float;
    n.f = std::strtod(copy.c_str(), nullptr);
    // A magnitude too large for a double, such as 1e400, becomes infinity and is refused. One too
    // small is not an error and reads as zero or a tiny value.
    if (std::isinf(n.f)) return error("number out of range");
    return n;
}

// Names the value found in place of the expected one. A scalar is consumed first, so its content
// can be quoted and the position falls behind it; if it is itself malformed, that syntax error is
// returned instead. Lists and objects are not entered, so their position is just before the
// bracket: for a boolean expected in {"a": [1]} it is column 6.
Error TextReader::invalid_type(std::string_view expected) {
    // At the end of the text the zero character stands in and reaches the default branch as
    // "expected value". The callers in this class have already ruled that case out with their own
    // EOF message.
    const auto c = peek().value_or('\0');
    std::string met;
    switch (c) {
        case 'n':
            eat();
            if (auto s = parse_ident("ull"); !s) return std::move(s).take_error();
            met = "null";
            break;
        case 't':
            eat();
            if (auto s = parse_ident("rue"); !s) return std::move(s).take_error();
            met = "boolean `true`";
            break;
        case 'f':
            eat();
            if (auto s = parse_ident("alse"); !s) return std::move(s).take_error();
            met = "boolean `false`";
            break;
        case '"': {
            eat();
            std::string s;
            if (auto st = parse_string(s); !st) return std::move(st).take_error();
            met = "string " + quote_debug(s);
            break;
        }
        case '[': met = "sequence"; break;
        case '{': met = "map"; break;
        default:
            if (c == '-' || is_digit(c)) {
                auto n = parse_number();
                if (!n) return std::move(n).take_error();
                if (n->kind == Number::Unsigned) met = "integer `" + std::to_string(n->u) + "`";
                else if (n->kind == Number::Signed) met = "integer `" + std::to_string(n->i) + "`";
                else met = "floating point `" + format_float(n->f) + "`";
                break;
            }
            return peek_error("expected value");
    }
    return error("invalid type: " + met + ", expected " + std::string(expected));
}

// next_key() leaves the colon unread, so an error placed by positioned() right after it stands
// directly behind the key. Every method that reads a value must call this first. The flag is
// cleared before the colon is read, so a second call for the same value, as when take_null() is
// followed by read_string(), does nothing.
Status TextReader::value_start() {
    if (!colon_pending_) return {};
    colon_pending_ = false;
    return map_colon();
}

// On false the colon and white space are gone but the value is untouched, so the caller can go on
// with the reader for the real type. An "n" commits to null: "nil" is an error, not false.
Result<bool> TextReader::take_null() {
    if (auto s = value_start(); !s) return std::move(s).take_error();
    auto c = peek_ws();
    if (c != 'n') return false;
    eat();
    if (auto s = parse_ident("ull"); !s) return std::move(s).take_error();
    return true;
}

Status TextReader::read_bool(bool& out) {
    if (auto s = value_start(); !s) return s;
    auto c = peek_ws();
    if (!c) return peek_error("EOF while parsing a value");
    if (*c == 't') {
        eat();
        // Assigned before the rest of the word is checked, so out counts only when the returned
        // status is a success.
        out = true;
        return parse_ident("rue");
    }
    if (*c == 'f') {
        eat();
        out = false;
        return parse_ident("alse");
    }
    return invalid_type("a boolean");
}

Status TextReader::read_string(std::string& out) {
    if (auto s = value_start(); !s) return s;
    auto c = peek_ws();
    if (!c) return peek_error("EOF while parsing a value");
    if (*c != '"') return invalid_type("a string");
    eat();
    return parse_string(out);
}

// max is inclusive, and expected is the caller's wording for the range. A value of the wrong type
// fails as "invalid type", an integer outside the range as "invalid value".
Status TextReader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
    if (auto s = value_start(); !s) return s;
    auto c = peek_ws();
    if (!c) return peek_error("EOF while parsing a value");
    if (*c != '-' && !is_digit(*c)) return invalid_type(expected);
    auto n = parse_number();
    if (!n) return std::move(n).take_error();
    const std::string exp(expected);
    switch (n->kind) {
        case Number::Unsigned:
            if (n->u > max) return error("invalid value: integer `" + std::to_string(n->u) + "`, expected " + exp);
            out = n->u;
            return {};
        case Number::Signed:
            return error("invalid value: integer `" + std::to_string(n->i) + "`, expected " + exp);
        // Integral floats are not converted: 1.0 is refused as a floating point, and so is
        // 18446744073709551616, which parse_number() cannot hold as an integer.
        case Number::Float:
            break;
    }
    return error("invalid type: floating point `" + format_float(n->f) + "`, expected " + exp);
}

// Takes the bracket the caller has just peeked at. The counter starts at 128 and fails on reaching
// 0, so 127 containers may be open at once and the 128th is refused with its bracket uneaten. Each
// success needs one leave(), which end_seq() and end_record() supply.
Status TextReader::enter() {
    if (--remaining_depth_ == 0) return peek_error("recursion limit exceeded");
    eat();
    first_ = true;
    return {};
}

Status TextReader::begin_seq(std::string_view expected) {
    if (auto s = value_start(); !s) return s;
    auto c = peek_ws();
    if (!c) return peek_error("EOF while parsing a value");
    if (*c != '[') return invalid_type(expected);
    return enter();
}

// Consumes the comma before the next element, so it must be called exactly once per element. For
// [1,2] the first call only clears first_, the second eats the comma, and the third sees the
// bracket and returns false, leaving it for end_seq().
Result<bool> TextReader::seq_has_next() {
    auto c = peek_ws();
    if (!c) return peek_error("EOF while parsing a list");
    if (*c == ']') return false;
    if (first_) {
        first_ = false;
        return true;
    }
    if (*c != ',') return peek_error("expected `,` or `]`");
    eat();
    auto next = peek_ws();
    // The bracket behind a comma must be caught here, or the next element read would meet it as
    // its value.
    if (next == ']') return peek_error("trailing comma");
    if (!next) return peek_error("EOF while parsing a value");
    return true;
}

// Also closes a record given as an array, where the caller reads a fixed number of fields and
// elements may be left over. The comma is eaten to tell the two cases apart: [1,] is a trailing
// comma, while [1,2] after one field is trailing characters.
Status TextReader::end_seq_raw() {
    auto c = peek_ws();
    if (c == ']') {
        eat();
        return {};
    }
    if (c == ',') {
        eat();
        if (peek_ws() == ']') return peek_error("trailing comma");
        return peek_error("trailing characters");
    }
    if (c) return peek_error("trailing characters");
    return peek_error("EOF while parsing a list");
}

Status TextReader::end_map_raw() {
    auto c = peek_ws();
    if (c == '}') {
        eat();
        return {};
    }
    if (c == ',') return peek_error("trailing comma");
    if (c) return peek_error("trailing characters");
    return peek_error("EOF while parsing an object");
}

Status TextReader::end_seq() {
    // leave() runs whether or not the close was found. It also clears first_, which is right for
    // the outer container because the one just closed was an element of it.
    auto s = end_seq_raw();
    leave();
    return s;
}

Result<Form> TextReader::begin_record(std::string_view expected) {
    if (auto s = value_start(); !s) return std::move(s).take_error();
    auto c = peek_ws();
    if (!c) return peek_error("EOF while parsing a value");
    if (*c != '[' && *c != '{') return invalid_type(expected);
    if (auto s = enter(); !s) return std::move(s).take_error();
    // c is a copy taken before enter() ate the bracket, so it still tells the form. The caller
    // passes that form back to end_record(), which picks the matching close by it.
    return *c == '[' ? Form::Array : Form::Object;
}

Status TextReader::map_colon() {
    auto c = peek_ws();
    if (c == ':') {
        eat();
        return {};
    }
    if (c) return peek_error("expected `:`");
    return peek_error("EOF while parsing an object");
}

// Each key returned must be followed by reading or skipping its value before the next call. The
// closing brace is left for end_record().
Result<std::optional<std::string>> TextReader::next_key() {
    auto c = peek_ws();
    if (!c) return peek_error("EOF while parsing an object");
    if (*c == '}') return std::optional<std::string>();
    if (first_) {
        first_ = false;
    } else if (*c == ',') {
        eat();
        // Looked at again because c still held the comma; the checks below are about the character
        // that should open the key.
        c = peek_ws();
    } else {
        return peek_error("expected `,` or `}`");
    }
    if (!c) return peek_error("EOF while parsing a value");
    if (*c == '}') return peek_error("trailing comma");
    if (*c != '"') return peek_error("key must be a string");
    eat();
    std::string key;
    if (auto s = parse_string(key); !s) return std::move(s).take_error();
    colon_pending_ = true;
    return std::optional<std::string>(std::move(key));
}

Status TextReader::end_record(Form form) {
    auto s = form == Form::Array ? end_seq_raw() : end_map_raw();
    leave();
    return s;
}

// Skips one value of any depth, without the recursion limit: an explicit
// stack keeps deep nesting off the call stack.
Status TextReader::skip_value() {
    if (auto s = value_start(); !s) return s;
    std::vector<char> open;  // '[' or '{' per level
    // True when a value must come next, false when a container was just closed. The closed
    // container is then itself the finished value, so the loop goes straight to what follows it.
    // For {"a":[1]} the "]" pops the list, and the next round finds "}" and empties the stack.
    bool expect_value = true;
    for (;;) {
        if (expect_value) {
            auto c = peek_ws();
            if (!c) return peek_error("EOF while parsing a value");
            switch (*c) {
                case 'n': eat(); if (auto s = parse_ident("ull"); !s) return s; break;
                case 't': eat(); if (auto s = parse_ident("rue"); !s) return s; break;
                case 'f': eat(); if (auto s = parse_ident("alse"); !s) return s; break;
                case '"': {
                    eat();
                    std::string ignored;
                    if (auto s = parse_string(ignored); !s) return s;
                    break;
                }
                case '[':
                case '{': {
                    eat();
                    open.push_back(*c);
                    auto n = peek_ws();
                    const char close = *c == '[' ? ']' : '}';
                    // An empty container is finished at once. The break leads to the code behind a
                    // completed value, while the continue below starts a new round for the first
                    // one inside.
                    if (n == close) {
                        eat();
                        open.pop_back();
                        break;
                    }
                    if (*c == '{') {
                        if (!n) return peek_error("EOF while parsing an object");
                        if (*n != '"') return peek_error("key must be a string");
                        eat();
                        std::string ignored;
                        if (auto s = parse_string(ignored); !s) return s;
                        // Keys met here never pass through next_key(), so colon_pending_ is not
                        // set and the colon is read directly.
                        if (auto s = map_colon(); !s) return s;
                    }
                    continue;  // the first element or member value
                }
                default:
                    if (*c == '-' || is_digit(*c)) {
                        if (auto n = parse_number(); !n) return std::move(n).take_error();
                        break;
                    }
                    return peek_error("expected value");
            }
        }
        // No container is open, so the value just finished is the one that was to be skipped.
        if (open.empty()) return {};
        // Behind a value inside a container: ',' or the close.
        auto c = peek_ws();
        const bool in_array = open.back() == '[';
        if (!c) return peek_error(in_array ? "EOF while parsing a list" : "EOF while parsing an object");
        if (*c == (in_array ? ']' : '}')) {
            eat();
            open.pop_back();
            expect_value = false;
            continue;
        }
        if (*c != ',') return peek_error(in_array ? "expected `,` or `]`" : "expected `,` or `}`");
        eat();
        auto n = peek_ws();
        if (in_array) {
            if (n == ']') return peek_error("trailing comma");
        } else {
            if (!n) return peek_error("EOF while parsing a value");
            if (*n == '}') return peek_error("trailing comma");
            if (*n != '"') return peek_error("key must be a string");
            eat();
            std::string ignored;
            if (auto s = parse_string(ignored); !s) return s;
            if (auto s = map_colon(); !s) return s;
        }
        expect_value = true;
    }
}

Status TextReader::finish() {
    // Tests whether a character is there, not what it is, so even a zero byte left in the text
    // counts as trailing.
    if (peek_ws()) return peek_error("trailing characters");
    return {};
}

// Builds the tree by calling itself for each element and member. enter() bounds that recursion,
// since every nested call happens inside an entered container. The first error ends the whole
// read, and the partly built containers are dropped.
Result<Value> TextReader::read_value() {
    if (auto s = value_start(); !s) return std::move(s).take_error();
    auto c = peek_ws();
    if (!c) return peek_error("EOF while parsing a value");
    switch (*c) {
        case 'n': eat(); if (auto s = parse_ident("ull"); !s) return std::move(s).take_error(); return Value();
        case 't': eat(); if (auto s = parse_ident("rue"); !s) return std::move(s).take_error(); return Value(true);
        case 'f': eat(); if (auto s = parse_ident("alse"); !s) return std::move(s).take_error(); return Value(false);
        case '"': {
            eat();
            std::string s;
            if (auto st = parse_string(s); !st) return std::move(st).take_error();
            return Value(std::move(s));
        }
        case '[': {
            if (auto s = enter(); !s) return std::move(s).take_error();
            Array items;
            for (;;) {
                auto more = seq_has_next();
                if (!more) return std::move(more).take_error();
                if (!*more) break;
                auto item = read_value();
                if (!item) return item;
                items.push_back(std::move(item).value());
            }
            if (auto s = end_seq(); !s) return std::move(s).take_error();
            return Value(std::move(items));
        }
        case '{': {
            if (auto s = enter(); !s) return std::move(s).take_error();
            Object members;
            for (;;) {
                auto key = next_key();
                if (!key) return std::move(key).take_error();
                if (!*key) break;
                auto item = read_value();
                if (!item) return item;
                // Overwrites an earlier member of the same name: {"a":1,"a":2} yields 2. A plain
                // insert would keep the first.
                members.insert_or_assign(std::move(**key), std::move(item).value());
            }
            if (auto s = end_record(Form::Object); !s) return std::move(s).take_error();
            return Value(std::move(members));
        }
        default:
            if (*c == '-' || is_digit(*c)) {
                auto n = parse_number();
                if (!n) return std::move(n).take_error();
                if (n->kind == Number::Unsigned) return Value(n->u);
                if (n->kind == Number::Signed) return Value(n->i);
                return Value(n->f);
            }
            return peek_error("expected value");
    }
}

}  // namespace orvane::json
