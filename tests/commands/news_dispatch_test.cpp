// The news commands in the program's command table.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "app/dispatch.hpp"
#include "store/app_store.hpp"
#include "support/fake_app.hpp"

namespace orvane::commands {
namespace {

TEST(NewsCommands, ListNewsAnswersTheStoredItemsAsCompactJson) {
    test::TempDir folder;
    auto app = test::fake_app(folder.path() / "data");
    AppData data;
    NewsItem item;
    item.id = "pr-3";
    item.title = "#3 Menu";
    item.date = "2024-05-01";
    item.excerpt = "Menu";
    // The third member, the alt text, is left unset to show that null is written inside nested
    // records too.
    item.media = {{"video", "https://x.io/v.mp4", std::nullopt}};
    data.news = {item};
    app->manage<store::AppStore>(std::make_shared<store::AppStore>(data));

    // Shared between the test and the responder, which also keeps the lambda copyable.
    auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto future = promise->get_future();
    app::Invoke invoke;
    invoke.command = "list_news";
    invoke.args = json::parse("{}").value();
    invoke.app = app;
    invoke.responder = app::Responder([promise](bool ok, std::string json) { promise->set_value({ok, json}); });
    // This has to stop the test on false: the test holds the promise as well, so without an answer
    // get() below would wait for ever instead of throwing.
    ASSERT_TRUE(app::handle_invoke(std::move(invoke)));
    const auto [ok, json] = future.get();
    EXPECT_TRUE(ok);
    EXPECT_EQ(json,
              R"([{"id":"pr-3","title":"#3 Menu","date":"2024-05-01","excerpt":"Menu","prNumber":null,"prUrl":null,)"
              R"("prBody":null,"prBodyMarkdown":"","media":[{"type":"video","url":"https://x.io/v.mp4","alt":null}],)"
              R"("prAuthor":null,"mergedAt":null}])");
}

TEST(NewsCommands, KindsInTheTable) {
    const auto& table = app::command_table();
    // An unknown name is recorded as a failure and then answered with sync, so that the end
    // iterator is never dereferenced.
    auto kind_of = [&](std::string_view name) {
        auto it = std::find_if(table.begin(), table.end(), [&](const app::Command& c) { return c.name == name; });
        EXPECT_NE(it, table.end()) << name;
        return it == table.end() ? app::Kind::sync : it->kind;
    };
    // Listing just reads the store, while the refresh waits for the network and so must not be a
    // sync command.
    EXPECT_EQ(kind_of("list_news"), app::Kind::sync);
    EXPECT_EQ(kind_of("refresh_news_mock"), app::Kind::async);
}

}  // namespace
}  // namespace orvane::commands
