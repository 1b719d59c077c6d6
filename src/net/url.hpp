#pragma once
// A URL parser that follows the WHATWG URL Standard (the basic URL parser,
// without state overrides), with its serializer; the form-urlencoded
// serializer for query strings and percent-decoding come with it
// (percent_encoding.hpp). International domain names go through ICU's
// UTS #46 processing with the standard's options (url_host.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/percent_encoding.hpp"

namespace orvane::net {

struct Url {
    std::string scheme;  // lower case, without the ':'
    std::string username;
    std::string password;
    // The serialized host: a domain, a dotted IPv4 address, a bracketed
    // IPv6 address, an opaque host, or empty. None when the URL has no host.
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;  // none when absent or the default
    // A URL either has a list of path segments or one opaque path text.
    bool has_opaque_path = false;
    std::vector<std::string> path;  // with an opaque path: exactly one item
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool is_special() const;
    std::string href() const;      // the full serialization
    std::string origin_host() const;  // host plus ":port" when a port is set
    std::string pathname() const;
    std::string search() const;    // "" or "?" + query
    std::string hash() const;      // "" or "#" + fragment
};

// Parses `input` (UTF-8; invalid sequences count as U+FFFD) against an
// optional base URL. None when the standard's parser returns failure.
std::optional<Url> parse_url(std::string_view input, const Url* base = nullptr);

// True when `input` parses on its own (no base) and the result has a
// non-empty host.
bool is_absolute_url_with_host(std::string_view input);

}  // namespace orvane::net
