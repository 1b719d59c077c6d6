/*
 * Parses version text into a SemanticVersion and ranks two parsed versions. parse_version hands
 * the text to parse_parts, which cuts it from the right: build metadata first, then the
 * pre-release, then the three core numbers. compare expects versions that went through this
 * parsing, because its shortcut for numeric identifiers needs the refusal of leading zeros. The
 * update check calls both and offers a manifest's version when it compares greater than the
 * running one.
 */
#include "update/version.hpp"

#include <charconv>
#include <algorithm>

namespace orvane::update {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// Empty text counts as not a number, so the middle part of "1..3" is refused by number().
bool all_digits(std::string_view s) {
    for (char c : s) {
        if (!is_digit(c)) return false;
    }
    return !s.empty();
}

// A numeric part without leading zeros that fits 64 bits.
Result<std::uint64_t> number(std::string_view part, std::string_view what) {
    if (!all_digits(part)) return fail(std::string(what) + " is not a number");
    if (part.size() > 1 && part[0] == '0') return fail(std::string(what) + " has a leading zero");
    std::uint64_t n = 0;
    // With digits assured, overflow is the one failure left here: 18446744073709551615 is read,
    // one more is refused.
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    if (ec != std::errc() || end != part.data() + part.size()) return fail(std::string(what) + " is too large");
    return n;
}

// Splits on '.', keeping empty parts so that they can be refused.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dot = s.find('.', start);
        // A dot at the end yields a last empty part, and empty text yields one empty part, so the
        // result is never an empty list.
        parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

Result<SemanticVersion> parse_parts(std::string_view text) {
    if (text.empty()) return fail("empty");
    SemanticVersion v;
    std::string_view core = text;
    // The build part goes first because it may hold a '-': "1.0.0+a-b" has no pre-release.
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        const std::string_view build = core.substr(plus + 1);
        for (auto id : split_dots(build)) {
            if (id.empty()) return fail("empty build identifier");
            for (char c : id) {
                if (!is_identifier_char(c)) return fail("invalid character in build metadata");
            }
        }
        v.build = std::string(build);
        core = core.substr(0, plus);
    }
    // The first '-' splits; later ones belong to identifiers, so "1.0.0-x-y" has the single
    // identifier "x-y".
    if (const auto dash = core.find('-'); dash != std::string_view::npos) {
        for (auto id : split_dots(core.substr(dash + 1))) {
            if (id.empty()) return fail("empty pre-release identifier");
            for (char c : id) {
                if (!is_identifier_char(c)) return fail("invalid character in pre-release");
            }
            // compare_identifier ranks digit texts by length, which "01" against "2" would get
            // wrong. Build identifiers are never compared, so "+001" passes.
            if (all_digits(id) && id.size() > 1 && id[0] == '0') return fail("pre-release number has a leading zero");
            v.pre_release.emplace_back(id);
        }
        core = core.substr(0, dash);
    }
    const auto parts = split_dots(core);
    if (parts.size() != 3) return fail("expected major.minor.patch");
    auto major = number(parts[0], "major version");
    if (!major) return std::move(major).take_error();
    auto minor = number(parts[1], "minor version");
    if (!minor) return std::move(minor).take_error();
    auto patch = number(parts[2], "patch version");
    if (!patch) return std::move(patch).take_error();
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool a_num = all_digits(a);
    const bool b_num = all_digits(b);
    if (a_num && b_num) {
        // No leading zeros, so the longer one is the larger number.
        if (a.size() != b.size()) return a.size() <=> b.size();
        // "9" ranks below "10" by length above; equal lengths make text order the same as numeric
        // order.
        return a.compare(b) <=> 0;
    }
    // A numeric identifier ranks below one with a letter or '-': "99" is less than "beta".
    if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;  // ASCII order
}

}  // namespace

Result<SemanticVersion> parse_version(std::string_view text) {
    auto v = parse_parts(text);
    if (!v) return fail("invalid version '" + std::string(text) + "': " + v.error());
    return v;
}

std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above every pre-release of it.
    if (a.pre_release.empty() || b.pre_release.empty()) {
        return b.pre_release.size() == 0 && a.pre_release.size() == 0 ? std::strong_ordering::equal
               : a.pre_release.empty()                                ? std::strong_ordering::greater
                                                                      : std::strong_ordering::less;
    }
    const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
    }
    // With all shared identifiers equal, the longer list ranks higher: "1.0.0-alpha" is less than
    // "1.0.0-alpha.1".
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace orvane::update
