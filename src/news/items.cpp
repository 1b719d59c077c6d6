#include "news/items.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "common/text.hpp"
#include "net/url.hpp"

namespace orvane::news {
namespace {

// ---------------------------------------------------------------------------
// Regular expressions (PCRE2). Patterns are compiled once for the whole run;
// matching is reentrant: each call gets its own match data.

class Pattern {
public:
    explicit Pattern(const char* source) {
        int code = 0;
        PCRE2_SIZE offset = 0;
        // UTF with Unicode properties, so that \b, \s and caseless matching
        // follow Unicode; invalid UTF-8 in a subject is tolerated (it simply
        // matches no character class that needs a valid character).
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED,
                              PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &code, &offset, nullptr);
        if (code_ == nullptr) std::abort();  // the patterns are constants of this file
    }
    ~Pattern() { pcre2_code_free(code_); }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    struct Match {
        std::size_t begin = 0;  // byte offset of the whole match
        std::string_view whole;
        std::vector<std::optional<std::string_view>> groups;  // [0] is the whole match

        std::string_view group(std::size_t i) const {
            return i < groups.size() && groups[i] ? *groups[i] : std::string_view{};
        }
    };

    // Calls f(match) for each successive non-overlapping match, left to
    // right; each search starts where the previous match ended. A search
    // that exceeds the engine's resource limits ends the walk.
    template <class F>
    void for_each(std::string_view subject, F&& f) const {
        MatchData data(code_);
        std::size_t start = 0;
        while (start <= subject.size()) {
            auto m = match_at(data, subject, start);
            if (!m) break;
            const std::size_t end = m->begin + m->whole.size();
            f(*m);
            start = end > m->begin ? end : end + 1;  // no pattern here matches empty, but never loop
        }
    }

    std::optional<Match> first(std::string_view subject) const {
        MatchData data(code_);
        return match_at(data, subject, 0);
    }

private:
    struct MatchData {
        explicit MatchData(const pcre2_code* code) : ptr(pcre2_match_data_create_from_pattern(code, nullptr)) {
            if (ptr == nullptr) std::abort();
        }
        ~MatchData() { pcre2_match_data_free(ptr); }
        MatchData(const MatchData&) = delete;
        MatchData& operator=(const MatchData&) = delete;
        pcre2_match_data* ptr;
    };

    std::optional<Match> match_at(MatchData& data, std::string_view subject, std::size_t start) const {
        const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0,
                                   data.ptr, nullptr);
        if (rc <= 0) return std::nullopt;  // no match, or an engine limit was reached
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.ptr);
        const std::uint32_t pairs = pcre2_get_ovector_count(data.ptr);
        Match m;
        m.groups.resize(pairs);
        for (std::uint32_t i = 0; i < pairs && i < static_cast<std::uint32_t>(rc); ++i) {
            if (ov[2 * i] == PCRE2_UNSET) continue;
            m.groups[i] = subject.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]);
        }
        m.begin = ov[0];
        m.whole = subject.substr(ov[0], ov[1] - ov[0]);
        return m;
    }

    pcre2_code* code_ = nullptr;
};

struct MediaPatterns {
    Pattern markdown_image{R"re(!\[([^\]]*)\]\(([^)]+)\))re"};
    Pattern markdown_link{R"re((!?)\[[^\]]*\]\(([^)]+)\))re"};
    Pattern html_img{R"re((?is)<img\b[^>]*\bsrc\s*=\s*["']([^"']+)["'][^>]*>)re"};
    Pattern html_img_alt{R"re((?is)\balt\s*=\s*["']([^"']+)["'])re"};
    Pattern html_video{R"re((?is)<video\b[^>]*\bsrc\s*=\s*["']([^"']+)["'][^>]*>)re"};
    Pattern html_source{R"re((?is)<source\b[^>]*\bsrc\s*=\s*["']([^"']+)["'][^>]*>)re"};
};

const MediaPatterns& media_patterns() {
    static const MediaPatterns patterns;
    return patterns;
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
    const MediaPatterns& p = media_patterns();
    std::vector<MediaCandidate> candidates;

    p.markdown_image.for_each(body, [&](const Pattern::Match& m) {
        std::string address = clean_media_url(m.group(2));
        if (!is_http_url(address)) return;
        candidates.push_back({"image", std::move(address), non_empty_trimmed(m.group(1)), m.begin});
    });

    p.markdown_link.for_each(body, [&](const Pattern::Match& m) {
        if (m.group(1) == "!") return;  // image syntax, taken above
        std::string address = clean_media_url(m.group(2));
        if (!is_http_url(address)) return;
        auto type = media_type_of_link(address);
        if (!type) return;
        candidates.push_back({std::move(*type), std::move(address), std::nullopt, m.begin});
    });

    p.html_img.for_each(body, [&](const Pattern::Match& m) {
        std::string address(text::trim(m.group(1)));
        if (!is_http_url(address)) return;
        std::optional<std::string> alt;
        if (auto a = p.html_img_alt.first(m.whole)) alt = non_empty_trimmed(a->group(1));
        candidates.push_back({"image", std::move(address), std::move(alt), m.begin});
    });

    for (const Pattern* video : {&p.html_video, &p.html_source}) {
        video->for_each(body, [&](const Pattern::Match& m) {
            std::string address(text::trim(m.group(1)));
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
