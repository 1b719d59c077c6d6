/*
 * Keeps a table from request target to a function that makes the reply, and the loopback server's
 * handler looks each request up in it. Fixed replies and release JSON are stored through the same
 * table, so a later route for a path replaces the earlier one. The mutex guards the table between
 * test and server threads.
 */
#include "support/release_site.hpp"

namespace orvane::test {

namespace {

std::string quoted(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "null"; }

}  // namespace

ReleaseSite::ReleaseSite()
    : server_([this](const HttpRequest& req) {
          // The function is copied out and called after the lock is released, so an answer may
          // itself call route without deadlock.
          std::function<HttpReply()> answer;
          {
              std::lock_guard lock(mutex_);
              auto it = routes_.find(req.target);
              if (it != routes_.end()) answer = it->second;
          }
          return answer ? answer() : HttpReply::text(404, "not here");
      }) {}

void ReleaseSite::route(const std::string& path, HttpReply reply) {
    route(path, [reply = std::move(reply)] { return reply; });
}

void ReleaseSite::route(const std::string& path, std::function<HttpReply()> answer) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(answer);
}

void ReleaseSite::release(std::uint64_t id, const std::string& tag, const std::vector<ReleaseAsset>& assets,
                          std::optional<std::string> published_at) {
    std::string json = "{\"id\":" + std::to_string(id) + ",\"tag_name\":\"" + tag +
                       "\",\"draft\":false,\"published_at\":" + quoted(published_at) + ",\"assets\":[";
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const auto& a = assets[i];
        if (i) json += ",";
        // Asset ids follow list order from 100, so the second asset gets 101.
        json += "{\"id\":" + std::to_string(i + 100) + ",\"name\":\"" + a.name + "\",\"browser_download_url\":\"" +
                url(a.path) + "\",\"size\":" + std::to_string(a.size) + ",\"updated_at\":" + quoted(a.updated_at) +
                (a.digest ? ",\"digest\":\"" + *a.digest + "\"" : "") + "}";
    }
    json += "]}";
    route("/release", HttpReply::text(200, json));
}

}  // namespace orvane::test
