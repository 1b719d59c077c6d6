/*
 * Performs GET requests over libcurl and passes the response to the caller's handlers as it
 * arrives. Client::stream runs one curl transfer per hop with curl's own redirect following
 * switched off; the callbacks record what they learn in a Hop, which stream reads after the
 * transfer to pick an outcome or start the next hop. A callback that stops a transfer on purpose
 * makes curl report an error, so the Hop's findings are examined before curl's result code.
 * Client::fetch is stream with handlers that collect into memory. A Client has one easy handle for
 * all its requests, so calls on it must not overlap, and a handler must not start another request
 * on the same Client.
 */
#include "net/http.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

#include "common/text.hpp"
#include "net/url.hpp"

namespace orvane::net {
namespace {

constexpr int kMaxRedirects = 10;
constexpr long kBufferSize = 256 * 1024;

using Clock = std::chrono::steady_clock;

std::string for_url(std::string_view url) { return " for url (" + std::string(url) + ")"; }

std::string status_description(long status, std::string_view url) {
    std::string kind = status < 500 ? "HTTP status client error (" : "HTTP status server error (";
    std::string reason(reason_phrase(status));
    // A code without a known phrase leaves no stray space: 404 gives "(404 Not Found)", 599 gives
    // "(599)".
    return kind + std::to_string(status) + (reason.empty() ? "" : " " + reason) + ")" + for_url(url);
}

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Parses a decimal Content-Length value; none when it is not one.
std::optional<std::uint64_t> parse_length(std::string_view v) {
    v = text::trim(v);
    // Nineteen digits are at most 9999999999999999999, which fits in 64 bits, so the loop below
    // cannot overflow. Longer values count as no length at all.
    if (v.empty() || v.size() > 19) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

// What one hop of a request learns from curl's callbacks.
struct Hop {
    // Borrowed from the caller of stream, like the Hop itself, which lives on stream's stack for
    // one transfer.
    const StreamHandlers* handlers = nullptr;
    std::string url;
    std::chrono::milliseconds stall_limit{};
    // Set when the hop starts and again on each header line and body piece; on_progress measures
    // the stall from here.
    Clock::time_point last_activity;

    long status = 0;
    std::optional<std::string> location;
    std::optional<std::uint64_t> content_length;
    bool chunked = false;

    bool redirect = false;        // this hop answered with a redirect to follow
    bool head_delivered = false;  // the final head went to on_head
    bool status_error = false;
    bool stalled = false;
    // The text of a handler's refusal. Its presence, even when empty, is what marks the hop as
    // refused.
    std::optional<std::string> handler_error;
};

// Called by curl once per header line. The fields are gathered line by line and judged only at the
// blank line, so the order of the headers does not matter. Returning anything but n makes curl
// abort the transfer, which is how redirects, error statuses and refusals by on_head end it early.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& hop = *static_cast<Hop*>(user);
    const std::size_t n = size * count;
    hop.last_activity = Clock::now();
    // Lines after the final head must neither change its fields nor call on_head a second time.
    if (hop.head_delivered) return n;  // trailers
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

    if (line.starts_with("HTTP/")) {
        // One transfer can bring several heads, such as a 103 followed by a 200. Each status line
        // starts afresh so that no header of an interim response leaks into the final one.
        hop.status = 0;
        hop.location.reset();
        hop.content_length.reset();
        hop.chunked = false;
        std::size_t sp = line.find(' ');
        // In "HTTP/1.1 404 Not Found" the first space is at index 8, so the code is the three
        // characters from index 9. A line without a code leaves status at 0.
        if (sp != std::string_view::npos) {
            auto code = line.substr(sp + 1, 3);
            if (code.size() == 3) hop.status = std::strtol(std::string(code).c_str(), nullptr, 10);
        }
        return n;
    }
    if (!line.empty()) {
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return n;
        auto name = line.substr(0, colon);
        auto value = text::trim(line.substr(colon + 1));
        if (text::iequals_ascii(name, "location")) hop.location = std::string(value);
        else if (text::iequals_ascii(name, "content-length")) hop.content_length = parse_length(value);
        else if (text::iequals_ascii(name, "transfer-encoding")) hop.chunked = true;
        return n;
    }

    // The blank line that ends a head.
    if (hop.status >= 100 && hop.status < 200) return n;  // an interim response
    // A redirect status without a Location header is not followed; it goes on to the handlers as a
    // final response.
    if (is_redirect_status(hop.status) && hop.location) {
        hop.redirect = true;
        return 0;  // the body of a redirect is not needed: stop here
    }
    if (hop.status >= 400 && hop.status <= 599) {
        hop.status_error = true;
        return 0;
    }
    ResponseHead head;
    head.status = hop.status;
    head.url = hop.url;
    // Decided only here, so a Content-Length is dropped whether it came before or after
    // Transfer-Encoding.
    if (!hop.chunked) head.content_length = hop.content_length;
    // Set before the handler runs. From here on a broken transfer counts as a body failure, no
    // longer as a failed send.
    hop.head_delivered = true;
    if (hop.handlers->on_head) {
        Status st = hop.handlers->on_head(head);
        if (!st) {
            hop.handler_error = st.error();
            return 0;
        }
    }
    return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& hop = *static_cast<Hop*>(user);
    const std::size_t n = size * count;
    hop.last_activity = Clock::now();
    // Bytes that come without a delivered head are swallowed, and returning n lets the transfer go
    // on.
    if (!hop.head_delivered || n == 0) return n;
    // Each piece goes to the caller as curl hands it over, straight from
    // curl's own buffer.
    if (hop.handlers->on_chunk) {
        Status st = hop.handlers->on_chunk(std::string_view(data, n));
        if (!st) {
            hop.handler_error = st.error();
            // n is not zero here, so 0 differs from it and curl aborts.
            return 0;
        }
    }
    return n;
}

// curl calls this regularly even while no data flows, which lets it notice silence that the other
// callbacks cannot. A nonzero result aborts the transfer. The limit is on the gap between
// arrivals, not on the total time: with 60 seconds, a body that brings a piece every 50 seconds
// may take as long as it likes. Time spent connecting counts too, since the clock starts with the
// hop.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& hop = *static_cast<Hop*>(user);
    if (Clock::now() - hop.last_activity > hop.stall_limit) {
        hop.stalled = true;
        return 1;
    }
    return 0;
}

void init_curl_once() {
    static std::once_flag once;
    // curl_global_init must come before any easy handle is made, and call_once keeps several
    // Clients built on different threads from running it together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string_view reason_phrase(long status) {
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
    }
}

struct Client::Impl {
    ClientOptions options;
    CURL* easy = nullptr;

    std::optional<std::string> env(const char* name) const {
        std::optional<std::string> v;
        // A given lookup replaces the process environment entirely; a name it does not find is not
        // looked up with getenv.
        if (options.env) {
            v = options.env(name);
        } else if (const char* raw = std::getenv(name)) {
            v = std::string(raw);
        }
        // A variable set to the empty text counts as unset, so proxy_for moves on to the next
        // name.
        if (v && v->empty()) v.reset();
        return v;
    }

    // The proxy for one address by its scheme; lower-case names first.
    std::string proxy_for(std::string_view scheme) const {
        const char* names_http[] = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
        const char* names_https[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
        for (const char* name : scheme == "https" ? names_https : names_http)
            if (auto v = env(name)) return *v;
        return "";
    }
};

Client::Client(ClientOptions options) : impl_(std::make_unique<Impl>()) {
    init_curl_once();
    impl_->options = std::move(options);
    // May be null on failure. The constructor does not report that; stream tests the handle and
    // returns send_failed.
    impl_->easy = curl_easy_init();
}

Client::~Client() {
    if (impl_->easy) curl_easy_cleanup(impl_->easy);
}

Outcome Client::stream(std::string_view address, const std::vector<Header>& headers,
                       const StreamHandlers& handlers) {
    auto parsed = parse_url(address);
    // Without a parsed address there is no normalized form to quote, so this message names no
    // address.
    if (!parsed || !parsed->host || parsed->host->empty())
        return {Outcome::Kind::send_failed, "error sending request"};
    Url current = std::move(*parsed);
    if (current.scheme != "http" && current.scheme != "https")
        return {Outcome::Kind::send_failed, "error sending request" + for_url(current.href())};
    if (!impl_->easy) return {Outcome::Kind::send_failed, "error sending request" + for_url(current.href())};

    curl_slist* header_list = nullptr;
    // The list is used by every hop, so it is built once and freed only after the loop.
    for (const auto& h : headers) header_list = curl_slist_append(header_list, (h.name + ": " + h.value).c_str());
    const std::string no_proxy = impl_->env("no_proxy").value_or(impl_->env("NO_PROXY").value_or(""));

    Outcome outcome;
    for (int redirects = 0;;) {
        // The address in normalized form, used for the request, for ResponseHead::url and in error
        // messages.
        const std::string href = current.href();
        const std::string proxy = impl_->proxy_for(current.scheme);
        // A new Hop for each transfer, so that no status, Location or flag of the previous hop
        // survives.
        Hop hop;
        hop.handlers = &handlers;
        hop.url = href;
        hop.stall_limit = impl_->options.stall_limit;
        hop.last_activity = Clock::now();

        CURL* e = impl_->easy;
        // Clears all options, including the pointers to the previous Hop, but keeps live
        // connections, which a later hop to the same host can reuse.
        curl_easy_reset(e);
        curl_easy_setopt(e, CURLOPT_URL, href.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        // The loop follows redirects itself, so that it can choose the proxy again, count the hops
        // and check each target's scheme.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kBufferSize);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(impl_->options.connect_timeout.count()));
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, header_list);
        // An empty text is passed on purpose: it tells curl to use no proxy, whereas leaving the
        // option unset would let curl read the environment itself and bypass options.env. The same
        // holds for the no-proxy list.
        curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(e, CURLOPT_NOPROXY, no_proxy.c_str());
        // Without this, a proxy's own reply to CONNECT would reach on_header and be taken for the
        // final head.
        curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &hop);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &on_progress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &hop);

        const CURLcode rc = curl_easy_perform(e);

        // The handler's, status and redirect cases come first because on_header or on_body ended
        // those transfers by force, and rc then holds only a write error.
        if (hop.handler_error) {
            outcome = {Outcome::Kind::handler_failed, *hop.handler_error};
        } else if (hop.status_error) {
            outcome = {Outcome::Kind::status_failed, status_description(hop.status, href)};
        } else if (hop.redirect) {
            // The current address serves as the base, so a relative Location such as "/b" can be
            // resolved.
            auto next = parse_url(*hop.location, &current);
            if (!next || (next->scheme != "http" && next->scheme != "https")) {
                outcome = {Outcome::Kind::send_failed,
                           "error following redirect" + for_url(next ? next->href() : href)};
            } else if (++redirects > kMaxRedirects) {
                outcome = {Outcome::Kind::send_failed, "error following redirect" + for_url(next->href())};
            } else {
                current = std::move(*next);
                continue;
            }
        } else if (rc != CURLE_OK || !hop.head_delivered) {
            if (hop.head_delivered) outcome = {Outcome::Kind::body_failed, "request or response body error"};
            else outcome = {Outcome::Kind::send_failed, "error sending request" + for_url(href)};
        } else {
            outcome = {};
        }
        break;
    }
    // The handle outlives this call, so it must let go of the list before the list is freed.
    curl_easy_setopt(impl_->easy, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(header_list);
    return outcome;
}

FetchedBody Client::fetch(std::string_view url, const std::vector<Header>& headers) {
    FetchedBody result;
    StreamHandlers handlers;
    handlers.on_head = [&](const ResponseHead& head) -> Status {
        result.head = head;
        return {};
    };
    handlers.on_chunk = [&](std::string_view chunk) -> Status {
        result.body.append(chunk);
        return {};
    };
    // On a failed status the handlers never ran, so head and body keep their defaults. When the
    // body breaks off, result.body holds the part that arrived, so callers must look at the
    // outcome first.
    result.outcome = stream(url, headers, handlers);
    return result;
}

}  // namespace orvane::net
