/*
 * A small HTTP/1.1 server on the loopback address whose replies can be cut short, stalled or
 * framed in different ways. One thread accepts connections and gives each a worker, which reads
 * request heads, records them, asks the handler for a reply and sends it, repeating until the
 * connection has to close. mutex_ guards the recorded requests, the list of workers and stopping_.
 * Shutdown reaches threads in two ways: a byte in the wake pipe for those in poll, and stopped_cv_
 * for those in a stalled reply.
 */
#include "support/loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "common/text.hpp"
#include "net/http.hpp"

namespace orvane::test {

// Returns the first match, ignoring ASCII case; header_count shows whether the name came more than
// once.
std::optional<std::string> HttpRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (text::iequals_ascii(k, name)) return v;
    return std::nullopt;
}

std::size_t HttpRequest::header_count(std::string_view name) const {
    std::size_t n = 0;
    for (const auto& [k, v] : headers) n += text::iequals_ascii(k, name) ? 1 : 0;
    return n;
}

HttpReply HttpReply::text(int status, std::string body) {
    HttpReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

HttpReply HttpReply::redirect(std::string location, int status) {
    HttpReply r;
    r.status = status;
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

char HttpReply::pattern_byte(std::uint64_t offset) {
    const std::uint64_t o = offset % 4093;  // a prime period, so pieces can be cut from one table
    // Offset 0 gives 'a', offset 1 gives 'h', and offset 251 gives (1757 + 1) % 26 = 16, so 'q'.
    // The o / 251 term shifts the sequence, which would otherwise repeat every 26 bytes and hide a
    // piece that is missing or out of place.
    return static_cast<char>('a' + (o * 7 + o / 251) % 26);
}

std::vector<BodyFraming> every_framing(std::uint64_t size) {
    return {
        {"with a length", HttpReply::Framing::content_length, size},
        {"until the connection closes", HttpReply::Framing::none, std::nullopt},
        {"chunked", HttpReply::Framing::chunked, std::nullopt},
    };
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    if (::pipe(wake_pipe_) != 0) throw std::runtime_error("pipe failed");
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the system pick a free port, which getsockname reports below, so servers can
    // run side by side.
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0)
        throw std::runtime_error("bind/listen failed");
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that a thread in wait_for_stop cannot miss the change between its
        // check and its sleep.
        stopping_ = true;
    }
    stopped_cv_.notify_all();
    char byte = 'x';
    (void)!::write(wake_pipe_[1], &byte, 1);
    // The acceptor has to end before the workers are collected, since it adds to the list. The
    // workers are then joined without the mutex, because they may need it to finish.
    acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    ::close(listen_fd_);
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
}

std::string LoopbackServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<HttpRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackServer::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // The byte in the pipe is never read, so the pipe stays readable and wakes the acceptor
        // and all polling workers alike.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackServer::wait_for_stop() {
    std::unique_lock lock(mutex_);
    stopped_cv_.wait(lock, [this] { return stopping_; });
}

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the test program.
bool LoopbackServer::send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Returns true when the connection can serve another request and false when the caller has to
// close it, whether through a send error or because the reply is meant to end that way.
bool LoopbackServer::send_reply(int fd, const HttpReply& reply, bool head_only) {
    if (reply.stall_before_head) {
        wait_for_stop();
        return false;
    }
    const std::uint64_t size = reply.generated_size ? *reply.generated_size : reply.body.size();
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                       std::string(net::reason_phrase(reply.status)) + "\r\n";
    for (const auto& [k, v] : reply.headers) head += k + ": " + v + "\r\n";
    switch (reply.framing) {
    case HttpReply::Framing::content_length:
        head += "Content-Length: " + std::to_string(reply.declared_length.value_or(size)) + "\r\n";
        break;
    case HttpReply::Framing::chunked:
        head += "Transfer-Encoding: chunked\r\n";
        break;
    case HttpReply::Framing::none:
        head += "Connection: close\r\n";
        break;
    }
    head += "\r\n";
    if (!send_all(fd, head)) return false;
    if (head_only) return true;

    // With a body of 100 bytes and cut_after 40, the head still announces 100 but 40 are sent, and
    // the connection then closes. A cut_after beyond the size sends the whole body and closes all
    // the same.
    const std::uint64_t limit = reply.cut_after ? std::min<std::uint64_t>(*reply.cut_after, size) : size;
    std::string piece;
    std::uint64_t sent = 0;
    const std::size_t step = reply.write_size ? reply.write_size : 64 * 1024;
    std::string table;  // the generated body's pattern, one period longer than a write
    if (reply.generated_size) {
        // A piece starts at sent % 4093, at most 4092, and is at most step long, so it always fits
        // in the table. With 64 KiB writes the second piece starts at 65536 % 4093 = 48.
        table.resize(step + 4093);
        for (std::size_t i = 0; i < table.size(); ++i) table[i] = HttpReply::pattern_byte(i);
    }
    for (std::size_t index = 0; sent < limit; ++index) {
        if (reply.before_write) reply.before_write(index);
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(step, limit - sent));
        if (reply.generated_size) {
            piece.assign(table, static_cast<std::size_t>(sent % 4093), n);
        } else {
            piece.assign(reply.body, static_cast<std::size_t>(sent), n);
        }
        if (reply.framing == HttpReply::Framing::chunked) {
            char len[32];
            // Chunk sizes are hexadecimal: 65536 bytes are announced as 10000.
            std::snprintf(len, sizeof len, "%zx\r\n", n);
            if (!send_all(fd, len) || !send_all(fd, piece) || !send_all(fd, "\r\n")) return false;
        } else if (!send_all(fd, piece)) {
            return false;
        }
        sent += n;
    }
    if (reply.stall) {
        wait_for_stop();
        return false;
    }
    if (reply.cut_after) return false;
    if (reply.framing == HttpReply::Framing::chunked && !send_all(fd, "0\r\n\r\n")) return false;
    // Without a length the end of the body is the end of the connection; a
    // declared length larger than what was sent ends the same way.
    if (reply.framing == HttpReply::Framing::none) return false;
    if (reply.declared_length && *reply.declared_length != size) return false;
    return true;
}

void LoopbackServer::serve(int fd) {
    // Holds bytes received but not yet used. One recv may bring part of a head or more than one,
    // so what follows a head stays here for the next round.
    std::string pending;
    char buf[16 * 1024];
    for (;;) {
        std::size_t end;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) {
                ::close(fd);
                return;
            }
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            pending.append(buf, static_cast<std::size_t>(n));
        }
        std::string head = pending.substr(0, end);
        pending.erase(0, end + 4);

        HttpRequest req;
        std::size_t line_end = head.find("\r\n");
        std::string request_line = head.substr(0, line_end);
        std::size_t s1 = request_line.find(' ');
        std::size_t s2 = request_line.find(' ', s1 + 1);
        req.method = request_line.substr(0, s1);
        req.target = request_line.substr(s1 + 1, s2 - s1 - 1);
        // A request without headers has no line end left in head, as the blank line was cut off
        // with it; pos then starts at the end and the loop is skipped.
        std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
        while (pos < head.size()) {
            std::size_t next = head.find("\r\n", pos);
            if (next == std::string::npos) next = head.size();
            std::string line = head.substr(pos, next - pos);
            std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                req.headers.emplace_back(line.substr(0, colon), value);
            }
            pos = next + 2;
        }
        {
            std::lock_guard lock(mutex_);
            // Recorded before the handler runs, so a client that has its answer finds the request
            // in requests().
            requests_.push_back(req);
        }
        // Runs without the mutex and on the connection's own thread, so a handler may be called
        // from several threads at once and has to guard its own state.
        HttpReply reply = handler_(req);
        if (!send_reply(fd, reply, req.method == "HEAD")) {
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
            return;
        }
    }
}

}  // namespace orvane::test
