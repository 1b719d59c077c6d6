#include "news/items.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "common/text.hpp"
#include "net/url.hpp"

namespace orvane::news {
namespace {

// ---------------------------------------------------------------------------
// The six media patterns, matched by hand in linear time. Pull-request
// bodies are untrusted, and a backtracking engine needs quadratic time or
// worse on bodies such as many "<img " openings before one ">". Each matcher
// gives exactly the leftmost-first matches of its pattern:
//
//   markdown image   !\[([^\]]*)\]\(([^)]+)\)
//   markdown link    (!?)\[[^\]]*\]\(([^)]+)\)
//   html img         (?is)<img\b[^>]*\bsrc\s*=\s*["']([^"']+)["'][^>]*>
//   html img alt     (?is)\balt\s*=\s*["']([^"']+)["']
//   html video       (?is)<video\b[^>]*\bsrc\s*=\s*["']([^"']+)["'][^>]*>
//   html source      (?is)<source\b[^>]*\bsrc\s*=\s*["']([^"']+)["'][^>]*>
//
// with \b, \s and case-insensitive matching following Unicode (word
// characters are Alphabetic, marks, decimal digits, connector punctuation
// and join controls; white space is White_Space; letters match their simple
// case folding). The walk over a body yields successive matches that do
// not overlap: each search starts where the previous match ended.

constexpr std::size_t npos = std::string_view::npos;

struct Match {
    std::size_t begin = 0;  // byte offset of the whole match
    std::size_t end = 0;
    std::string_view group1;
    std::string_view group2;
};

// The character starting at byte i (an invalid byte counts as one
// character, U+FFFD), and where the next one starts.
char32_t char_at(std::string_view s, std::size_t i, std::size_t& next) {
    next = i;
    char32_t c;
    if (text::decode_utf8(s, next, c)) return c;
    next = i + 1;
    return 0xFFFD;
}

bool is_word_char(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    const auto u = static_cast<UChar32>(c);
    return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) ||
           (U_GET_GC_MASK(u) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0 ||
           u_hasBinaryProperty(u, UCHAR_JOIN_CONTROL);
}

// Whether the character before byte i is a word character (false at the
// start). Steps back over UTF-8 continuation bytes.
bool word_before(std::string_view s, std::size_t i) {
    if (i == 0) return false;
    std::size_t start = i - 1;
    for (int k = 0; k < 3 && start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80; ++k) --start;
    std::size_t next;
    const char32_t c = char_at(s, start, next);
    if (next != i) return false;  // not one character ending at i: an invalid byte
    return is_word_char(c);
}

bool word_at(std::string_view s, std::size_t i) {
    if (i >= s.size()) return false;
    std::size_t next;
    return is_word_char(char_at(s, i, next));
}

bool word_boundary(std::string_view s, std::size_t i) { return word_before(s, i) != word_at(s, i); }

// The ASCII lower-case word `lower` matched case-insensitively at byte i:
// the end of the match, or npos.
std::size_t match_caseless(std::string_view s, std::size_t i, std::string_view lower) {
    for (char want : lower) {
        if (i >= s.size()) return npos;
        std::size_t next;
        const char32_t c = char_at(s, i, next);
        const auto lower = static_cast<char32_t>(want);
        const bool same = c < 0x80 ? c == lower || c == lower - 0x20
                                   : u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT) == want;
        if (!same) return npos;
        i = next;
    }
    return i;
}

// The end of the run of white space characters starting at byte i.
std::size_t skip_space(std::string_view s, std::size_t i) {
    while (i < s.size()) {
        std::size_t next;
        if (!text::is_white_space(char_at(s, i, next))) break;
        i = next;
    }
    return i;
}

bool is_quote(char c) { return c == '"' || c == '\''; }

// `name\s*=\s*["']([^"']+)["']` at byte p, \b before name included: the
// value's bounds [open + 1, close), or false.
bool attribute_at(std::string_view s, std::size_t p, std::string_view name, std::size_t& value_begin,
                  std::size_t& close) {
    std::size_t i = match_caseless(s, p, name);
    if (i == npos || !word_boundary(s, p)) return false;
    i = skip_space(s, i);
    if (i >= s.size() || s[i] != '=') return false;
    i = skip_space(s, i + 1);
    if (i >= s.size() || !is_quote(s[i])) return false;
    value_begin = i + 1;
    close = value_begin;
    while (close < s.size() && !is_quote(s[close])) ++close;
    return close < s.size() && close > value_begin;
}

// Successive matches of `<tag\b[^>]*\bsrc\s*=\s*["']([^"']+)["'][^>]*>`
// (case-insensitive); group 1 is the src value.
template <class F>
void for_each_tag(std::string_view s, std::string_view tag, F&& f) {
    const std::size_t last_gt = s.rfind('>');
    if (last_gt == npos) return;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t open = s.find('<', pos);
        if (open == npos) return;
        const std::size_t after = match_caseless(s, open + 1, tag);
        if (after == npos || !word_boundary(s, after)) {
            pos = open + 1;
            continue;
        }
        // [^>]* stops before the first ">": the src attribute begins before
        // it, and the greedy repetition takes the last one that fits.
        const std::size_t gt = s.find('>', after);
        if (gt == npos) return;  // no later opening can end either
        bool found = false;
        for (std::size_t p = gt; p-- > after;) {
            std::size_t value_begin, close;
            if (!attribute_at(s, p, "src", value_begin, close)) continue;
            if (close >= last_gt) continue;  // [^>]*> finds no ">" after the value
            const std::size_t end = s.find('>', close + 1) + 1;
            f(Match{open, end, s.substr(value_begin, close - value_begin), {}});
            pos = end;
            found = true;
            break;
        }
        // A failed opening fails every later one before the same ">": their
        // candidates are a subset of its own.
        if (!found) pos = gt + 1;
    }
}

// The first match of `\balt\s*=\s*["']([^"']+)["']` (case-insensitive).
std::optional<std::string_view> first_alt(std::string_view s) {
    for (std::size_t p = 0; p < s.size(); ++p) {
        std::size_t value_begin, close;
        if (attribute_at(s, p, "alt", value_begin, close)) return s.substr(value_begin, close - value_begin);
    }
    return std::nullopt;
}

// Successive matches of `(!?)\[[^\]]*\]\(([^)]+)\)`; with `image_only`, of
// `!\[([^\]]*)\]\(([^)]+)\)`. group1: the "!" or the alt text; group2: the
// address.
template <class F>
void for_each_markdown(std::string_view s, bool image_only, F&& f) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = s.find_first_of(image_only ? "!" : "![", pos);
        if (start == npos) return;
        const bool bang = s[start] == '!';
        const std::size_t bracket = bang ? start + 1 : start;
        if (bracket >= s.size() || s[bracket] != '[') {
            pos = start + 1;
            continue;
        }
        // Everything from here on is fixed by the first "]" and the first
        // ")" after it, so a failure fails every start before that "]".
        const std::size_t close = s.find(']', bracket + 1);
        if (close == npos) return;
        if (close + 1 >= s.size() || s[close + 1] != '(') {
            pos = close + 1;
            continue;
        }
        const std::size_t paren = s.find(')', close + 2);
        if (paren == npos) return;
        if (paren == close + 2) {
            pos = close + 1;
            continue;
        }
        const std::string_view address = s.substr(close + 2, paren - close - 2);
        if (image_only) f(Match{start, paren + 1, s.substr(bracket + 1, close - bracket - 1), address});
        else f(Match{start, paren + 1, bang ? s.substr(start, 1) : s.substr(start, 0), address});
        pos = paren + 1;
    }
}

struct MediaCandidate {
    std::string type;
    std::string url;
    std::optional<std::string> alt;
    std::size_t offset = 0;
};

std::optional<std::string> non_empty_trimmed(std::string_view s) {
    const std::string_view t = text::trim(s);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// The media kind a link's path names by its ending, or none.
std::optional<std::string> media_type_of_link(std::string_view address) {
    std::string_view path = address.substr(0, address.find('#'));
    path = path.substr(0, path.find('?'));
    const std::string key = text::ascii_lower(path);
    if (key.size() < 4) return std::nullopt;
    auto ends_with = [&](std::string_view suffix) { return std::string_view(key).ends_with(suffix); };
    if (ends_with(".png") || ends_with(".jpg") || ends_with(".jpeg") || ends_with(".gif") || ends_with(".webp")) {
        return "image";
    }
    if (ends_with(".mp4") || ends_with(".webm")) return "video";
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Characters (scalar values) of UTF-8 text; an invalid byte counts as one.

std::size_t next_char(std::string_view s, std::size_t i) {
    std::size_t j = i;
    char32_t c;
    if (text::decode_utf8(s, j, c)) return j;
    return i + 1;
}

// The byte length of the first `count` characters of s (all of s when
// shorter), and whether s was longer than that.
std::pair<std::size_t, bool> prefix_chars(std::string_view s, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < s.size(); ++n) i = next_char(s, i);
    return {i, i < s.size()};
}

// ---------------------------------------------------------------------------
// RFC 3339 date-times.

bool digits(std::string_view s, std::size_t at, std::size_t count, int& out) {
    if (at + count > s.size()) return false;
    int v = 0;
    for (std::size_t k = at; k < at + count; ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        v = v * 10 + (s[k] - '0');
    }
    out = v;
    return true;
}

// The UTC day of "YYYY-MM-DD(T|t| )HH:MM:SS[.fraction](Z|z|+HH:MM|-HH:MM)".
std::optional<std::chrono::sys_days> rfc3339_utc_day(std::string_view s) {
    int year, month, day, hour, minute, second;
    if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
        !digits(s, 8, 2, day)) {
        return std::nullopt;
    }
    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
    if (!digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
        !digits(s, 17, 2, second)) {
        return std::nullopt;
    }
    // Second 60 is a leap second; it does not move the day.
    if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
    std::size_t i = 19;
    if (i < s.size() && s[i] == '.') {
        const std::size_t first = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == first) return std::nullopt;
    }
    if (i >= s.size()) return std::nullopt;
    int offset_minutes = 0;
    if (s[i] == 'Z' || s[i] == 'z') {
        ++i;
    } else if (s[i] == '+' || s[i] == '-') {
        int oh, om;
        if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2, om)) {
            return std::nullopt;
        }
        if (oh > 23 || om > 59) return std::nullopt;
        offset_minutes = (oh * 60 + om) * (s[i] == '-' ? -1 : 1);
        i += 6;
    } else {
        return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;

    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) return std::nullopt;
    const int local_minutes = hour * 60 + minute - offset_minutes;  // -1439 .. 2878
    int day_shift = 0;
    if (local_minutes < 0) day_shift = -1;
    else if (local_minutes >= 24 * 60) day_shift = 1;
    return std::chrono::sys_days(date) + std::chrono::days(day_shift);
}

// "%Y-%m-%d"; a year outside 0..9999 carries its sign.
std::string format_day(std::chrono::sys_days day) {
    const std::chrono::year_month_day ymd(day);
    const int year = static_cast<int>(ymd.year());
    char buf[32];
    const char* sign = year < 0 ? "-" : year > 9999 ? "+" : "";
    std::snprintf(buf, sizeof buf, "%s%04d-%02u-%02u", sign, std::abs(year), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
}

}  // namespace

std::vector<NewsMediaItem> extract_news_media(std::string_view body) {
    std::vector<MediaCandidate> candidates;

    for_each_markdown(body, true, [&](const Match& m) {
        std::string address = clean_media_url(m.group2);
        if (!is_http_url(address)) return;
        candidates.push_back({"image", std::move(address), non_empty_trimmed(m.group1), m.begin});
    });

    for_each_markdown(body, false, [&](const Match& m) {
        if (m.group1 == "!") return;  // image syntax, taken above
        std::string address = clean_media_url(m.group2);
        if (!is_http_url(address)) return;
        auto type = media_type_of_link(address);
        if (!type) return;
        candidates.push_back({std::move(*type), std::move(address), std::nullopt, m.begin});
    });

    for_each_tag(body, "img", [&](const Match& m) {
        std::string address(text::trim(m.group1));
        if (!is_http_url(address)) return;
        std::optional<std::string> alt;
        if (auto a = first_alt(body.substr(m.begin, m.end - m.begin))) alt = non_empty_trimmed(*a);
        candidates.push_back({"image", std::move(address), std::move(alt), m.begin});
    });

    for (std::string_view tag : {"video", "source"}) {
        for_each_tag(body, tag, [&](const Match& m) {
            std::string address(text::trim(m.group1));
            if (!is_http_url(address)) return;
            candidates.push_back({"video", std::move(address), std::nullopt, m.begin});
        });
    }

    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const MediaCandidate& a, const MediaCandidate& b) { return a.offset < b.offset; });

    std::vector<NewsMediaItem> media;
    std::set<std::string> seen;
    for (auto& c : candidates) {
        if (media.size() >= kMaxMediaItems) break;
        if (!seen.insert(text::ascii_lower(c.url)).second) continue;
        media.push_back({std::move(c.type), std::move(c.url), std::move(c.alt)});
    }
    return media;
}

std::string build_news_excerpt(const std::optional<std::string>& body, std::uint64_t number) {
    const std::string_view trimmed = body ? text::trim(*body) : std::string_view{};
    if (trimmed.empty()) return "Merged pull request #" + std::to_string(number);
    std::string line(trimmed);
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    const auto [length, longer] = prefix_chars(line, kExcerptLength);
    if (!longer) return line;
    line.resize(length);
    return line + "...";
}

std::string format_news_date(std::string_view merged_at) {
    if (auto day = rfc3339_utc_day(merged_at)) return format_day(*day);
    return std::string(merged_at.substr(0, prefix_chars(merged_at, 10).first));
}

std::string clean_media_url(std::string_view text) {
    std::string_view s = text::trim(text);
    // The first word: up to the first white space character.
    for (std::size_t i = 0; i < s.size();) {
        std::size_t j = i;
        char32_t c;
        if (text::decode_utf8(s, j, c)) {
            if (text::is_white_space(c)) {
                s = s.substr(0, i);
                break;
            }
            i = j;
        } else {
            ++i;
        }
    }
    for (char strip : {'<', '>', '"', '\''}) {
        while (!s.empty() && s.front() == strip) s.remove_prefix(1);
        while (!s.empty() && s.back() == strip) s.remove_suffix(1);
    }
    return std::string(s);
}

bool is_http_url(std::string_view text) {
    const std::string_view s = text::trim(text);
    if (s.empty()) return false;
    const auto url = net::parse_url(s);
    return url && (url->scheme == "http" || url->scheme == "https");
}

}  // namespace orvane::news
