#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (ephemeral port) for tests that need
// a real peer: it answers each request with whatever the test's handler
// returns, and can misbehave on purpose (no Content-Length, chunked bodies,
// a connection cut mid-body, more bytes declared than sent, a stall).
//
//   orvane::test::LoopbackServer server([](const auto& req) {
//       return orvane::test::HttpReply::text(200, "hello");
//   });
//   fetch(server.url("/x"));
//
// One thread accepts, one thread serves each connection (keep-alive is
// honoured); the destructor wakes and joins them all, also a stalled reply.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace orvane::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string target;  // as sent: a path, or an absolute URL through a proxy
    HeaderList headers;  // in the order received
    // The value of the first header of that name (ASCII case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
    std::size_t header_count(std::string_view name) const;
};

struct HttpReply {
    enum class Framing {
        content_length,  // Content-Length (the body's size, or `declared_length`)
        none,            // no length: the body ends when the connection closes
        chunked,         // Transfer-Encoding: chunked
    };

    int status = 200;
    HeaderList headers;  // extra headers, sent as given
    std::string body;
    // Instead of `body`: this many bytes of a repeating pattern, written from
    // a fixed buffer (for large transfers without a large string).
    std::optional<std::uint64_t> generated_size;
    Framing framing = Framing::content_length;
    std::optional<std::uint64_t> declared_length;  // overrides Content-Length
    std::size_t write_size = 64 * 1024;            // bytes per write (and per chunk)
    std::optional<std::uint64_t> cut_after;        // close after this many body bytes
    bool stall = false;                            // after the head (and cut_after bytes), send nothing more
    bool stall_before_head = false;                // send nothing at all, keep the connection open
    // Called on the server's thread before each write of the body with the
    // write's index (0, 1, ...), so that a test can pace a body piece by piece.
    std::function<void(std::size_t index)> before_write;

    static HttpReply text(int status, std::string body);
    static HttpReply redirect(std::string location, int status = 302);
    // The byte at `offset` of a generated body.
    static char pattern_byte(std::uint64_t offset);
};

// The three framings of a body of `size` bytes, each with the total it
// announces (only Content-Length announces one), for tests that go through
// them all.
struct BodyFraming {
    const char* name;
    HttpReply::Framing framing;
    std::optional<std::uint64_t> total;
};
std::vector<BodyFraming> every_framing(std::uint64_t size);

class LoopbackServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    explicit LoopbackServer(Handler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path) const;
    // Every request received so far, in arrival order.
    std::vector<HttpRequest> requests() const;

private:
    void accept_loop();
    void serve(int fd);
    bool send_all(int fd, std::string_view data);
    bool send_reply(int fd, const HttpReply& reply, bool head_only);
    void wait_for_stop();

    Handler handler_;
    int listen_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::condition_variable stopped_cv_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    std::vector<HttpRequest> requests_;
};

}  // namespace orvane::test
