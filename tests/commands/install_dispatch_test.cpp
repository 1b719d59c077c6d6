// The install commands through the program's command table: each runs as a
// task and answers its call with the result's JSON or the error text, and
// the download's events reach a page that listens.
#include <gtest/gtest.h>

#include "app/dispatch.hpp"
#include "store/app_store.hpp"
#include "support/fake_app.hpp"
#include "support/release_site.hpp"

namespace orvane::commands {
namespace {

using test::call;
using test::HttpReply;

TEST(InstallCommands, AnswerThroughTheTable) {
    test::TempDir folder;
    test::ReleaseSite site;
    site.release(5, "nightly", {{"setup.exe", "/setup.exe"}});
    const std::string asset_url = site.url("/setup.exe");

    auto scripts = std::make_shared<test::Scripts>();
    auto app = test::fake_app(folder.path() / "data", scripts);
    auto data = store::default_app_data();
    data.settings.install_path = (folder.path() / "install").string();
    data.settings.release_api_url = site.url("/release");
    app->manage<store::AppStore>(std::make_shared<store::AppStore>(data));

    auto state = call(app, "get_primary_action_state");
    EXPECT_TRUE(state.ok);
    EXPECT_EQ(state.json,
              R"({"action":"download","label":"download","installed":false,"updateAvailable":false,"installedVersion":null,"latestVersion":"nightly"})");
    EXPECT_EQ(call(app, "check_for_updates").json, state.json);

    // A failure answers its text.
    auto failed = call(app, "download_nightly_release");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.json, "\"asset download returned error: HTTP status client error (404 Not Found) for url (" +
                               asset_url + ")\"");

    // A page that listens gets the events.
    app->listen("download-progress");
    scripts->take();
    site.route("/setup.exe", HttpReply::text(200, "MZ"));
    auto done = call(app, "download_nightly_release");
    ASSERT_TRUE(done.ok) << done.json;
    const std::string file = (folder.path() / "install" / "setup.exe").string();
    EXPECT_EQ(done.json, "{\"downloaded\":true,\"version\":\"nightly\",\"filePath\":\"" + file +
                             "\",\"status\":\"Nightly nightly downloaded to " + file + "\"}");
    auto sent = scripts->take();
    ASSERT_EQ(sent.size(), 4u);  // prepare, start, one chunk, completed
    EXPECT_NE(sent.front().find("download-progress"), std::string::npos);
    EXPECT_NE(sent.front().find("\"stage\":\"prepare\""), std::string::npos);
    EXPECT_NE(sent.back().find("\"stage\":\"completed\""), std::string::npos);
    EXPECT_EQ(call(app, "get_primary_action_state").json,
              R"({"action":"play","label":"play","installed":true,"updateAvailable":false,"installedVersion":"nightly","latestVersion":"nightly"})");
}

}  // namespace
}  // namespace orvane::commands
