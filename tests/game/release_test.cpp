// Release records, asset choice, install marker and main button action.
#include "game/release.hpp"

#include <gtest/gtest.h>

#include "support/loopback_server.hpp"

namespace orvane::game {
namespace {

using test::HttpReply;
using test::HttpRequest;
using test::LoopbackServer;

// Serves both the parsing test and the HTTP test. It carries members the record does not keep,
// such as author, and mixes null with absent: the first asset has a null updated_at, the second
// leaves out size and digest.
const char* kRelease = R"({
  "url": "https://api.example/releases/42", "id": 42, "tag_name": "nightly",
  "author": {"login": "bot", "id": 7}, "draft": false, "prerelease": true,
  "published_at": "2025-01-02T03:04:05Z", "body": null,
  "assets": [
    {"id": 1, "name": "ZKEWindows64.zip", "browser_download_url": "https://dl.example/ZKEWindows64.zip",
     "size": 1048576, "updated_at": null, "content_type": "application/zip",
     "digest": "sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},
    {"name": "notes.txt", "browser_download_url": "https://dl.example/notes.txt", "updated_at": "2025-01-02T00:00:00Z"}
  ]
})";

TEST(GithubRelease, ReadsTheApiAnswer) {
    auto r = github_release_from_json(kRelease);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->id, 42u);
    EXPECT_EQ(r->tag_name, "nightly");
    EXPECT_EQ(r->published_at, "2025-01-02T03:04:05Z");
    ASSERT_EQ(r->assets.size(), 2u);
    EXPECT_EQ(r->assets[0].name, "ZKEWindows64.zip");
    EXPECT_EQ(r->assets[0].size, 1048576u);
    EXPECT_EQ(r->assets[0].updated_at, std::nullopt);
    EXPECT_EQ(r->assets[0].digest, "sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    EXPECT_EQ(r->assets[1].size, 0u);  // absent
    EXPECT_EQ(r->assets[1].updated_at, "2025-01-02T00:00:00Z");
    EXPECT_EQ(r->assets[1].digest, std::nullopt);
}

TEST(GithubRelease, ArrayFormAndAbsentOptionals) {
    // Fields may come by position: id, tag, publication time, assets, and within an asset name,
    // url, size, updated_at. The asset stops after four values, so a digest left off the end is
    // accepted.
    auto r = github_release_from_json(R"([7, "v1", null, [["a.zip", "u", 3, null]]])");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->id, 7u);
    EXPECT_EQ(r->assets.at(0).size, 3u);
    auto b = github_release_from_json(R"({"id": 1, "tag_name": "t", "assets": []})");
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(b->published_at, std::nullopt);
}

TEST(GithubRelease, RefusesWhatIsNotARelease) {
    // Numbers must be plain non-negative integers: 18446744073709551616 is 2 to the 64th, one more
    // than 64 bits hold, and 1.0 is refused although its value is whole. A size may be absent,
    // giving 0, but not null.
    const char* bad[] = {
        R"({"tag_name": "t", "assets": []})",                               // id missing
        R"({"id": 1, "assets": []})",                                       // tag_name missing
        R"({"id": 1, "tag_name": "t"})",                                    // assets missing
        R"({"id": -1, "tag_name": "t", "assets": []})",                     // negative
        R"({"id": 1.0, "tag_name": "t", "assets": []})",                    // fraction
        R"({"id": 1e3, "tag_name": "t", "assets": []})",                    // exponent
        R"({"id": 18446744073709551616, "tag_name": "t", "assets": []})",   // beyond 64 bits
        R"({"id": 1, "id": 2, "tag_name": "t", "assets": []})",             // repeated key
        R"({"id": 1, "tag_name": null, "assets": []})",                     // null text
        R"({"id": 1, "tag_name": "t", "published_at": 5, "assets": []})",   // wrong type
        R"({"id": 1, "tag_name": "t", "assets": [{"name": "a"}]})",         // asset without url
        R"({"id": 1, "tag_name": "t", "assets": [{"name": "a", "browser_download_url": "u", "size": null}]})",
        R"({"id": 1, "tag_name": "t", "assets": []} x)",                    // trailing characters
        R"([1, "t", []])",                                                  // array too short
        R"("release")",
        "",
    };
    for (const char* text : bad) EXPECT_FALSE(github_release_from_json(text)) << text;
    // White space around the object is fine, unlike the stray x above.
    EXPECT_TRUE(github_release_from_json(" {\"id\": 1, \"tag_name\": \"t\", \"assets\": []} \n"));
}

GithubRelease with_assets(std::vector<std::string> names) {
    GithubRelease r{1, "nightly", std::nullopt, {}};
    for (auto& n : names) r.assets.push_back({n, "u/" + n, 0, std::nullopt, std::nullopt});
    return r;
}

// List order beats file type: among names ending in .zip, .exe or .msi, in any letter case, the
// first wins, so setup.exe is taken before build.zip. With no such name the first asset is taken,
// as readme.md is over game.tar.gz. A bare ".zip" matches, "zip" without the dot does not.
TEST(PickReleaseAsset, FirstInstallableElseFirst) {
    struct Case {
        std::vector<std::string> names;
        const char* chosen;
    } cases[] = {
        {{"notes.txt", "Game.ZIP", "setup.exe"}, "Game.ZIP"},
        {{"readme.md", "game.tar.gz"}, "readme.md"},
        {{"game.zip.sig", "x.Msi"}, "x.Msi"},
        {{"setup.exe", "build.zip"}, "setup.exe"},
        {{".zip", "a.zip"}, ".zip"},
        {{"zip", "a.exe"}, "a.exe"},
        {{"game.zip.sig"}, "game.zip.sig"},
    };
    for (const auto& tc : cases) {
        // Held in a variable so that a pointer into its assets stays valid for the checks below.
        auto r = with_assets(tc.names);
        const GithubReleaseAsset* a = pick_release_asset(r);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->name, tc.chosen);
    }
    // With nothing to choose from the answer is null, which build_install_marker accepts.
    EXPECT_EQ(pick_release_asset(with_assets({})), nullptr);
}

TEST(InstallMarker, SixFieldsJoined) {
    GithubRelease r{42, "nightly", "2025-01-02T03:04:05Z", {}};
    GithubReleaseAsset a{"ZKEWindows64.zip", "u", 1048576, std::nullopt, std::nullopt};
    // An absent value leaves its place empty but keeps its bar, so field positions stay fixed;
    // here updated_at is missing and the text ends in a bar.
    EXPECT_EQ(build_install_marker(r, &a), "42|nightly|2025-01-02T03:04:05Z|ZKEWindows64.zip|1048576|");
    a.updated_at = "2025-01-03T00:00:00Z";
    a.size = 0;
    r.published_at.reset();
    // A size of 0 is written as 0, not left empty.
    EXPECT_EQ(build_install_marker(r, &a), "42|nightly||ZKEWindows64.zip|0|2025-01-03T00:00:00Z");
    // Without an asset its three fields, size included, are empty.
    EXPECT_EQ(build_install_marker(r, nullptr), "42|nightly||||");
}

TEST(PrimaryActionFor, Table) {
    // The second flag counts only once the first is true, so the first two calls agree.
    EXPECT_EQ(primary_action_for(false, false), (std::pair<std::string, std::string>("download", "download")));
    EXPECT_EQ(primary_action_for(false, true), (std::pair<std::string, std::string>("download", "download")));
    EXPECT_EQ(primary_action_for(true, true), (std::pair<std::string, std::string>("update", "update")));
    EXPECT_EQ(primary_action_for(true, false), (std::pair<std::string, std::string>("play", "play")));
}

TEST(FetchLatestRelease, SendsTheApiHeadersAndGivesNoneOnFailure) {
    LoopbackServer server([](const HttpRequest& req) {
        if (req.target == "/ok") return HttpReply::text(200, kRelease);
        // A successful status with a body that is no JSON, so the failure has to come from
        // parsing.
        if (req.target == "/junk") return HttpReply::text(200, "<html>");
        return HttpReply::text(404, "{}");
    });
    auto r = fetch_latest_release(server.url("/ok"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tag_name, "nightly");
    auto req = server.requests().at(0);
    EXPECT_EQ(req.header("User-Agent"), "OrvaneLauncher/0.1");
    EXPECT_EQ(req.header("Accept"), "application/vnd.github+json");
    // An exact count, so an extra header sent by default would fail the test.
    EXPECT_EQ(req.headers.size(), 3u);

    EXPECT_FALSE(fetch_latest_release(server.url("/missing")));
    EXPECT_FALSE(fetch_latest_release(server.url("/junk")));
    // The addresses below lack a scheme or a host and must be turned down before any request is
    // sent; counting here leaves the earlier requests out of the comparison.
    const std::size_t before = server.requests().size();
    for (const char* url : {"", "/repos/x/releases/tags/nightly", "nightly", "http://"})
        EXPECT_FALSE(fetch_latest_release(url)) << url;
    EXPECT_EQ(server.requests().size(), before);
}

}  // namespace
}  // namespace orvane::game
