#pragma once
// The game's release API and asset host, played by one loopback server:
// /release answers a release (its JSON as the GitHub API writes it) and each
// asset is served at a path of the server. Every answer can be replaced by
// the test; paths without one answer 404.
//
//   orvane::test::ReleaseSite site;
//   site.release(42, "nightly", {{"ZKEWindows64.zip", "/dl/game.zip", zip.size()}});
//   site.route("/dl/game.zip", HttpReply::text(200, zip));
//   settings.release_api_url = site.url("/release");

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"

namespace orvane::test {

struct ReleaseAsset {
    ReleaseAsset(std::string name, std::string path, std::uint64_t size = 0,
                 std::optional<std::string> updated_at = std::nullopt, std::optional<std::string> digest = std::nullopt)
        : name(std::move(name)), path(std::move(path)), size(size), updated_at(std::move(updated_at)),
          digest(std::move(digest)) {}
    std::string name;
    std::string path;  // served at this path of the server
    std::uint64_t size = 0;
    std::optional<std::string> updated_at;
    std::optional<std::string> digest;  // "sha256:..." when given
};

class ReleaseSite {
public:
    ReleaseSite();

    // The answer at `path` from now on.
    void route(const std::string& path, HttpReply reply);
    // An answer made afresh for each request (on the server's thread).
    void route(const std::string& path, std::function<HttpReply()> answer);

    // A published, non-draft release at /release; asset i has the id 100 + i
    // and its download address at its path of this server.
    void release(std::uint64_t id, const std::string& tag, const std::vector<ReleaseAsset>& assets,
                 std::optional<std::string> published_at = "2025-01-02T03:04:05Z");

    std::string url(const std::string& path) const { return server_.url(path); }
    std::vector<HttpRequest> requests() const { return server_.requests(); }

private:
    std::mutex mutex_;
    std::map<std::string, std::function<HttpReply()>> routes_;
    LoopbackServer server_;
};

}  // namespace orvane::test
