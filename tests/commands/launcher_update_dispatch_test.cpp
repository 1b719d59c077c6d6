// The launcher update commands through the program's command table: each
// runs as a task, answers with its record's JSON or its error text, and its
// progress events reach a page that listens.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "../app/fake_app.hpp"
#include "app/dispatch.hpp"
#include "commands/launcher_update.hpp"
#include "support/loopback_server.hpp"
#include "support/minisign_signer.hpp"
#include "update/manifest.hpp"
#include "update/service.hpp"

namespace orvane::commands {
namespace {

namespace fs = std::filesystem;
using test::HttpReply;
using test::HttpRequest;
using test::LoopbackServer;

using testing_support::call;

TEST(LauncherUpdateCommands, AnswerThroughTheTable) {
    test::TempDir folder;
    test::SigningKey key;
    std::mutex mutex;
    std::string manifest = R"({"version":"1.0.3","url":"","signature":""})";
    std::string installer;
    LoopbackServer site([&](const HttpRequest& req) {
        std::lock_guard lock(mutex);
        if (req.target == "/latest.json") return HttpReply::text(200, manifest);
        if (req.target == "/installer") return HttpReply::text(200, installer);
        return HttpReply::text(404, "");
    });

    auto exits = std::make_shared<std::vector<int>>();
    auto settings = std::make_shared<update::ServiceSettings>();
    settings->endpoint = site.url("/latest.json");
    settings->public_key = key.public_key_base64();
    settings->current_version = "1.0.3";
    settings->download_root = folder.path();
    settings->client.env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    settings->exit_process = [exits](int code) { exits->push_back(code); };

    auto scripts = std::make_shared<testing_support::Scripts>();
    auto app = testing_support::fake_app(folder.path() / "data", scripts);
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
    {
        std::lock_guard lock(mutex);
        installer = "#!/bin/sh\ntouch '" + marker.string() + "'\n";
        manifest = update::manifest_to_json({"1.1.0", "Notes", site.url("/installer"), key.sign(installer)});
    }
    check = call(app, "check_launcher_update");
    EXPECT_EQ(check.json, R"({"available":true,"currentVersion":"1.0.3","version":"1.1.0","notes":"Notes"})");
    install = call(app, "install_launcher_update");
    ASSERT_TRUE(install.ok) << install.json;
    EXPECT_EQ(*exits, std::vector<int>{0});
    // Only because the injected end of the process returned is there an answer.
    EXPECT_EQ(install.json, R"({"updated":true,"status":"Launcher update installed"})");
    auto sent = scripts->take();
    ASSERT_GE(sent.size(), 3u);  // first, the pieces, finish
    for (const auto& s : sent) EXPECT_NE(s.find("launcher-update-progress"), std::string::npos);
    EXPECT_NE(sent.front().find("Downloading launcher update 1.1.0"), std::string::npos);
    EXPECT_NE(sent.back().find("Launcher update downloaded. Installing..."), std::string::npos);
    for (int i = 0; i < 3000 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(marker));

    // A failure answers its text.
    {
        std::lock_guard lock(mutex);
        manifest = update::manifest_to_json({"1.1.0", std::nullopt, site.url("/installer"), key.sign("other")});
    }
    install = call(app, "install_launcher_update");
    EXPECT_FALSE(install.ok);
    EXPECT_EQ(install.json, "\"failed to install launcher update: signature verification failed\"");
    EXPECT_EQ(exits->size(), 1u);
}

TEST(LauncherUpdateCommands, WithoutManagedSettingsTheConfiguredServiceIsUsed) {
    test::TempDir folder;
    const auto app = testing_support::fake_app(folder.path() / "data");
    // Obtaining the service reads the configured key and version; nothing
    // is fetched before a check.
    auto service = app::environment(app, app::no_store).updater();
    EXPECT_TRUE(service.ok()) << service.error();
}

}  // namespace
}  // namespace orvane::commands
