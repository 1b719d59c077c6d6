// The game and worlds commands through the program's command table: their
// arguments are extracted as the table says and each answers its call with
// the result's JSON or the error text.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../app/fake_app.hpp"
#include "../platform/temp_tree.hpp"
#include "app/dispatch.hpp"
#include "store/app_store.hpp"

namespace orvane::commands {
namespace {

using testing_support::Answer;

class GameTable : public ::testing::Test {
protected:
    GameTable() {
        app_ = testing_support::fake_app(tree_ / "data");
        app_->manage(store_);
    }
    Answer call(const std::string& command, const std::string& args) {
        auto answer = std::make_shared<Answer>();
        EXPECT_TRUE(app::handle_invoke(testing_support::make_call(app_, command, args, answer))) << command;
        EXPECT_TRUE(answer->answered) << command;
        return *answer;
    }

    orvane::testing::TempTree tree_;
    std::shared_ptr<store::AppStore> store_ = std::make_shared<store::AppStore>(store::default_app_data());
    std::shared_ptr<app::AppHandle> app_;
};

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
        EXPECT_EQ(answer.json, std::string("\"invalid args `req` for command `launch_game_mock`: ") + c.cause + "\"")
            << c.args;
    }
    EXPECT_EQ(call("launch_game_mock", R"({"req": []})").json.rfind("\"invalid args `req` for command `launch_game_mock`: invalid length 0, expected struct LaunchRequest with 1 element", 0), 0u);
}

TEST_F(GameTable, BodiesAnswerThroughTheTable) {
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
        auto guard = store_->lock();
        guard->data().launcher.installed_file_path = build.native();
    }
    const auto exported = call("export_worlds", R"({"destinationPath": ")" + (tree_ / "dest").native() + R"("})");
    EXPECT_TRUE(exported.ok) << exported.json;
    EXPECT_NE(exported.json.find(R"x("status":"Worlds exported to 1 folder(s)")x"), std::string::npos);

    tree_.script("build/game.exe", "exit 0");
    const auto launched = call("launch_game_mock", R"({"req": ["p-1"]})");
    EXPECT_TRUE(launched.ok) << launched.json;
    EXPECT_EQ(launched.json, R"({"launched":true,"status":"Playing with profile Tobrin..."})");
    // The watcher has saved once the lock shows its status (it saves while
    // holding the lock).
    for (bool closed = false; !closed;) {
        closed = store_->lock()->data().launcher.status == "Game closed (exit code 0)";
        if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace
}  // namespace orvane::commands
