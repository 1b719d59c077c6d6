#pragma once
// The signed-update service: reads the update manifest from the configured
// endpoint, decides whether it offers a version newer than the launcher's
// own, downloads the offered installer, verifies its minisign signature with
// the configured public key, starts it and ends the launcher with exit
// code 0.
//
// A Service is made for one command call and keeps nothing between calls:
// every check reads the manifest anew, every download has its own folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "net/http.hpp"
#include "update/minisign.hpp"
#include "update/version.hpp"

namespace orvane::update {

// An offered version newer than the running one.
struct Update {
    std::string version;          // the offered version, as the manifest writes it
    std::string current_version;  // the running launcher's version
    std::optional<std::string> notes;
    // What the download and the verification need.
    std::string download_url;
    std::string signature;
};

// Called for every piece of the download in arrival order: its length, and
// the download's announced length (Content-Length) when there is one.
using ChunkCallback = std::function<void(std::uint64_t length, std::optional<std::uint64_t> total)>;
// Called once after the last piece has arrived, before the verification.
using FinishCallback = std::function<void()>;

// What the update commands need of the service.
class Updater {
public:
    virtual ~Updater() = default;
    // None when nothing newer than the running version is offered.
    virtual Result<std::optional<Update>> check() = 0;
    // Downloads, verifies and installs. After a successful install the
    // process has ended, so this returns only on an error, or with success
    // when the end of the process was not carried out (see exit_process).
    virtual Status download_and_install(const Update& update, const ChunkCallback& on_chunk,
                                        const FinishCallback& on_finish) = 0;
};

struct ServiceSettings {
    std::string endpoint;         // the manifest's address
    std::string public_key;       // Base64 of the minisign public key's text
    std::string current_version;  // the running launcher's version
    // Where the download's private folder is made; empty: the system's
    // temporary folder.
    std::filesystem::path download_root;
    net::ClientOptions client;
    // Ends the process right after the installer has started; the default
    // ends it at once (platform::exit_now). Tests pass one that records the
    // code and returns.
    std::function<void(int code)> exit_process;
};

// The settings fixed in the application configuration.
ServiceSettings configured_settings();

class Service final : public Updater {
public:
    // Fails when the public key or the running version cannot be read.
    static Result<std::unique_ptr<Service>> create(ServiceSettings settings);

    Result<std::optional<Update>> check() override;
    Status download_and_install(const Update& update, const ChunkCallback& on_chunk,
                                const FinishCallback& on_finish) override;

private:
    Service(ServiceSettings settings, PublicKey key, SemanticVersion current)
        : settings_(std::move(settings)), key_(key), current_(std::move(current)) {}

    ServiceSettings settings_;
    PublicKey key_;
    SemanticVersion current_;
};

}  // namespace orvane::update
