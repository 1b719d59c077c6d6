/*
 * Turns the host text of a URL into its serialized form, or none on failure. parse_host picks the
 * path: brackets lead to parse_ipv6, other opaque hosts are just checked and encoded, and the rest
 * go through domain_to_ascii. That result is then checked for forbidden characters, and
 * ends_in_a_number decides whether parse_ipv4 has the last word. Once it does, a bad address fails
 * the host and is not taken as a domain. The functions share no state and report failure by
 * returning none.
 */
#include "net/url_host.hpp"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/text.hpp"
#include "net/percent_encoding.hpp"

namespace orvane::net {
namespace {

constexpr int kEof = -1;

bool is_forbidden_host(unsigned char c) {
    switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}
// Applied after percent-decoding, so a `%` that is still there is refused and not decoded a second
// time.
bool is_forbidden_domain(unsigned char c) {
    return is_forbidden_host(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// --- IPv4 -------------------------------------------------------------

// The IPv4 number parser: none on failure; values beyond 32 bits are
// clamped to 2^32 so that range checks still fail.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    int radix = 10;
    // A lone `0` stays decimal. `0x1f` is read as hexadecimal 31 and `017` as octal 15, while `08`
    // fails on its 8.
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        radix = 16;
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        radix = 8;
        s.remove_prefix(1);
    }
    // Nothing but the prefix was there: `0x` counts as zero.
    if (s.empty()) return 0;
    std::uint64_t value = 0;
    for (char ch : s) {
        int d;
        if (radix == 16 && is_ascii_hex(ch)) d = hex_value(ch);
        else if (radix == 10 && is_ascii_digit(ch)) d = ch - '0';
        else if (radix == 8 && ch >= '0' && ch <= '7') d = ch - '0';
        else return std::nullopt;
        value = value * radix + d;
        // With value at most 2^32 before each step, times 16 plus 15 cannot wrap 64 bits, however
        // many digits there are.
        if (value > 0x100000000ULL) value = 0x100000000ULL;
    }
    return value;
}

// Gives at least one part, which callers rely on when they use back(): empty text gives one empty
// part, and `a.` gives `a` and an empty one. The parts are views into `s`.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

bool ends_in_a_number(std::string_view s) {
    auto parts = split_dots(s);
    // One trailing dot is allowed, so `1.2.3.4.` still ends in a number; after `1..` the last part
    // is empty and does not count.
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty()) {
        bool digits = true;
        for (char c : last) digits = digits && is_ascii_digit(c);
        // All digits are enough, even when the number is invalid. `a.09` is no valid octal, but it
        // has to reach parse_ipv4 and fail there, or it would pass as a domain.
        if (digits) return true;
    }
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view s) {
    auto parts = split_dots(s);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    std::uint64_t limit = 1ULL << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t ipv4 = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
    return std::to_string((ipv4 >> 24) & 255) + "." + std::to_string((ipv4 >> 16) & 255) + "." +
           std::to_string((ipv4 >> 8) & 255) + "." + std::to_string(ipv4 & 255);
}

// --- IPv6 -------------------------------------------------------------

std::optional<std::string> parse_ipv6(std::string_view in) {
    // Starts as zeros, which the compression below and the building of embedded IPv4 pieces both
    // rely on.
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    // The index just after the one zero piece that `::` is counted as, or -1 while none has been
    // seen.
    int compress = -1;
    std::size_t p = 0;
    auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : kEof; };

    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (at(p) != kEof) {
        if (piece == 8) return std::nullopt;
        if (at(p) == ':') {
            // A second `::` would leave the lengths of both gaps open.
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && is_ascii_hex(at(p))) {
            value = value * 16 + hex_value(at(p));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return std::nullopt;
            // The digits just read as hexadecimal were the first decimal number of an embedded
            // IPv4 address, so they are read again.
            p -= length;
            // The IPv4 part fills two pieces, so at least two must be free.
            if (piece > 6) return std::nullopt;
            int seen = 0;
            while (at(p) != kEof) {
                int v4 = -1;
                if (seen > 0) {
                    if (at(p) == '.' && seen < 4) ++p;
                    else return std::nullopt;
                }
                if (!is_ascii_digit(at(p))) return std::nullopt;
                while (is_ascii_digit(at(p))) {
                    int number = at(p) - '0';
                    // A 0 followed by another digit is refused, so leading zeros fail, and the
                    // check against 255 also keeps v4 from overflowing.
                    if (v4 == -1) v4 = number;
                    else if (v4 == 0) return std::nullopt;
                    else v4 = v4 * 10 + number;
                    if (v4 > 255) return std::nullopt;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + v4);
                ++seen;
                if (seen == 2 || seen == 4) ++piece;
            }
            if (seen != 4) return std::nullopt;
            break;
        } else if (at(p) == ':') {
            ++p;
            // A single `:` at the end promises a piece that never comes. For `1::` the second `:`
            // is still there, and the next round takes it as the compression.
            if (at(p) == kEof) return std::nullopt;
        } else if (at(p) != kEof) {
            return std::nullopt;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress != -1) {
        // Moves the pieces after `::` to the end, last one first, and zeros take their places.
        // `1::2` is read as 1, 0, 2 with compress 2 and piece 3, so one swap exchanges slots 7 and
        // 2.
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }

    // Serialize: the first longest run of two or more zero pieces becomes "::".
    int best = -1, best_len = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) { ++i; continue; }
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        // The strict comparison keeps the first of equal runs, and best_len starting at 1 leaves a
        // single zero piece written as `0`.
        if (j - i > best_len) { best = i; best_len = j - i; }
        i = j;
    }
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (i == best) {
            // After an earlier piece its own `:` is already written, so one more completes the
            // `::`.
            out += (i == 0) ? "::" : ":";
            ignore0 = true;
            continue;
        }
        char buf[8];
        std::snprintf(buf, sizeof buf, "%x", address[i]);
        out += buf;
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// --- Hosts --------------------------------------------------------------

std::optional<std::string> domain_to_ascii(const std::string& domain) {
    bool ascii = true;
    for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // Plain ASCII names need just lower-casing. A label starting with `xn--` still goes through
    // ICU, which checks the encoded form.
    if (ascii) {
        bool punycode = false;
        for (auto label : split_dots(domain))
            punycode = punycode || (label.size() >= 4 && text::iequals_ascii(label.substr(0, 4), "xn--"));
        if (!punycode) return text::ascii_lower(domain);
    }

    UErrorCode status = U_ZERO_ERROR;
    const uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                             UIDNA_NONTRANSITIONAL_TO_UNICODE;
    UIDNA* idna = uidna_openUTS46(options, &status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out(domain.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // ICU returned the length it needs. The status must be cleared first, as ICU calls do
        // nothing when they are handed a failure.
        status = U_ZERO_ERROR;
        out.assign(static_cast<std::size_t>(length), '\0');
        info = UIDNA_INFO_INITIALIZER;
        length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                        static_cast<int32_t>(out.size()), &info, &status);
    }
    uidna_close(idna);
    if (U_FAILURE(status)) return std::nullopt;
    // Hyphen placement and DNS length limits are not checked by the URL
    // Standard (CheckHyphens and VerifyDnsLength are false).
    const uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                             UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                             UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if ((info.errors & ~ignored) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    // Names made up of ignored characters, such as a lone soft hyphen, map to nothing.
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace

// The bracket test comes first, so an IPv6 address is accepted for special and other URLs alike.
// Empty input is not refused here; the URL parser decides beforehand where an empty host is
// allowed.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) return std::nullopt;
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (is_opaque) {
        for (char c : input)
            if (is_forbidden_host(static_cast<unsigned char>(c))) return std::nullopt;
        return percent_encode(input, EncodeSet::c0);
    }
    // Escapes may hide bytes that are not valid UTF-8, so the text is repaired after decoding and
    // before ICU sees it.
    std::string domain = text::to_valid_utf8(percent_decode(input));
    auto ascii = domain_to_ascii(domain);
    if (!ascii) return std::nullopt;
    for (char c : *ascii)
        if (is_forbidden_domain(static_cast<unsigned char>(c))) return std::nullopt;
    // Tested on the mapped name, so digits and dots that ICU turned into ASCII are recognized as
    // an address as well.
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

}  // namespace orvane::net
