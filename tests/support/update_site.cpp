/*
 * Plays the update site from a manifest text and an installer reply, which the setters swap under
 * the mutex that the request handler also takes. Publishing sets both, and the settings point a
 * service at this server and this key.
 */
#include "support/update_site.hpp"

#include "update/manifest.hpp"

namespace orvane::test {

UpdateSite::UpdateSite()
    : server_([this](const HttpRequest& req) {
          std::lock_guard lock(mutex_);
          if (req.target == "/latest.json") return HttpReply::text(200, manifest_);
          if (req.target == "/installer") return installer_;
          return HttpReply::text(404, "not here");
      }) {}

void UpdateSite::set_manifest(std::string text) {
    std::lock_guard lock(mutex_);
    manifest_ = std::move(text);
}

void UpdateSite::offer(const std::string& version, std::optional<std::string> notes, const std::string& signature,
                       const std::string& path) {
    // The lock is left to set_manifest, since the mutex is not recursive.
    set_manifest(json::to_text(update::Manifest{version, std::move(notes), url(path), signature}));
}

void UpdateSite::serve(HttpReply installer) {
    std::lock_guard lock(mutex_);
    installer_ = std::move(installer);
}

void UpdateSite::publish(const std::string& version, std::optional<std::string> notes, const std::string& payload,
                         std::optional<std::string> signature) {
    // The installer goes in first, so a client that sees the new manifest finds its payload
    // already there.
    serve(HttpReply::text(200, payload));
    offer(version, std::move(notes), signature ? *signature : key.sign(payload));
}

update::ServiceSettings UpdateSite::settings(const std::filesystem::path& download_root) {
    update::ServiceSettings s;
    s.endpoint = url("/latest.json");
    s.public_key = key.public_key_base64();
    s.current_version = "1.0.3";
    s.download_root = download_root;
    s.client.stall_limit = std::chrono::seconds(2);
    // Every variable reads as unset, so the machine's environment cannot influence the client
    // through this lookup.
    s.client.env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    // The callback holds this site by pointer, so the site must outlive any service using it.
    s.exit_process = [this](int code) {
        std::lock_guard lock(mutex_);
        exit_codes_.push_back(code);
    };
    return s;
}

std::vector<int> UpdateSite::exit_codes() const {
    std::lock_guard lock(mutex_);
    return exit_codes_;
}

}  // namespace orvane::test
