// The signed-update service against a real HTTP server on 127.0.0.1: the
// manifest check, the download with its callbacks, the verification and the
// start of the installer.
#include "update/service.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/eventually.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "support/update_site.hpp"

namespace orvane::update {
namespace {

namespace fs = std::filesystem;
using test::HttpReply;
using test::SigningKey;

// Runs the update service end to end: a test publishes a manifest and an installer reply on the
// site, calls check() and hands the resulting Update to download_and_install(). The site supplies
// the signing key and the settings, and records requests and exit codes, so a successful install
// can be asserted without ending the test process. Each call to service() builds a new Service, so
// only the Update carries state from the check to the install. The downloads directory goes into
// the settings, which lets tests look for leftover files. An offer has to be in place before
// check() is called.
struct Fixture : ::testing::Test {
    test::UpdateSite site;
    test::TempDir downloads;

    ServiceSettings settings() { return site.settings(downloads.path()); }
    std::unique_ptr<Service> service() {
        auto s = Service::create(settings());
        // ASSERT macros need a function that returns void, so this helper records the failure with
        // EXPECT and returns null.
        EXPECT_TRUE(s.ok()) << s.error();
        return s.ok() ? std::move(s).value() : nullptr;
    }
    // Gives nullopt both when the check fails and when nothing newer is offered; only the first is
    // recorded as a test failure. Callers that dereference the result must first offer a version
    // above the current one.
    std::optional<Update> checked() {
        auto update = service()->check();
        EXPECT_TRUE(update.ok()) << update.error();
        return update.ok() ? *update : std::nullopt;
    }
    bool downloads_empty() const { return fs::is_empty(downloads.path()); }
};

using ServiceTest = Fixture;

TEST_F(ServiceTest, CreationNeedsAKeyAndAVersion) {
    auto s = settings();
    s.public_key = "not a key";
    auto bad_key = Service::create(s);
    ASSERT_FALSE(bad_key.ok());
    EXPECT_TRUE(bad_key.error().starts_with("invalid public key: ")) << bad_key.error();
    // Starts again from good settings, so the version is the only fault left and the error cannot
    // come from the key.
    s = settings();
    s.current_version = "1.0";
    auto bad_version = Service::create(s);
    ASSERT_FALSE(bad_version.ok());
    EXPECT_EQ(bad_version.error(), "invalid version '1.0': expected major.minor.patch");
    EXPECT_TRUE(Service::create(configured_settings()).ok());
}

TEST_F(ServiceTest, OnlyANewerVersionIsAnUpdate) {
    struct Case {
        const char* offered;
        bool newer;
    };
    // The running version is 1.0.3. Build metadata has no weight, so 1.0.3+rebuild counts as
    // equal, while 1.0.4-beta.1 is newer because its patch number decides before the pre-release
    // is looked at.
    const Case cases[] = {{"1.0.3", false},      {"1.0.2", false}, {"0.9.9", false}, {"1.0.3+rebuild", false},
                          {"1.0.4-beta.1", true}, {"1.0.4", true},  {"1.1.0", true},  {"2.0.0", true}};
    for (const auto& c : cases) {
        // The signature covers only "x", which is no installer; check() still reports the update,
        // since the signature is verified only against a download.
        site.offer(c.offered, "notes", site.key.sign("x"));
        auto update = service()->check();
        ASSERT_TRUE(update.ok()) << update.error();
        // There are two layers here: ok() says that the check worked, and has_value() says whether
        // it found something newer.
        EXPECT_EQ(update->has_value(), c.newer) << c.offered;
        if (*update) {
            EXPECT_EQ((*update)->version, c.offered);
            EXPECT_EQ((*update)->current_version, "1.0.3");
            EXPECT_EQ((*update)->notes, "notes");
        }
    }
}

TEST_F(ServiceTest, ManifestFaultsAreDescribed) {
    site.set_manifest(R"({"version":"1.0.4","url":"x"})");
    auto missing = service()->check();
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().starts_with("invalid update manifest: missing field `signature`")) << missing.error();

    // The byte E9 is é in Latin-1. In UTF-8 it opens a three-byte sequence, and the quote after it
    // cannot continue one.
    site.set_manifest("{\"version\":\"1.0.4\",\"notes\":\"caf\xE9\",\"url\":\"x\",\"signature\":\"s\"}");
    auto latin1 = service()->check();
    ASSERT_FALSE(latin1.ok());
    EXPECT_EQ(latin1.error(), "invalid update manifest: stream did not contain valid UTF-8");

    site.offer("1.0.4.1", std::nullopt, "s");
    auto version = service()->check();
    ASSERT_FALSE(version.ok());
    EXPECT_EQ(version.error(), "invalid update manifest: invalid version '1.0.4.1': expected major.minor.patch");

    auto s = settings();
    s.endpoint = site.url("/gone.json");
    auto gone = Service::create(s).value()->check();
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error(), "HTTP status client error (404 Not Found) for url (" + s.endpoint + ")");
}

TEST_F(ServiceTest, AVerifiedInstallerIsStartedAndTheProcessEnds) {
    const fs::path marker = downloads.path() / "installed";
    // The script writes the marker itself, so the file's existence proves that the installer ran.
    const std::string script = "#!/bin/sh\necho installed > '" + marker.string() + "'\n";
    site.serve(HttpReply::text(200, script));
    // The signature must cover exactly the bytes served above, so both calls use the same string.
    site.offer("1.0.4", std::nullopt, site.key.sign(script));
    auto update = checked();
    ASSERT_TRUE(update);

    std::vector<std::uint64_t> pieces;
    int finished = 0;
    auto status = service()->download_and_install(
        *update,
        [&](std::uint64_t n, std::optional<std::uint64_t> total) {
            // This compares an optional with a number, so it also fails when no total is given.
            EXPECT_EQ(total, script.size());
            EXPECT_EQ(finished, 0) << "a piece after the finish";
            pieces.push_back(n);
        },
        [&] { ++finished; });
    ASSERT_TRUE(status.ok()) << status.error();
    // One recorded 0 shows that the exit was requested exactly once and as a success.
    EXPECT_EQ(site.exit_codes(), std::vector<int>{0});
    EXPECT_EQ(finished, 1);
    // Each callback gets the size of its own piece, not a running count, so the pieces must add up
    // to the whole script.
    std::uint64_t sum = 0;
    for (auto n : pieces) sum += n;
    EXPECT_EQ(sum, script.size());
    // The installer runs as a process of its own and may write the marker after the call has
    // returned, hence the polling.
    ASSERT_TRUE(test::eventually([&] { return fs::exists(marker); }));
    EXPECT_EQ(test::read_file(marker), "installed\n");
}

TEST_F(ServiceTest, APureSignatureVerifiesToo) {
    const fs::path marker = downloads.path() / "installed";
    const std::string script = "#!/bin/sh\necho pure > '" + marker.string() + "'\n";
    site.serve(HttpReply::text(200, script));
    site.offer("1.0.4", std::nullopt, site.key.sign(script, false));
    // Both callbacks are left empty, which the service has to accept.
    auto status = service()->download_and_install(*checked(), {}, {});
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(site.exit_codes(), std::vector<int>{0});
    ASSERT_TRUE(test::eventually([&] { return fs::exists(marker); }));
}

TEST_F(ServiceTest, AnUnverifiedDownloadNeverRuns) {
    const fs::path marker = downloads.path() / "ran";
    const std::string script = "#!/bin/sh\necho ran > '" + marker.string() + "'\n";
    SigningKey stranger;
    struct Case {
        std::string signature;
        std::string error;
    };
    // The first signature is from the trusted key but for a text with an extra "#". The second
    // comes from another key under the trusted key's id, so it passes the id comparison and fails
    // in the verification itself. The third keeps its own id and is refused with both ids named.
    const Case cases[] = {
        {site.key.sign(script + "#"), "signature verification failed"},
        {stranger.with_key_id(site.key.key_id()).sign(script), "signature verification failed"},
        {stranger.sign(script), "the signature was made with key " + key_id_text(stranger.key_id()) +
                                    ", not with the trusted key " + key_id_text(site.key.key_id())},
    };
    site.serve(HttpReply::text(200, script));
    for (const auto& c : cases) {
        site.offer("1.0.4", std::nullopt, c.signature);
        int finished = 0;
        auto status = service()->download_and_install(*checked(), {}, [&] { ++finished; });
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), c.error);
        // The finish reports the end of the download, not its acceptance, so it is sent even when
        // the verification then fails.
        EXPECT_EQ(finished, 1);
    }
    EXPECT_TRUE(site.exit_codes().empty());
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(downloads_empty()) << "the rejected download is removed";
}

TEST_F(ServiceTest, AnUnreadableSignatureFailsBeforeTheDownload) {
    site.serve(HttpReply::text(200, "payload"));
    site.offer("1.0.4", std::nullopt, "no signature");
    int pieces = 0;
    auto status = service()->download_and_install(*checked(), [&](auto, auto) { ++pieces; }, {});
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().starts_with("invalid signature: ")) << status.error();
    EXPECT_EQ(pieces, 0);
    // A count of zero pieces would not rule out a request without a body, so the site's request
    // list is searched too.
    for (const auto& r : site.requests()) EXPECT_NE(r.target, "/installer");
}

TEST_F(ServiceTest, DownloadFaultsSendNoFinish) {
    const std::string body(5000, 'b');
    // The reply is set to stop after 1500 of its 5000 bytes, so the failure falls in the middle of
    // the body.
    HttpReply cut = HttpReply::text(200, body);
    cut.cut_after = 1500;
    cut.write_size = 500;
    struct Case {
        HttpReply reply;
        std::string path;
        std::string error_start;
    };
    const Case cases[] = {
        {cut, "/installer", "request or response body error"},
        {HttpReply::text(200, body), "/missing", "HTTP status client error (404 Not Found) for url ("},
        // A status that is no success fails even with a body that verifies.
        {HttpReply::text(300, body), "/installer", "unexpected HTTP status (300 Multiple Choices) for url ("},
        {HttpReply::text(304, ""), "/installer", "unexpected HTTP status (304 Not Modified) for url ("},
    };
    for (const auto& c : cases) {
        site.serve(c.reply);
        // The signature matches the full body, so a failure here comes from the transfer and not
        // from the verification.
        site.offer("1.0.4", std::nullopt, site.key.sign(body), c.path);
        std::uint64_t received = 0;
        int finished = 0;
        auto status = service()->download_and_install(
            *checked(), [&](std::uint64_t n, auto) { received += n; }, [&] { ++finished; });
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(status.error().starts_with(c.error_start)) << status.error();
        EXPECT_EQ(finished, 0);
        // The 300 reply carries all 5000 bytes, so this would fail if the body of a refused status
        // were passed on in full.
        EXPECT_LT(received, body.size());
    }
    EXPECT_TRUE(site.exit_codes().empty());
    EXPECT_TRUE(downloads_empty());
}

TEST_F(ServiceTest, PiecesArriveAsTheyComeWithTheAnnouncedTotal) {
    // A chunked body has no announced length.
    std::string body(3500, 'p');
    HttpReply chunked = HttpReply::text(200, body);
    chunked.framing = HttpReply::Framing::chunked;
    chunked.write_size = 1000;
    // With neither a length nor chunks, the end of the body is marked only by the closing
    // connection.
    HttpReply unframed = HttpReply::text(200, body);
    unframed.framing = HttpReply::Framing::none;
    for (const auto& reply : {chunked, unframed, HttpReply::text(200, body)}) {
        site.serve(reply);
        site.offer("1.0.4", std::nullopt, site.key.sign(body));
        std::uint64_t received = 0;
        std::vector<std::optional<std::uint64_t>> totals;
        auto status = service()->download_and_install(
            *checked(),
            [&](std::uint64_t n, std::optional<std::uint64_t> total) {
                EXPECT_GT(n, 0u);
                received += n;
                totals.push_back(total);
            },
            {});
        // The body is no program, so the start fails after the verification.
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(status.error().starts_with("failed to start the installer: ")) << status.error();
        EXPECT_EQ(received, body.size());
        // Without this, the loop over the totals below would pass on an empty list.
        ASSERT_FALSE(totals.empty());
        const std::optional<std::uint64_t> expected =
            reply.framing == HttpReply::Framing::content_length ? std::optional<std::uint64_t>(3500) : std::nullopt;
        for (const auto& t : totals) EXPECT_EQ(t, expected);
    }
    // The exit is requested only once the installer has started, so a failed start leaves the
    // program running.
    EXPECT_TRUE(site.exit_codes().empty());
}

}  // namespace
}  // namespace orvane::update
