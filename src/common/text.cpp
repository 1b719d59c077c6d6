/*
 * Decodes, checks, repairs, trims and compares UTF-8 text held as plain bytes. Trimming and repair
 * go through decode_utf8, while validation has its own faster path that skips ASCII runs in blocks
 * and measures multi-byte sequences without decoding them. The limits on a sequence's second byte
 * stand in decode_utf8, sequence_length and to_valid_utf8, and a change to one must be made in all
 * three. Case folding touches only A to Z, so other bytes must match exactly.
 */
#include "common/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane::text {

bool is_white_space(char32_t c) noexcept {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

bool decode_utf8(std::string_view s, std::size_t& i, char32_t& out) noexcept {
    if (i >= s.size()) return false;
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        out = b0;
        ++i;
        return true;
    }
    std::size_t len;
    char32_t cp;
    // The bounds for the second byte, narrowed below for four lead bytes. E0 and F0 raise the
    // lower one to shut out overlong forms; ED lowers the upper one to shut out surrogates, and F4
    // to stop at U+10FFFF. ED A0 80, for example, would be U+D800 and fails at A0.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3; cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4; cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    // `out` and `i` are written only once the whole sequence has passed, so a failed call leaves
    // both as they were.
    out = cp;
    i += len;
    return true;
}

// Expects a Unicode scalar value and does not check for one. U+20AC takes the three-byte branch:
// 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string_view trim(std::string_view s) noexcept {
    // Leading: decode forward.
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t next = begin;
        char32_t c;
        if (!decode_utf8(s, next, c) || !is_white_space(c)) break;
        begin = next;
    }
    // Trailing: find the start of the last scalar value and test it.
    std::size_t end = s.size();
    while (end > begin) {
        // Steps back over continuation bytes, to at most four bytes before `end`, the longest
        // sequence there is.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        std::size_t probe = start;
        char32_t c;
        // The sequence must end exactly at `end`. In "a", space, 0x80 the step back lands on the
        // space, which decodes but ends one byte early, so the stray byte counts as text and
        // trimming stops. The bytes C2 A0 at the end decode as U+00A0 and are removed.
        if (!decode_utf8(s, probe, c) || probe != end || !is_white_space(c)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

static char lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals_ascii(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool iends_with_ascii(std::string_view s, std::string_view suffix) noexcept {
    return s.size() >= suffix.size() && iequals_ascii(s.substr(s.size() - suffix.size()), suffix);
}

bool icontains_ascii(std::string_view haystack, std::string_view needle) noexcept {
    // An empty needle is found in every text, even an empty one.
    if (needle.empty()) return true;
    if (needle.size() > haystack.size()) return false;
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
        if (iequals_ascii(haystack.substr(i, needle.size()), needle)) return true;
    }
    return false;
}

namespace {

// How many bytes at the start of p[0, n) are ASCII: 16 a step with SSE2
// (always there on x86-64), else eight a step in a 64-bit word.
std::size_t ascii_prefix(const unsigned char* p, std::size_t n) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 64 <= n; i += 64) {
        const auto* v = reinterpret_cast<const __m128i*>(p + i);
        // OR-ing the four vectors keeps any top bit set in the 64 bytes, so one test covers them
        // all. On a hit `i` stays at the start of the block, and the loop below finds the exact
        // byte.
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                         _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
        if (_mm_movemask_epi8(any) != 0) break;
    }
    for (; i + 16 <= n; i += 16) {
        const auto tops = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        // Bit k of the mask is the top bit of byte k, so the lowest set bit marks the first
        // non-ASCII byte: a mask of 0x0008 gives i + 3.
        if (tops != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(tops)));
    }
#else
    for (; i + 8 <= n; i += 8) {
        std::uint64_t block;
        // memcpy allows a read at any alignment. The mask tells only that some byte has its top
        // bit set; the byte loop after it finds which, so byte order does not matter.
        std::memcpy(&block, p + i, 8);
        if (block & 0x8080808080808080ull) break;
    }
#endif
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

// The length of the valid multi-byte sequence at p[0, n) (p[0] >= 0x80), or
// 0: no overlong forms, no surrogates, nothing beyond U+10FFFF.
std::size_t sequence_length(const unsigned char* p, std::size_t n) noexcept {
    const unsigned char b0 = p[0];
    // The bound is tested before the byte is read, so a sequence cut off by the end of the text
    // gives 0.
    auto continuation = [&](std::size_t k) { return k < n && (p[k] & 0xC0) == 0x80; };
    // Rejects stray continuation bytes (80 to BF) as well as C0 and C1, which could only start
    // overlong forms.
    if (b0 < 0xC2) return 0;
    if (b0 < 0xE0) return continuation(1) ? 2 : 0;
    if (b0 < 0xF0) {
        if (n < 3) return 0;
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        return p[1] >= lo && p[1] <= hi && continuation(2) ? 3 : 0;
    }
    if (b0 < 0xF5) {
        if (n < 4) return 0;
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= lo && p[1] <= hi && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view s) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        // May add 0 when the text goes on with a non-ASCII byte; the inner loop then advances or
        // returns false, so the outer loop cannot stall.
        i += ascii_prefix(p + i, n - i);
        // Text that is not ASCII tends to stay so for a while.
        while (i < n && p[i] >= 0x80) {
            const std::size_t len = sequence_length(p + i, n - i);
            if (len == 0) return false;
            i += len;
        }
    }
    return true;
}

std::string to_valid_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t start = i;
        char32_t c;
        if (decode_utf8(s, i, c)) {
            out.append(s.substr(start, i - start));
            continue;
        }
        // Skip the maximal prefix of a valid sequence (at least one byte).
        const auto b0 = static_cast<unsigned char>(s[i]);
        std::size_t skip = 1;
        std::size_t len = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xC2 && b0 <= 0xDF ? 2 : 1;
        // Extends the skip while the bytes still fit the sequence that the lead byte announced. E2
        // 82 41 skips two bytes, giving one U+FFFD and then "A". E0 80 gives two, since 80 is
        // below E0's limit of A0 and is then handled by itself.
        for (std::size_t k = 1; k < len && i + k < s.size(); ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            unsigned char lo = 0x80, hi = 0xBF;
            if (k == 1) {
                if (b0 == 0xE0) lo = 0xA0;
                if (b0 == 0xED) hi = 0x9F;
                if (b0 == 0xF0) lo = 0x90;
                if (b0 == 0xF4) hi = 0x8F;
            }
            if (b < lo || b > hi) break;
            skip = k + 1;
        }
        out += "\xEF\xBF\xBD";
        i += skip;
    }
    return out;
}

}  // namespace orvane::text
