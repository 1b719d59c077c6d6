// The game and worlds commands through the program's command table: their
// arguments are extracted as the table says and each answers its call with
// the result's JSON or the error text.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/dispatch.hpp"
#include "platform/windows_program.hpp"
#include "store/app_store.hpp"
#include "support/eventually.hpp"
#include "support/fake_app.hpp"
#include "support/files.hpp"
#include "support/processes.hpp"
#include "support/release_site.hpp"
#include "support/temp_tree.hpp"
#include "support/windows_game.hpp"
#include "support/zip_writer.hpp"

namespace orvane::commands {
namespace {

using test::Answer;

// Runs commands through the real command table against a fake app whose data folder lies in a temp
// tree. The store is built by its member initializer before the constructor body hands it to the
// app, so a test can change store_ directly and the commands see the change.
class GameTable : public ::testing::Test {
protected:
    GameTable() {
        app_ = test::fake_app(tree_ / "data");
        app_->manage(store_);
    }
    // Sends one command with its arguments as JSON text and returns a copy of the answer. The
    // answer must be there when handle_invoke returns, so this helper only suits commands that
    // reply before returning.
    Answer call(const std::string& command, const std::string& args) {
        auto answer = std::make_shared<Answer>();
        EXPECT_TRUE(app::handle_invoke(test::make_call(app_, command, args, answer))) << command;
        EXPECT_TRUE(answer->answered) << command;
        return *answer;
    }

    test::TempTree tree_;
    std::shared_ptr<store::AppStore> store_ = std::make_shared<store::AppStore>(store::default_app_data());
    std::shared_ptr<app::AppHandle> app_;
};

// These arguments fail while they are being read, so the command body never runs. With nothing
// installed, the body would have answered "game is not installed yet" instead.
TEST_F(GameTable, RefusedRequests) {
    const struct {
        const char* args;
        const char* cause;
    } cases[] = {
        {R"({"req": 5})", "invalid type: integer `5`, expected struct LaunchRequest"},
        {R"({"req": "p-1"})", "invalid type: string \\\"p-1\\\", expected struct LaunchRequest"},
        {R"({"req": {"profileId": 7}})", "invalid type: integer `7`, expected a string"},
        {R"({"req": ["p-1", "p-2"]})", "invalid length 2, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        const auto answer = call("launch_game_mock", c.args);
        EXPECT_FALSE(answer.ok);
        // The error itself is sent as a JSON string. That is why the expected text carries outer
        // quotes and why the quotes around p-1 in the causes above are preceded by a backslash.
        EXPECT_EQ(answer.json, std::string("\"invalid args `req` for command `launch_game_mock`: ") + c.cause + "\"")
            << c.args;
    }
    // rfind with position 0 matches only at the start, so this is a prefix check and whatever
    // follows "with 1 element" is left open.
    EXPECT_EQ(call("launch_game_mock", R"({"req": []})").json.rfind("\"invalid args `req` for command `launch_game_mock`: invalid length 0, expected struct LaunchRequest with 1 element", 0), 0u);
}

// The order matters: the refusals need a store with nothing installed, then the same store gets an
// install path for the export and the launch.
TEST_F(GameTable, BodiesAnswerThroughTheTable) {
    // All five forms are valid requests: no req, null, an empty object, an array holding null and
    // an id no profile has. Each one reaches the body, which refuses for lack of an installed game
    // before the profile could matter.
    for (const char* args : {"{}", R"({"req": null})", R"({"req": {}})", R"({"req": [null]})", R"({"req": {"profileId": "p-9"}})"}) {
        const auto answer = call("launch_game_mock", args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.json, "\"game is not installed yet; download nightly first\"") << args;
    }
    EXPECT_EQ(call("terminate_game_instance", "{}").json, "\"game is not running\"");
    EXPECT_EQ(call("uninstall_game", "{}").json, "\"game is not installed\"");
    EXPECT_EQ(call("export_worlds", R"({"destinationPath": null})").json,
              "\"game is not installed yet; worlds export unavailable\"");
    const auto status = call("set_status", R"({"status": " x "})");
    EXPECT_TRUE(status.ok);
    EXPECT_EQ(status.json, "null");
    EXPECT_EQ(store_->lock()->data().launcher.status, " x ");

    const auto build = tree_.dir("build");
    tree_.file("build/GameHDD/w.dat", "w");
    {
        // The guard lives only in this block, so the test no longer holds the store's lock when
        // the next command needs the install path.
        auto guard = store_->lock();
        guard->data().launcher.installed_file_path = build.native();
    }
    const auto exported = call("export_worlds", R"({"destinationPath": ")" + (tree_ / "dest").native() + R"("})");
    EXPECT_TRUE(exported.ok) << exported.json;
    EXPECT_NE(exported.json.find(R"x("status":"Worlds exported to 1 folder(s)")x"), std::string::npos);

    // The executable is added only now, because the export above needs just the GameHDD folder
    // while a launch needs something to start.
    tree_.script("build/game.exe", "exit 0");
    const auto launched = call("launch_game_mock", R"({"req": ["p-1"]})");
    EXPECT_TRUE(launched.ok) << launched.json;
    EXPECT_EQ(launched.json, R"({"launched":true,"status":"Playing with profile Tobrin..."})");
    // The watcher has saved once the lock shows its status (it saves while
    // holding the lock).
    for (bool closed = false; !closed;) {
        // The guard is a temporary that ends with this statement, so the lock is free during the
        // sleep and the watcher can get in to store its status.
        closed = store_->lock()->data().launcher.status == "Game closed (exit code 0)";
        if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Takes one Windows game through its whole life with the real commands: downloaded from a local
// release site, started under Wine, watched until it exits, started again and stopped together
// with its child.
TEST(WinePlay, InstallPlayWatchAndStopTheWindowsGame) {
    namespace fs = std::filesystem;
    test::TempTree tree;
    const auto prefix = test::shared_wine_prefix();
    ::unsetenv("WINEPREFIX");
    // The launcher's own prefix in its data folder is the run's shared one.
    tree.link("data/" + std::string(platform::kOwnWinePrefix), prefix);

    // The 7 in the game's config returns below as the exit code in "Game closed (exit code 7)",
    // which shows that the code passes through Wine to the watcher.
    const std::string zip = test::stored_zip({{"Windows64/", ""},
                                              {"Windows64/GameHDD/", ""},
                                              {"Game.exe", test::read_file(test::windows_game_exe())},
                                              {"game.cfg", test::game_config_text({7, 0, std::nullopt})}});
    test::ReleaseSite site;
    site.release(5, "nightly", {{"ZKEWindows64.zip", "/ZKEWindows64.zip", zip.size()}});
    site.route("/ZKEWindows64.zip", test::HttpReply::text(200, zip));

    auto scripts = std::make_shared<test::Scripts>();
    auto app = test::fake_app(tree / "data", scripts);
    auto data = store::default_app_data();
    data.settings.install_path = (tree / "install").string();
    data.settings.release_api_url = site.url("/release");
    // The name is padded on purpose. The status line keeps the blanks as stored, while
    // username.txt and the name the game reports are the trimmed "Mira".
    data.profiles.insert(data.profiles.begin(), Profile{"p-2", "  Mira  ", std::nullopt, "2026-03-09"});
    data.launcher.active_profile_id = "p-2";
    auto store = std::make_shared<store::AppStore>(data);
    app->manage(store);
    app->listen("game-state-changed");
    // Returns a copy taken under the lock, so polling it never keeps the watcher waiting for
    // longer than one read.
    const auto status = [&] { return store->lock()->data().launcher.status; };

    // Installed from the Windows ZIP: no run bit on the game.
    const auto installed = test::call(app, "download_nightly_release");
    ASSERT_TRUE(installed.ok) << installed.json;
    const fs::path game_dir = tree / "install/ZKEWindows64";
    ASSERT_TRUE(fs::exists(game_dir / "Game.exe"));
    EXPECT_EQ(fs::status(game_dir / "Game.exe").permissions() & fs::perms::owner_exec, fs::perms::none);
    // Installing does not create username.txt; the first launch below writes it.
    EXPECT_FALSE(fs::exists(game_dir / "username.txt"));

    // Played and watched.
    const auto played = test::call(app, "launch_game_mock", R"({"req": {"profileId": "p-2"}})");
    ASSERT_TRUE(played.ok) << played.json;
    EXPECT_EQ(played.json, R"({"launched":true,"status":"Playing with profile   Mira  ..."})");
    ASSERT_TRUE(test::eventually([&] { return status() == "Game closed (exit code 7)"; })) << status();
    EXPECT_FALSE(store->lock()->data().launcher.is_playing);
    const auto marker = test::read_marker(game_dir);
    EXPECT_EQ(marker.at("args"), "0");
    // The game runs in the launcher's current directory, not in its own folder, and sees that path
    // in Windows form.
    EXPECT_EQ(marker.at("cwd"), test::windows_path(fs::current_path()));
    EXPECT_EQ(marker.at("user"), "Mira");
    EXPECT_EQ(test::read_file(game_dir / "username.txt"), "Mira");
    // The watcher stores the status before it sends the event.
    EXPECT_TRUE(test::eventually([&] {
        // The payload is searched for inside each script, because the event reaches the page
        // wrapped in other script text.
        for (const auto& script : scripts->take()) {
            if (script.find(R"x({"isPlaying":false,"status":"Game closed (exit code 7)"})x") != std::string::npos) return true;
        }
        return false;
    }));

    // Played again, it stays up with a Windows child; Stop ends all of it.
    test::write_game_config(game_dir, {0, 120000, 120000});
    ASSERT_TRUE(test::call(app, "launch_game_mock").ok);
    // The child writes this file, so waiting for it makes sure the child exists before it is
    // counted and before Stop is tried.
    ASSERT_TRUE(test::eventually([&] { return fs::exists(game_dir / "child.txt"); }));
    const std::string child_line = test::windows_path(game_dir) + "\\Game.exe child";
    ASSERT_EQ(test::processes_mentioning(child_line).size(), 1u);
    const auto stopped = test::call(app, "terminate_game_instance");
    ASSERT_TRUE(stopped.ok) << stopped.json;
    EXPECT_EQ(stopped.json, R"({"launched":false,"status":"Game termination requested"})");
    // The processes may take a moment to vanish after the command has answered, so this check
    // polls. Once the prefix is empty, the two checks after it can look just once.
    EXPECT_TRUE(test::eventually([&] { return test::processes_in_prefix(prefix).empty(); }));
    EXPECT_TRUE(test::processes_mentioning(game_dir.string()).empty());
    EXPECT_TRUE(test::processes_mentioning(child_line).empty());
    // The command and the watcher both write a status and either may come last, so both texts are
    // accepted. The exit code after a stop is left open.
    ASSERT_TRUE(test::eventually([&] { return status().rfind("Game closed", 0) == 0 || status() == "Game termination requested"; }));
    EXPECT_FALSE(store->lock()->data().launcher.is_playing);
    EXPECT_EQ(store->lock()->data().launcher.running_pid, std::nullopt);
}

}  // namespace
}  // namespace orvane::commands
