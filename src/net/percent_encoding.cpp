/*
 * Encodes and decodes percent-escapes byte by byte. in_encode_set decides which bytes need
 * escaping, append_percent_encoded applies it to one byte, and the text encoder and form
 * serializer are loops over that. percent_decode does not undo the form encoding fully, as it
 * leaves "+" alone.
 */
#include "net/percent_encoding.hpp"

#include <cstdio>

#include "common/text.hpp"

namespace orvane::net {

bool in_encode_set(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) return true;
    switch (set) {
    case EncodeSet::c0: return false;
    case EncodeSet::fragment:
        return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
        return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::special_query:
        return in_encode_set(c, EncodeSet::query) || c == '\'';
    // Most sets recurse into a smaller one, so a character added to query also reaches path,
    // userinfo, component and form.
    case EncodeSet::path:
        return in_encode_set(c, EncodeSet::query) || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::userinfo:
        return in_encode_set(c, EncodeSet::path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
               (c >= '[' && c <= '^') || c == '|';
    case EncodeSet::component:
        // The range is $, % and &. Only from this set on is % itself escaped: "%20" stays as it is
        // under path but becomes "%2520" here.
        return in_encode_set(c, EncodeSet::userinfo) || (c >= '$' && c <= '&') || c == '+' || c == ',';
    case EncodeSet::form:
        // What remains unescaped is letters, digits and * - . _
        return in_encode_set(c, EncodeSet::component) || c == '!' || (c >= '\'' && c <= ')') || c == '~';
    }
    return true;
}

void append_percent_encoded(std::string& out, unsigned char c, EncodeSet set) {
    if (in_encode_set(c, set)) {
        // Room for the percent sign, two digits and the terminating null.
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", c);
        out += buf;
    } else {
        out += static_cast<char>(c);
    }
}

std::string percent_encode(std::string_view s, EncodeSet set) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) append_percent_encoded(out, static_cast<unsigned char>(c), set);
    return out;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // An incomplete or malformed escape is copied literally, as in "100%" or "%4". "%41" gives
        // 4 * 16 + 1 = 65, the letter A. Decoded bytes are not read again, so "%2541" yields
        // "%41".
        if (s[i] == '%' && i + 2 < s.size() && is_ascii_hex(s[i + 1]) && is_ascii_hex(s[i + 2])) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    auto enc = [](std::string_view s) {
        std::string out;
        for (char c : s) {
            // Must precede the set test, which would turn the space into "%20".
            if (c == ' ') out += '+';
            else append_percent_encoded(out, static_cast<unsigned char>(c), EncodeSet::form);
        }
        return out;
    };
    std::string out;
    for (const auto& [name, value] : pairs) {
        // Even an empty pair writes "=", so out is empty only before the first pair. ("a b",
        // "c&d") gives "a+b=c%26d".
        if (!out.empty()) out += '&';
        out += enc(text::to_valid_utf8(name)) + "=" + enc(text::to_valid_utf8(value));
    }
    return out;
}

}  // namespace orvane::net
