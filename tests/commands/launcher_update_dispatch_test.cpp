// The launcher update commands through the program's command table: each
// runs as a task, answers with its record's JSON or its error text, and its
// progress events reach a page that listens.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/dispatch.hpp"
#include "commands/launcher_update.hpp"
#include "support/eventually.hpp"
#include "support/fake_app.hpp"
#include "support/update_site.hpp"
#include "update/service.hpp"

namespace orvane::commands {
namespace {

namespace fs = std::filesystem;
using test::call;

TEST(LauncherUpdateCommands, AnswerThroughTheTable) {
    test::TempDir folder;
    test::UpdateSite site;
    site.set_manifest(R"({"version":"1.0.3","url":"","signature":""})");
    auto settings = std::make_shared<update::ServiceSettings>(site.settings(folder.path()));

    auto scripts = std::make_shared<test::Scripts>();
    auto app = test::fake_app(folder.path() / "data", scripts);
    app->manage<update::ServiceSettings>(settings);
    app->listen("launcher-update-progress");

    auto check = call(app, "check_launcher_update");
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.json, R"({"available":false,"currentVersion":"1.0.3","version":null,"notes":null})");
    auto install = call(app, "install_launcher_update");
    EXPECT_TRUE(install.ok);
    EXPECT_EQ(install.json, R"({"updated":false,"status":"Launcher is already up to date"})");
    EXPECT_TRUE(scripts->take().empty());

    const fs::path marker = folder.path() / "installed";
    site.publish("1.1.0", "Notes", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    check = call(app, "check_launcher_update");
    EXPECT_EQ(check.json, R"({"available":true,"currentVersion":"1.0.3","version":"1.1.0","notes":"Notes"})");
    install = call(app, "install_launcher_update");
    ASSERT_TRUE(install.ok) << install.json;
    EXPECT_EQ(site.exit_codes(), std::vector<int>{0});
    // Only because the injected end of the process returned is there an answer.
    EXPECT_EQ(install.json, R"({"updated":true,"status":"Launcher update installed"})");
    auto sent = scripts->take();
    ASSERT_GE(sent.size(), 3u);  // first, the pieces, finish
    for (const auto& s : sent) EXPECT_NE(s.find("launcher-update-progress"), std::string::npos);
    EXPECT_NE(sent.front().find("Downloading launcher update 1.1.0"), std::string::npos);
    EXPECT_NE(sent.back().find("Launcher update downloaded. Installing..."), std::string::npos);
    EXPECT_TRUE(test::eventually([&] { return fs::exists(marker); }));

    // A failure answers its text.
    site.offer("1.1.0", std::nullopt, site.key.sign("other"));
    install = call(app, "install_launcher_update");
    EXPECT_FALSE(install.ok);
    EXPECT_EQ(install.json, "\"failed to install launcher update: signature verification failed\"");
    EXPECT_EQ(site.exit_codes().size(), 1u);
}

TEST(LauncherUpdateCommands, WithoutManagedSettingsTheConfiguredServiceIsUsed) {
    test::TempDir folder;
    const auto app = test::fake_app(folder.path() / "data");
    // Obtaining the service reads the configured key and version; nothing
    // is fetched before a check.
    auto service = app::environment(app, app::no_store).updater();
    EXPECT_TRUE(service.ok()) << service.error();
}

}  // namespace
}  // namespace orvane::commands
