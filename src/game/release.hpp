#pragma once
// The published game build: the release record as the GitHub REST API
// answers it, the release request, the choice of the asset to install, the
// install marker that fingerprints release and asset, and the main button's
// action.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "json/record.hpp"
#include "net/http.hpp"

namespace orvane::game {

inline constexpr const char* kUserAgent = "OrvaneLauncher/0.1";
inline constexpr const char* kGithubAccept = "application/vnd.github+json";

struct GithubReleaseAsset {
    std::string name;
    std::string browser_download_url;
    std::uint64_t size = 0;
    std::optional<std::string> updated_at;
    // "sha256:" and 64 hex digits in newer API answers; checked while the
    // asset streams when present.
    std::optional<std::string> digest;
    friend bool operator==(const GithubReleaseAsset&, const GithubReleaseAsset&) = default;
};

struct GithubRelease {
    std::uint64_t id = 0;
    std::string tag_name;
    std::optional<std::string> published_at;
    std::vector<GithubReleaseAsset> assets;
    friend bool operator==(const GithubRelease&, const GithubRelease&) = default;
};

// A whole response body read as a release (one JSON value, nothing but white
// space after it). The message is the JSON reader's and is never shown.
Result<GithubRelease> github_release_from_json(std::string_view text);

// The release request: one GET with the user agent and the GitHub Accept
// header. A failure keeps its kind so that callers can word it.
struct ReleaseFailure {
    enum class Kind {
        send,    // not sent or no answer (bad address, connection, TLS, redirects)
        status,  // final status 400 to 599
        parse,   // body unreadable or not a release
    };
    Kind kind;
    std::string description;  // the HTTP client's description
};

struct ReleaseAnswer {
    std::optional<GithubRelease> release;  // set on success
    std::optional<ReleaseFailure> failure;  // set otherwise
};

ReleaseAnswer request_release(net::Client& client, std::string_view release_api_url);

// The release at `release_api_url`, or none when anything goes wrong. Each
// call makes its own client.
std::optional<GithubRelease> fetch_latest_release(std::string_view release_api_url,
                                                  const net::ClientOptions& options = {});

// The first asset whose name ends ".zip", ".exe" or ".msi" (any letter
// case), else the first asset; none for an empty list.
const GithubReleaseAsset* pick_release_asset(const GithubRelease& release);

// "id|tag|published_at|name|size|updated_at"; the asset's fields are empty
// without an asset.
std::string build_install_marker(const GithubRelease& release, const GithubReleaseAsset* asset);

// (action, label) of the main button.
std::pair<std::string, std::string> primary_action_for(bool installed, bool update_available);

}  // namespace orvane::game

namespace orvane::json {

template <>
struct RecordSpec<game::GithubReleaseAsset> {
    static constexpr std::string_view name = "GithubReleaseAsset";
    static constexpr auto fields = std::tuple{
        required("name", &game::GithubReleaseAsset::name),
        required("browser_download_url", &game::GithubReleaseAsset::browser_download_url),
        defaulted("size", &game::GithubReleaseAsset::size),
        optional("updated_at", &game::GithubReleaseAsset::updated_at),
        defaulted("digest", &game::GithubReleaseAsset::digest),
    };
};

template <>
struct RecordSpec<game::GithubRelease> {
    static constexpr std::string_view name = "GithubRelease";
    static constexpr auto fields = std::tuple{
        required("id", &game::GithubRelease::id),
        required("tag_name", &game::GithubRelease::tag_name),
        optional("published_at", &game::GithubRelease::published_at),
        required("assets", &game::GithubRelease::assets),
    };
};

}  // namespace orvane::json
