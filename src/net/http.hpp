#pragma once
// The HTTP client of the launcher, on libcurl. One Client per command (a
// command that makes two requests uses one Client for both). Every request
// is a GET without body; the client:
//   - follows redirects (301, 302, 303, 307, 308), at most 10;
//   - verifies TLS certificates for https addresses;
//   - requests no compressed encoding;
//   - sends only the headers it is given, beside Host (and curl's generic
//     "Accept: */*" when no Accept header is given);
//   - takes proxies from HTTP_PROXY, HTTPS_PROXY, ALL_PROXY and NO_PROXY or
//     their lower-case forms, chosen again for every hop of a redirect chain;
//   - gives up when connecting takes longer than the connect time-out or
//     when no byte arrives for the stall limit, so a dead peer cannot hang a
//     command forever.
// Failures are described in one line that names their kind, such as
// "error sending request for url (https://...)" or
// "HTTP status client error (404 Not Found) for url (https://...)".

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace orvane::net {

// The standard reason phrase of an HTTP status code ("" when unknown).
std::string_view reason_phrase(long status);

struct Header {
    std::string name;
    std::string value;
};

// Reads an environment variable; none when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

struct ClientOptions {
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
    std::chrono::milliseconds stall_limit{std::chrono::seconds(60)};
    // Where proxy variables come from; empty means the process environment.
    EnvLookup env;
};

// The head of the final response of a redirect chain.
struct ResponseHead {
    long status = 0;
    std::string url;  // the address that answered
    std::optional<std::uint64_t> content_length;  // none without one (or when chunked)
};

struct Outcome {
    enum class Kind {
        ok,
        send_failed,     // no final response head: address, connection, TLS, redirects, time-out
        status_failed,   // the final status is 400 to 599
        body_failed,     // the body broke off after the head
        handler_failed,  // one of the caller's handlers refused; `message` is its text
    };
    Kind kind = Kind::ok;
    std::string message;  // the client's description, or the handler's text

    bool ok() const { return kind == Kind::ok; }
};

struct StreamHandlers {
    // Called once with the final head, after the status check passed.
    std::function<Status(const ResponseHead&)> on_head;
    // Called for every piece of the body in arrival order, as soon as it
    // has arrived. A piece is what the transport hands over at once (at most
    // 16 KiB with libcurl); it points into the client's receive buffer and is
    // valid only during the call.
    std::function<Status(std::string_view)> on_chunk;
};

struct FetchedBody {
    Outcome outcome;
    ResponseHead head;
    std::string body;
};

// The description used when a body could not be decoded as expected.
inline constexpr std::string_view kDecodeFailure = "error decoding response body";

class Client {
public:
    explicit Client(ClientOptions options = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // GET `url` with `headers`, streaming the body through the handlers.
    Outcome stream(std::string_view url, const std::vector<Header>& headers, const StreamHandlers& handlers);

    // GET `url` with `headers` and the whole body in memory.
    FetchedBody fetch(std::string_view url, const std::vector<Header>& headers);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::net
