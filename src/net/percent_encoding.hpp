#pragma once
// Percent-encoding as the WHATWG URL Standard defines it: its percent-encode
// sets, percent-decoding, and the application/x-www-form-urlencoded
// serializer, with the ASCII character classes the URL parser shares.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::net {

inline bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex(int c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The value of a hex digit (is_ascii_hex).
inline int hex_value(int c) {
    if (is_ascii_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// The standard's percent-encode sets. Each holds the C0 control set;
// special-query holds query, path holds query, userinfo holds path,
// component holds userinfo, and form (application/x-www-form-urlencoded)
// holds component.
enum class EncodeSet { c0, fragment, query, special_query, path, userinfo, component, form };

// Whether the byte (of UTF-8) is in the set; the bytes of multi-byte
// sequences are >= 0x80 and belong to every set.
bool in_encode_set(unsigned char c, EncodeSet set);

// Appends the byte, percent-encoded ("%XY", upper-case hex) when it is in
// the set.
void append_percent_encoded(std::string& out, unsigned char c, EncodeSet set);

// The text with every byte of the set percent-encoded.
std::string percent_encode(std::string_view s, EncodeSet set);

// Replaces each "%XY" with the byte it names; other bytes stay.
std::string percent_decode(std::string_view s);

// The application/x-www-form-urlencoded serialization of name/value pairs,
// joined with "&".
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace orvane::net
