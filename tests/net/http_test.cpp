// The HTTP client against a real server on 127.0.0.1.
#include "net/http.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "support/loopback_server.hpp"

namespace orvane::net {
namespace {

using test::HttpReply;
using test::HttpRequest;
using test::LoopbackServer;

const std::vector<Header> kUserAgent = {{"User-Agent", "OrvaneLauncher/0.1"}};

// A client that sees no proxy variables and gives up after 1 s of silence.
ClientOptions quiet_options(std::map<std::string, std::string> env = {}) {
    ClientOptions o;
    o.stall_limit = std::chrono::seconds(1);
    // The lambda keeps its own copy of the map, because o.env outlives this call. nullopt means
    // the variable is unset.
    o.env = [env](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    return o;
}

// What one transfer delivered. head stays empty unless on_head ran, which tells a failure before
// the body from one inside it. chunks keeps the piece boundaries, so a test can look at single
// pieces as well as the joined body.
struct Collected {
    Outcome outcome;
    std::optional<ResponseHead> head;
    std::vector<std::string> chunks;
    std::string body() const {
        std::string all;
        for (const auto& c : chunks) all += c;
        return all;
    }
};

// Runs one streamed request with a client of its own and returns what the handlers saw. They write
// to c by reference, so this relies on stream() having made its last handler call by the time it
// returns.
Collected get(std::string_view url, ClientOptions options = quiet_options(),
              const std::vector<Header>& headers = kUserAgent) {
    Client client(std::move(options));
    Collected c;
    StreamHandlers h;
    h.on_head = [&](const ResponseHead& head) -> Status {
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a lambda
        // returning Status cannot do.
        EXPECT_FALSE(c.head) << "head delivered twice";
        c.head = head;
        return {};
    };
    h.on_chunk = [&](std::string_view chunk) -> Status {
        EXPECT_TRUE(c.head) << "chunk before head";
        c.chunks.emplace_back(chunk);
        return {};
    };
    c.outcome = client.stream(url, headers, h);
    return c;
}

// A port on which nothing listens.
std::uint16_t closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays 0, so bind() lets the kernel pick a free port and getsockname() reads back
    // which one. listen() is not called, and closing the socket releases the port, so a connection
    // to it is refused.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

TEST(Http, BodyWithLengthAndOnlyTheGivenHeaders) {
    LoopbackServer server([](const HttpRequest&) { return HttpReply::text(200, "hello world"); });
    auto c = get(server.url("/a"));
    ASSERT_TRUE(c.outcome.ok()) << c.outcome.message;
    ASSERT_TRUE(c.head);
    EXPECT_EQ(c.head->status, 200);
    EXPECT_EQ(c.head->url, server.url("/a"));
    EXPECT_EQ(c.head->content_length, 11u);
    EXPECT_EQ(c.body(), "hello world");

    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, "/a");
    EXPECT_EQ(reqs[0].header("User-Agent"), "OrvaneLauncher/0.1");
    EXPECT_EQ(reqs[0].header("Accept"), "*/*");
    EXPECT_EQ(reqs[0].header_count("Accept"), 1u);
    EXPECT_FALSE(reqs[0].header("Accept-Encoding"));
    EXPECT_FALSE(reqs[0].header("Range"));
    EXPECT_EQ(reqs[0].headers.size(), 3u);  // Host, User-Agent, Accept
}

TEST(Http, AcceptHeaderReplacesTheGenericOne) {
    LoopbackServer server([](const HttpRequest&) { return HttpReply::text(200, "{}"); });
    Client client(quiet_options());
    auto r = client.fetch(server.url("/api"),
                          {{"User-Agent", "OrvaneLauncher/0.1"}, {"Accept", "application/vnd.github+json"}});
    ASSERT_TRUE(r.outcome.ok()) << r.outcome.message;
    EXPECT_EQ(r.body, "{}");
    auto req = server.requests().at(0);
    EXPECT_EQ(req.header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(req.header_count("Accept"), 1u);
}

TEST(Http, BodyFramings) {
    const std::string big(700 * 1024, 'z');
    // length is what the head must report: a value just for a declared Content-Length. An empty
    // body with a declared length gives 0, which differs from nullopt for a body of unknown size.
    struct Case {
        const char* name;
        HttpReply::Framing framing;
        std::string body;
        std::optional<std::uint64_t> length;
    } cases[] = {
        {"length", HttpReply::Framing::content_length, big, big.size()},
        {"until close", HttpReply::Framing::none, big, std::nullopt},
        {"chunked", HttpReply::Framing::chunked, big, std::nullopt},
        {"empty", HttpReply::Framing::content_length, "", 0},
        {"empty until close", HttpReply::Framing::none, "", std::nullopt},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        LoopbackServer server([&](const HttpRequest&) {
            HttpReply r = HttpReply::text(200, tc.body);
            r.framing = tc.framing;
            return r;
        });
        auto c = get(server.url("/f"));
        ASSERT_TRUE(c.outcome.ok()) << c.outcome.message;
        ASSERT_TRUE(c.head);
        EXPECT_EQ(c.head->content_length, tc.length);
        EXPECT_EQ(c.body(), tc.body);
        // An empty body must therefore cause no on_chunk call at all; comparing the joined text
        // would not show an empty piece.
        for (const auto& chunk : c.chunks) EXPECT_FALSE(chunk.empty());
    }
}

TEST(Http, EachPieceReachesTheCallerAsItArrives) {
    // The server sends the next piece only once the caller holds the one
    // before: nothing waits for more data or for a buffer to fill.
    std::mutex mutex;
    // The state here is used by reference in the server's callbacks, so it is declared before the
    // server and thus destroyed after it.
    std::condition_variable cv;
    std::uint64_t received = 0;
    std::vector<bool> waited_for;  // per write: the caller had everything sent before it
    LoopbackServer server([&](const HttpRequest&) {
        HttpReply r = HttpReply::text(200, std::string(20 * 1000, 'p'));
        r.write_size = 1000;
        r.before_write = [&](std::size_t index) {
            std::unique_lock lock(mutex);
            // Write index may start once index * 1000 bytes have arrived: write 0 at once, write 3
            // after 3000. wait_for returns the last value of the predicate, so a timeout records
            // false in the list and does not hang the test.
            waited_for.push_back(cv.wait_for(lock, std::chrono::seconds(10), [&] { return received >= index * 1000; }));
        };
        return r;
    });
    Client client(quiet_options());
    StreamHandlers h;
    h.on_chunk = [&](std::string_view piece) -> Status {
        std::lock_guard lock(mutex);
        received += piece.size();
        cv.notify_all();
        return {};
    };
    ASSERT_TRUE(client.stream(server.url("/slow"), kUserAgent, h).ok());
    EXPECT_EQ(received, 20000u);
    // 20000 bytes in writes of 1000 make 20 entries, so this checks the number of writes as well
    // as each wait.
    EXPECT_EQ(waited_for, std::vector<bool>(20, true));

    // A large body arrives whole and in order.
    LoopbackServer big([](const HttpRequest&) {
        HttpReply r;
        r.generated_size = 8 * 1024 * 1024;
        r.write_size = 1024 * 1024;
        return r;
    });
    auto c = get(big.url("/big"));
    ASSERT_TRUE(c.outcome.ok()) << c.outcome.message;
    const std::string body = c.body();
    ASSERT_EQ(body.size(), 8u * 1024 * 1024);
    // Samples 842 of the 8388608 bytes. The step is odd, so the samples fall at different offsets
    // within the 1 MiB writes. ASSERT stops at the first mismatch instead of printing hundreds.
    for (std::size_t i = 0; i < body.size(); i += 9973) ASSERT_EQ(body[i], HttpReply::pattern_byte(i)) << i;
}

TEST(Http, StatusFailuresNameCodeReasonAndAddress) {
    // text is the message up to the address: 4xx reads client error, 5xx server error. For 499 and
    // 599 there is no reason phrase, and the space before it goes too, giving (499).
    struct Case {
        int status;
        const char* text;
    } cases[] = {
        {400, "HTTP status client error (400 Bad Request)"},
        {403, "HTTP status client error (403 Forbidden)"},
        {404, "HTTP status client error (404 Not Found)"},
        {429, "HTTP status client error (429 Too Many Requests)"},
        {499, "HTTP status client error (499)"},
        {500, "HTTP status server error (500 Internal Server Error)"},
        {502, "HTTP status server error (502 Bad Gateway)"},
        {503, "HTTP status server error (503 Service Unavailable)"},
        {599, "HTTP status server error (599)"},
    };
    for (const auto& tc : cases) {
        LoopbackServer server([&](const HttpRequest&) { return HttpReply::text(tc.status, "nope"); });
        auto c = get(server.url("/s?q=1"));
        EXPECT_EQ(c.outcome.kind, Outcome::Kind::status_failed);
        EXPECT_EQ(c.outcome.message, std::string(tc.text) + " for url (" + server.url("/s?q=1") + ")");
        // on_head must not run for these statuses. The reply's text is not handed over either, as
        // on_chunk in get() would report a chunk without a head.
        EXPECT_FALSE(c.head);
    }
}

TEST(Http, OtherStatusesGoOnToTheBody) {
    // 399 is the last status below the failing range that starts at 400. 204 and 304 carry no body
    // in HTTP, so the text is empty in each case.
    for (int status : {201, 204, 304, 399}) {
        LoopbackServer server([&](const HttpRequest&) { return HttpReply::text(status, ""); });
        auto c = get(server.url("/x"));
        EXPECT_TRUE(c.outcome.ok()) << status << ": " << c.outcome.message;
        ASSERT_TRUE(c.head);
        EXPECT_EQ(c.head->status, status);
    }
}

TEST(Http, BrokenBodiesAreBodyErrors) {
    struct Case {
        const char* name;
        HttpReply reply;
    };
    HttpReply cut = HttpReply::text(200, std::string(100000, 'c'));
    cut.cut_after = 30000;
    HttpReply short_body = HttpReply::text(200, "only this");
    short_body.declared_length = 1000;
    // Copied after cut_after was set, so it stops at 30000 bytes too. With chunked framing the
    // client has no total to compare; it is the missing end chunk that shows the loss.
    HttpReply cut_chunked = cut;
    cut_chunked.framing = HttpReply::Framing::chunked;
    HttpReply stalled = HttpReply::text(200, std::string(5000, 's'));
    stalled.cut_after = 1000;
    // The connection goes quiet instead of closing, so it is the 1 s stall limit that ends this
    // case.
    stalled.stall = true;
    Case cases[] = {{"cut", cut}, {"shorter than declared", short_body}, {"cut chunked", cut_chunked},
                    {"stalled", stalled}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        LoopbackServer server([&](const HttpRequest&) { return tc.reply; });
        auto c = get(server.url("/b"));
        EXPECT_EQ(c.outcome.kind, Outcome::Kind::body_failed);
        EXPECT_EQ(c.outcome.message, "request or response body error");
        // The head was delivered before the failure, so a caller may already hold part of the body
        // and must look at the outcome.
        EXPECT_TRUE(c.head);
    }
}

TEST(Http, SendFailures) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port()) + "/x";
    auto c = get(refused);
    EXPECT_EQ(c.outcome.kind, Outcome::Kind::send_failed);
    EXPECT_EQ(c.outcome.message, "error sending request for url (" + refused + ")");

    // None of these yields an absolute address with a host, so the message leaves the address out.
    // The ftp address below has both scheme and host and is therefore named, though it is refused
    // as well.
    for (const char* bad : {"", "relative/path", "/abs", "http://", "mailto:a@b.c"}) {
        auto b = get(bad);
        EXPECT_EQ(b.outcome.kind, Outcome::Kind::send_failed) << bad;
        EXPECT_EQ(b.outcome.message, "error sending request") << bad;
    }
    auto ftp = get("ftp://127.0.0.1/x");
    EXPECT_EQ(ftp.outcome.message, "error sending request for url (ftp://127.0.0.1/x)");

    // A peer that accepts and then says nothing is given up after the stall limit.
    LoopbackServer silent([](const HttpRequest&) {
        HttpReply r;
        r.stall_before_head = true;
        return r;
    });
    // Silence before the head counts as a send failure; the same silence inside the body gives
    // body_failed, as in BrokenBodiesAreBodyErrors.
    auto s = get(silent.url("/quiet"));
    EXPECT_EQ(s.outcome.kind, Outcome::Kind::send_failed);
    EXPECT_EQ(s.outcome.message, "error sending request for url (" + silent.url("/quiet") + ")");
}

TEST(Http, RedirectsUpToTenAreFollowed) {
    // /r/N redirects to /r/N-1 (relative and absolute in turn); /r/0 answers.
    LoopbackServer server([](const HttpRequest& req) {
        int n = std::stoi(req.target.substr(3));
        if (n == 0) return HttpReply::text(200, "arrived");
        static const int codes[] = {301, 302, 303, 307, 308};
        std::string next = "/r/" + std::to_string(n - 1);
        // n % 5 picks the status, so the ten hops from 10 to 1 use each code twice. For even n the
        // target is relative to the directory: ../r/9 seen from /r/10 leads to /r/9.
        return HttpReply::redirect(n % 2 ? next : "../r/" + std::to_string(n - 1), codes[n % 5]);
    });
    auto ok = get(server.url("/r/10"));
    ASSERT_TRUE(ok.outcome.ok()) << ok.outcome.message;
    EXPECT_EQ(ok.body(), "arrived");
    EXPECT_EQ(ok.head->url, server.url("/r/0"));
    EXPECT_EQ(server.requests().size(), 11u);

    // Starting at 11, the tenth hop reaches /r/1. Its answer would need an eleventh, and the
    // message names that refused target, /r/0.
    auto too_many = get(server.url("/r/11"));
    EXPECT_EQ(too_many.outcome.kind, Outcome::Kind::send_failed);
    EXPECT_EQ(too_many.outcome.message, "error following redirect for url (" + server.url("/r/0") + ")");
    EXPECT_FALSE(too_many.head);
}

TEST(Http, RedirectToAnotherSchemeIsRefused) {
    LoopbackServer server([](const HttpRequest&) { return HttpReply::redirect("ftp://127.0.0.1/file"); });
    auto c = get(server.url("/x"));
    EXPECT_EQ(c.outcome.kind, Outcome::Kind::send_failed);
    EXPECT_EQ(c.outcome.message, "error following redirect for url (ftp://127.0.0.1/file)");
}

TEST(Http, RedirectStatusWithoutLocationIsFinal) {
    LoopbackServer server([](const HttpRequest&) { return HttpReply::text(302, "stay"); });
    auto c = get(server.url("/x"));
    ASSERT_TRUE(c.outcome.ok()) << c.outcome.message;
    EXPECT_EQ(c.head->status, 302);
    EXPECT_EQ(c.body(), "stay");
}

TEST(Http, HandlerRefusalsEndTheTransferWithTheirText) {
    LoopbackServer server([](const HttpRequest&) { return HttpReply::text(200, std::string(300000, 'h')); });
    Client client(quiet_options());
    StreamHandlers refuse_head;
    refuse_head.on_head = [](const ResponseHead&) -> Status { return fail("no file"); };
    auto a = client.stream(server.url("/x"), kUserAgent, refuse_head);
    EXPECT_EQ(a.kind, Outcome::Kind::handler_failed);
    EXPECT_EQ(a.message, "no file");

    int chunks = 0;
    StreamHandlers refuse_chunk;
    refuse_chunk.on_chunk = [&](std::string_view) -> Status {
        ++chunks;
        return fail("disk full");
    };
    auto b = client.stream(server.url("/x"), kUserAgent, refuse_chunk);
    EXPECT_EQ(b.kind, Outcome::Kind::handler_failed);
    EXPECT_EQ(b.message, "disk full");
    EXPECT_EQ(chunks, 1);
}

TEST(Http, ProxyFromUpperCaseHttpProxy) {
    // The "proxy" is our server: it sees the absolute address as target.
    LoopbackServer proxy([](const HttpRequest&) { return HttpReply::text(200, "via proxy"); });
    // The .invalid domain is reserved and does not resolve, so an answer can come only through the
    // proxy.
    auto c = get("http://launcher.invalid/x", quiet_options({{"HTTP_PROXY", proxy.url("")}}));
    ASSERT_TRUE(c.outcome.ok()) << c.outcome.message;
    EXPECT_EQ(c.body(), "via proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].target, "http://launcher.invalid/x");

    // ALL_PROXY serves too, and the lower-case name wins over the upper-case one.
    LoopbackServer other([](const HttpRequest&) { return HttpReply::text(200, "other"); });
    // Both variables apply here and name different servers. The reply must come from proxy, so
    // http_proxy goes before ALL_PROXY.
    auto d = get("http://launcher.invalid/y",
                 quiet_options({{"ALL_PROXY", other.url("")}, {"http_proxy", proxy.url("")}}));
    EXPECT_EQ(d.body(), "via proxy");
    auto e = get("http://launcher.invalid/z", quiet_options({{"ALL_PROXY", other.url("")}}));
    EXPECT_EQ(e.body(), "other");
}

TEST(Http, NoProxyExemptsHosts) {
    LoopbackServer server([](const HttpRequest&) { return HttpReply::text(200, "direct"); });
    // A proxy address that refuses connections: a request that succeeds must have gone direct,
    // past HTTP_PROXY.
    const std::string dead = "http://127.0.0.1:" + std::to_string(closed_port());
    auto c = get(server.url("/x"), quiet_options({{"HTTP_PROXY", dead}, {"NO_PROXY", "127.0.0.1"}}));
    ASSERT_TRUE(c.outcome.ok()) << c.outcome.message;
    EXPECT_EQ(c.body(), "direct");
    // The counterpart without NO_PROXY: it fails, which shows that a loopback address is not
    // exempt by itself and that the first request owed its success to the list.
    auto d = get(server.url("/x"), quiet_options({{"HTTP_PROXY", dead}}));
    EXPECT_EQ(d.outcome.kind, Outcome::Kind::send_failed);
}

TEST(Http, ReasonPhrases) {
    EXPECT_EQ(reason_phrase(404), "Not Found");
    EXPECT_EQ(reason_phrase(500), "Internal Server Error");
    EXPECT_EQ(reason_phrase(299), "");
}

}  // namespace
}  // namespace orvane::net
