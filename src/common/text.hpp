#pragma once
// Small UTF-8 text helpers shared by every feature.

#include <string>
#include <string_view>

namespace orvane::text {

// True for the code points with the Unicode White_Space property.
bool is_white_space(char32_t c) noexcept;

// The text without White_Space characters at either end; inner white space
// stays. Bytes that are not valid UTF-8 count as non-space.
std::string_view trim(std::string_view s) noexcept;

// ASCII-only case folding and comparison, as used for file-name tests.
std::string ascii_lower(std::string_view s);
bool iequals_ascii(std::string_view a, std::string_view b) noexcept;
bool iends_with_ascii(std::string_view s, std::string_view suffix) noexcept;
bool icontains_ascii(std::string_view haystack, std::string_view needle) noexcept;

// Decodes one UTF-8 scalar value at s[i]; on success advances i. Returns
// false (and leaves i) at an invalid or truncated sequence.
bool decode_utf8(std::string_view s, std::size_t& i, char32_t& out) noexcept;
void append_utf8(std::string& out, char32_t c);

// The text with every invalid UTF-8 sequence replaced by U+FFFD, the way a
// lossy conversion does it (one replacement per maximal invalid subpart).
std::string to_valid_utf8(std::string_view s);
bool is_valid_utf8(std::string_view s) noexcept;

}  // namespace orvane::text
