/*
 * Fetches a release record over HTTP and derives from it what the launcher acts on.
 * fetch_latest_release makes a client for request_release, which sorts the HTTP outcome into a
 * release or a failure kind and passes a good body to github_release_from_json. The other
 * functions work on that record or on plain flags, and nothing is kept between calls.
 */
#include "game/release.hpp"

#include "common/text.hpp"

namespace orvane::game {

Result<GithubRelease> github_release_from_json(std::string_view text) {
    return json::from_text<GithubRelease>(text);
}

ReleaseAnswer request_release(net::Client& client, std::string_view release_api_url) {
    auto fetched = client.fetch(release_api_url, {{"User-Agent", kUserAgent}, {"Accept", kGithubAccept}});
    using Kind = net::Outcome::Kind;
    switch (fetched.outcome.kind) {
    case Kind::ok:
        break;
    case Kind::status_failed:
        return {std::nullopt, ReleaseFailure{ReleaseFailure::Kind::status, fetched.outcome.message}};
    case Kind::body_failed:
        return {std::nullopt, ReleaseFailure{ReleaseFailure::Kind::parse, fetched.outcome.message}};
    // Both kinds collapse into send, so callers can tell them apart only by the description.
    case Kind::send_failed:
    case Kind::handler_failed:
        return {std::nullopt, ReleaseFailure{ReleaseFailure::Kind::send, fetched.outcome.message}};
    }
    auto release = github_release_from_json(fetched.body);
    // The reader's own message is dropped for a fixed text, so the answer does not expose parser
    // details.
    if (!release)
        return {std::nullopt, ReleaseFailure{ReleaseFailure::Kind::parse, std::string(net::kDecodeFailure)}};
    return {std::move(*release), std::nullopt};
}

std::optional<GithubRelease> fetch_latest_release(std::string_view release_api_url,
                                                  const net::ClientOptions& options) {
    net::Client client(options);
    return request_release(client, release_api_url).release;
}

const GithubReleaseAsset* pick_release_asset(const GithubRelease& release) {
    for (const auto& asset : release.assets) {
        const std::string& n = asset.name;
        if (n.size() >= 4 && (text::iends_with_ascii(n, ".zip") || text::iends_with_ascii(n, ".exe") ||
                              text::iends_with_ascii(n, ".msi")))
            return &asset;
    }
    // The result points into release.assets, so it is valid only while the release lives and that
    // list is unchanged.
    return release.assets.empty() ? nullptr : &release.assets.front();
}

std::string build_install_marker(const GithubRelease& release, const GithubReleaseAsset* asset) {
    std::string marker = std::to_string(release.id) + "|" + release.tag_name + "|" +
                         release.published_at.value_or("") + "|";
    // Both branches give five separators in total: id 7, tag "v1" and no date or asset make
    // "7|v1||||".
    if (asset) marker += asset->name + "|" + std::to_string(asset->size) + "|" + asset->updated_at.value_or("");
    else marker += "||";
    return marker;
}

std::pair<std::string, std::string> primary_action_for(bool installed, bool update_available) {
    if (!installed) return {"download", "download"};
    if (update_available) return {"update", "update"};
    return {"play", "play"};
}

}  // namespace orvane::game
