#pragma once
// The host parser of the WHATWG URL Standard: bracketed IPv6 addresses,
// opaque hosts of non-special URLs, and domains, which are percent-decoded,
// run through ICU's UTS #46 processing with the standard's options, checked
// for forbidden code points and read as IPv4 addresses when they end in a
// number. The serialized host comes back: a lower-case domain, a dotted
// IPv4 address, a bracketed IPv6 address in its shortest form, or the
// opaque host percent-encoded.

#include <optional>
#include <string>
#include <string_view>

namespace orvane::net {

// The serialized host, or none where the standard's host parser fails.
// `is_opaque`: the URL is not special, so a host that is not an IPv6
// address is an opaque host.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace orvane::net
