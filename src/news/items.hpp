#pragma once
// The parts of a news item computed from a pull request's texts: the media
// list taken from the body, the one-line excerpt and the merge day.
//
// All five functions are pure: no state, no I/O, and they never fail; what
// cannot be used is skipped or replaced by a fallback. A "character" here is
// a Unicode scalar value and "white space" the Unicode White_Space set.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.hpp"

namespace orvane::news {

// At most this many media items per news item, and at most this many
// characters of body text in an excerpt (before the "...").
inline constexpr std::size_t kMaxMediaItems = 8;
inline constexpr std::size_t kExcerptLength = 140;

// The pictures and videos the body references, in body order, at most 8 and
// each address once (addresses compared with ASCII letter case folded):
// markdown images, markdown links whose path ends in a picture or video file
// name, and the `src` of HTML img, video and source tags. Only absolute
// http and https addresses are kept, as written.
std::vector<NewsMediaItem> extract_news_media(std::string_view body);

// "Merged pull request #N" for a missing or blank body; otherwise the
// trimmed body on one line (each CR and LF becomes a space), cut after 140
// characters with "..." appended.
std::string build_news_excerpt(const std::optional<std::string>& body, std::uint64_t number);

// The UTC day ("%Y-%m-%d") of an RFC 3339 date-time; the first 10
// characters of a text that is not one.
std::string format_news_date(std::string_view merged_at);

// A markdown link target tidied: trimmed, cut at the first white space (a
// quoted title goes), then stripped of "<", ">", '"' and "'" at both ends,
// one character kind after the other.
std::string clean_media_url(std::string_view text);

// True for a text that, trimmed, parses as an absolute URL (WHATWG URL
// Standard) with the scheme http or https.
bool is_http_url(std::string_view text);

}  // namespace orvane::news
