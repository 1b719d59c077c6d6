#pragma once
// The launcher's update site, played by one loopback server: the manifest at
// /latest.json and an installer at /installer, signed with a throw-away key;
// the settings give a service that reaches the site, trusts the key, runs as
// version 1.0.3 and records the end of the process instead of ending it.
//
//   orvane::test::UpdateSite site;
//   site.publish("1.1.0", "Notes", installer_bytes);
//   auto service = update::Service::create(site.settings(downloads.path()));

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"
#include "support/minisign_signer.hpp"
#include "update/service.hpp"

namespace orvane::test {

class UpdateSite {
public:
    UpdateSite();

    // The manifest's text as served from now on (nothing is offered at first:
    // an empty answer).
    void set_manifest(std::string text);
    // A manifest that offers `version` with the installer at `path` of this
    // server and this signature.
    void offer(const std::string& version, std::optional<std::string> notes, const std::string& signature,
               const std::string& path = "/installer");
    // The answer at /installer from now on (none at first: 404).
    void serve(HttpReply installer);
    // Serves `payload` as the installer and offers it, signed with the key
    // unless another signature is given.
    void publish(const std::string& version, std::optional<std::string> notes, const std::string& payload,
                 std::optional<std::string> signature = std::nullopt);

    std::string url(const std::string& path) const { return server_.url(path); }
    std::vector<HttpRequest> requests() const { return server_.requests(); }

    // A service's settings for this site; downloads go below `download_root`.
    update::ServiceSettings settings(const std::filesystem::path& download_root);
    // The codes the services of `settings` would have ended the process with.
    std::vector<int> exit_codes() const;

    const SigningKey key;

private:
    mutable std::mutex mutex_;
    std::string manifest_;
    HttpReply installer_ = HttpReply::text(404, "");
    std::vector<int> exit_codes_;
    LoopbackServer server_;
};

}  // namespace orvane::test
