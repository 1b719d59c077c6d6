// The news commands against a real HTTP server on 127.0.0.1 that stands in
// for the GitHub REST API, with a real data folder.
#include "commands/news.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

#include "support/files.hpp"
#include "support/loopback_server.hpp"
#include "support/poisoned_store.hpp"
#include "support/temp_dir.hpp"

namespace orvane::commands {
namespace {

using test::HttpReply;
using test::HttpRequest;
using test::LoopbackServer;

// Ends in "page=" so that a test can append the number and compare the whole target or error text.
constexpr const char* kQuery = "?state=closed&sort=updated&direction=desc&per_page=100&page=";

// A client that sees no proxy variables.
net::ClientOptions no_proxy() {
    net::ClientOptions o;
    // Bounds the wait, so that a server which goes silent fails a test instead of hanging it.
    o.stall_limit = std::chrono::seconds(5);
    // Answers unset for each name, so a proxy configured on the machine cannot divert the requests
    // meant for 127.0.0.1.
    o.env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    return o;
}

// One record as the API would list it. An unmerged one has a null merged_at, which is what the
// refresh goes by. The labels and the head are extra fields that the reader has to skip.
std::string pull_json(std::uint64_t number, bool merged) {
    std::string n = std::to_string(number);
    return "{\"number\":" + n + ",\"title\":\"PR " + n + "\",\"body\":\"Body of " + n +
           "\",\"merged_at\":" + (merged ? "\"2024-05-01T10:00:00Z\"" : "null") +
           ",\"html_url\":\"https://github.com/brackwen/VoxhollowConsoles/pull/" + n +
           "\",\"user\":{\"login\":\"dev" + n + "\"},\"labels\":[{\"name\":\"x\"}],\"head\":{\"sha\":\"abc\"}}";
}

// A page of `count` pull requests numbered from `first`; `merged(i)` tells
// whether the i-th (from 0) is merged.
std::string page_json(std::uint64_t first, int count, const std::function<bool(int)>& merged) {
    std::string s = "[";
    for (int i = 0; i < count; ++i) {
        if (i) s += ",";
        s += pull_json(first + static_cast<std::uint64_t>(i), merged(i));
    }
    return s + "]";
}

auto all = [](int) { return true; };
auto none = [](int) { return false; };

// The page number of a request's target, or 0.
int page_of(const HttpRequest& req) {
    // The leading "&" keeps this from matching inside "per_page=", and 6 is the length of
    // "&page=". For a target ending in "&page=12" the result is 12.
    const auto at = req.target.rfind("&page=");
    return at == std::string::npos ? 0 : std::atoi(req.target.c_str() + at + 6);
}

// A server answering each page from a table; pages not in it get "[]".
struct FakeApi {
    explicit FakeApi(std::map<int, HttpReply> pages)
        : pages_(std::move(pages)), server([this](const HttpRequest& req) {
              auto it = pages_.find(page_of(req));
              return it == pages_.end() ? HttpReply::text(200, "[]") : it->second;
          }) {}
    std::string base() const { return server.url(""); }
    // In order of arrival, so the tests can check both where the refresh stopped and that it asked
    // for the pages in turn.
    std::vector<int> pages_requested() const {
        std::vector<int> v;
        for (const auto& r : server.requests()) v.push_back(page_of(r));
        return v;
    }
    // Declared before the server, whose handler reads it: the table is ready before the first
    // request and is destroyed only after the server.
    std::map<int, HttpReply> pages_;
    LoopbackServer server;
};

HttpReply ok(std::string body) { return HttpReply::text(200, std::move(body)); }

// What the store holds before a refresh. Its id has no "pr-" prefix, so it can't be mistaken for a
// fetched item.
NewsItem old_item() {
    NewsItem item;
    item.id = "welcome";
    item.title = "Welcome";
    item.date = "2024-01-01";
    item.excerpt = "Old news";
    return item;
}

struct Fixture : ::testing::Test {
    test::TempDir temp;
    // Names a folder that the fixture does not create, so a save has to create it, and its absence
    // shows that nothing was saved.
    store::DataDirResolver data_dir = [this]() -> Result<std::filesystem::path> { return temp.path() / "data"; };
    std::shared_ptr<store::AppStore> shared_store = std::make_shared<store::AppStore>([] {
        AppData d;
        d.news = {old_item()};
        return d;
    }());
    // Bound to the object above, so it has to stay declared after shared_store.
    store::AppStore& store = *shared_store;

    // What the bodies reach, with the news read from `api_base`.
    Env env(const std::string& api_base = news::kGithubApiBase) const {
        Env e;
        e.store = shared_store;
        e.data_dir = data_dir;
        e.http = no_proxy();
        e.news_api = api_base;
        return e;
    }
    Result<std::vector<NewsItem>> refresh(const FakeApi& api) { return refresh_news_mock(env(api.base())); }
    // Reads through the command itself. The value is taken without a check, so a test that expects
    // the listing to fail calls list_news directly.
    std::vector<NewsItem> stored() { return list_news(env()).value(); }
    std::string data_file() { return test::read_file(temp.path() / "data" / "launcher_data.json"); }
    // A failed refresh must touch neither copy. The old item is only seeded in memory, so a data
    // file of any content would mean that something was saved.
    void expect_unchanged() {
        EXPECT_EQ(stored(), std::vector<NewsItem>{old_item()});
        EXPECT_FALSE(std::filesystem::exists(temp.path() / "data" / "launcher_data.json"));
    }
};

std::vector<std::string> ids(const std::vector<NewsItem>& items) {
    std::vector<std::string> v;
    for (const auto& i : items) v.push_back(i.id);
    return v;
}

// Both ends are included: id_range(101, 105) gives five ids.
std::vector<std::string> id_range(int first, int last) {
    std::vector<std::string> v;
    for (int i = first; i <= last; ++i) v.push_back("pr-" + std::to_string(i));
    return v;
}

using NewsRefresh = Fixture;

TEST_F(NewsRefresh, SendsTheListRequestWithTheTwoHeadersOnly) {
    FakeApi api({{1, ok("[" + pull_json(1, true) + "]")}});
    ASSERT_TRUE(refresh(api));
    const auto requests = api.server.requests();
    ASSERT_EQ(requests.size(), 2u);  // page 1, then the empty page 2
    const HttpRequest& r = requests[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, std::string("/repos/brackwen/VoxhollowConsoles/pulls") + kQuery + "1");
    EXPECT_EQ(requests[1].target, std::string("/repos/brackwen/VoxhollowConsoles/pulls") + kQuery + "2");
    EXPECT_EQ(r.header("User-Agent"), "OrvaneLauncher/0.1");
    EXPECT_EQ(r.header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(r.header_count("Accept"), 1u);
    // The request is anonymous and asks for no compression.
    EXPECT_FALSE(r.header("Authorization"));
    EXPECT_FALSE(r.header("Accept-Encoding"));
}

TEST_F(NewsRefresh, FirstPageEmpty) {
    // An empty array with spaces in it still counts as an empty page. Finding nothing is an error,
    // so the old list is kept instead of being replaced by an empty one.
    FakeApi api({{1, ok(" [ ] ")}});
    auto r = refresh(api);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "no merged pull requests found");
    EXPECT_EQ(api.pages_requested(), (std::vector<int>{1}));
    expect_unchanged();
}

TEST_F(NewsRefresh, FiveFullPagesWithoutMergedPullRequests) {
    std::map<int, HttpReply> pages;
    // Six pages are on offer, but the refresh gives up after the fifth, so the sixth must not be
    // requested.
    for (int p = 1; p <= 6; ++p) pages[p] = ok(page_json(static_cast<std::uint64_t>(p) * 100, 100, none));
    FakeApi api(std::move(pages));
    auto r = refresh(api);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "no merged pull requests found");
    EXPECT_EQ(api.pages_requested(), (std::vector<int>{1, 2, 3, 4, 5}));
    expect_unchanged();
}

TEST_F(NewsRefresh, FifteenMergedOnPageOneCostOneRequest) {
    // 40 records, every other one merged: the 15th merged one is record 29,
    // and the rest of the page is dropped.
    FakeApi api({{1, ok(page_json(1, 40, [](int i) { return i % 2 == 0; }))}});
    auto r = refresh(api);
    ASSERT_TRUE(r) << r.error();
    std::vector<std::string> expected;
    // Record i has the number i + 1, so the even positions 0 to 28 give pr-1, pr-3 and so on up to
    // pr-29, fifteen in all.
    for (int i = 0; i < 30; i += 2) expected.push_back("pr-" + std::to_string(1 + i));
    EXPECT_EQ(ids(*r), expected);
    EXPECT_EQ(api.pages_requested(), (std::vector<int>{1}));
    // Replaced in memory and saved.
    EXPECT_EQ(stored(), *r);
    auto file = app_data_from_json(data_file());
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->news, *r);
}

TEST_F(NewsRefresh, FewMergedThenAnEmptyPage) {
    FakeApi api({{1, ok(page_json(1, 40, [](int i) { return i == 3 || i == 17 || i == 39; }))}, {2, ok("[]")}});
    auto r = refresh(api);
    ASSERT_TRUE(r) << r.error();
    // Positions 3, 17 and 39 hold the numbers 4, 18 and 40. Three items are enough for success
    // once the empty page ends the search.
    EXPECT_EQ(ids(*r), (std::vector<std::string>{"pr-4", "pr-18", "pr-40"}));
    EXPECT_EQ(api.pages_requested(), (std::vector<int>{1, 2}));
}

TEST_F(NewsRefresh, AShortPageDoesNotEndTheLoop) {
    // Two records are far fewer than the hundred asked for, yet the refresh goes on. Only an empty
    // page, fifteen merged items or the limit of five pages ends it.
    FakeApi api({{1, ok(page_json(1, 2, all))}, {2, ok(page_json(101, 3, all))}, {3, ok("[]")}});
    auto r = refresh(api);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(ids(*r), (std::vector<std::string>{"pr-1", "pr-2", "pr-101", "pr-102", "pr-103"}));
    EXPECT_EQ(api.pages_requested(), (std::vector<int>{1, 2, 3}));
}

TEST_F(NewsRefresh, StopsInsideThePageThatCompletesFifteen) {
    FakeApi api({{1, ok(page_json(1, 10, all))}, {2, ok(page_json(101, 12, all))}, {3, ok(page_json(201, 5, all))}});
    auto r = refresh(api);
    ASSERT_TRUE(r) << r.error();
    // Page 1 gives ten items and page 2 the missing five of its twelve, so the list ends at pr-105
    // and page 3 is not requested.
    auto expected = id_range(1, 10);
    for (auto& id : id_range(101, 105)) expected.push_back(id);
    EXPECT_EQ(ids(*r), expected);
    EXPECT_EQ(api.pages_requested(), (std::vector<int>{1, 2}));
}

TEST_F(NewsRefresh, ABadRecordOnPageThreeDiscardsEverything) {
    // The record on page 3 lacks its html_url. That fails the whole refresh, including the six
    // good items already read, and page 4 is not requested.
    FakeApi api({{1, ok(page_json(1, 3, all))},
                 {2, ok(page_json(101, 3, all))},
                 {3, ok(R"([{"number": 201, "title": "t", "merged_at": "2024-05-01T00:00:00Z"}])")},
                 {4, ok(page_json(301, 20, all))}});
    auto r = refresh(api);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "failed to parse pull requests response: error decoding response body");
    EXPECT_EQ(api.pages_requested(), (std::vector<int>{1, 2, 3}));
    expect_unchanged();
}

TEST_F(NewsRefresh, MalformedBodies) {
    // Among these are an object where an array is expected, an array that breaks off after its
    // comma, and a title holding a lone lead byte, which is not valid UTF-8.
    for (const std::string& body : std::vector<std::string>{"", "not json", "{\"message\": \"x\"}", "[] trailing", "[1, 2]",
                             "[" + pull_json(1, true) + ",", "[{\"number\":1,\"title\":\"\xc3\",\"html_url\":\"u\"}]"}) {
        SCOPED_TRACE(body);
        FakeApi api({{1, ok(body)}});
        auto r = refresh(api);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "failed to parse pull requests response: error decoding response body");
    }
    // Once after the loop is enough, since all the bodies were tried on the same store.
    expect_unchanged();
}

TEST_F(NewsRefresh, ABodyCutShortIsAParseFailure) {
    HttpReply cut = ok(page_json(1, 5, all));
    // The JSON that arrives is complete; just the declared length is 100 bytes too long. The error
    // must therefore name the transfer and not the decoding.
    cut.declared_length = cut.body.size() + 100;
    FakeApi api({{1, cut}});
    auto r = refresh(api);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "failed to parse pull requests response: request or response body error");
    expect_unchanged();
}

TEST_F(NewsRefresh, ErrorStatusOnPageTwoDiscardsPageOne) {
    FakeApi api({{1, ok(page_json(1, 5, all))}, {2, HttpReply::text(403, R"({"message":"rate limited"})")}});
    auto r = refresh(api);
    ASSERT_FALSE(r);
    // The address in the text is that of the page that failed, here page 2, with its query.
    EXPECT_EQ(r.error(), "pull request endpoint returned error: HTTP status client error (403 Forbidden) for url (" +
                             api.base() + "/repos/brackwen/VoxhollowConsoles/pulls" + kQuery + "2)");
    EXPECT_EQ(api.pages_requested(), (std::vector<int>{1, 2}));
    expect_unchanged();
}

TEST_F(NewsRefresh, ServerErrorStatus) {
    FakeApi api({{1, HttpReply::text(502, "")}});
    auto r = refresh(api);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "pull request endpoint returned error: HTTP status server error (502 Bad Gateway) for url (" +
                             api.base() + "/repos/brackwen/VoxhollowConsoles/pulls" + kQuery + "1)");
}

TEST_F(NewsRefresh, NothingListening) {
    // Finds a port with no listener: binding to port 0 lets the system pick a free one,
    // getsockname tells which, and closing the socket gives it up again.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    auto r = refresh_news_mock(env(base));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "failed to fetch pull requests: error sending request for url (" + base +
                             "/repos/brackwen/VoxhollowConsoles/pulls" + kQuery + "1)");
    expect_unchanged();
}

TEST_F(NewsRefresh, ReplacesTheWholeListAndAnswersItsJson) {
    // The merge time is 22:30 at five hours behind UTC, which is 03:30 UTC on the next day, so the
    // date becomes 2024-05-02 while mergedAt keeps the text as sent. A null body turns into empty
    // strings, and the excerpt falls back to the number.
    FakeApi api({{1, ok(R"([{"number": 5, "title": "Menu", "body": null, "merged_at": "2024-05-01T22:30:00-05:00",
                             "html_url": "https://github.com/brackwen/VoxhollowConsoles/pull/5", "user": null,
                             "extra": {"deep": [1, {"x": null}]}}])")}});
    auto r = refresh(api);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(json::to_text(*r),
              R"([{"id":"pr-5","title":"#5 Menu","date":"2024-05-02","excerpt":"Merged pull request #5","prNumber":5,)"
              R"("prUrl":"https://github.com/brackwen/VoxhollowConsoles/pull/5","prBody":"","prBodyMarkdown":"",)"
              R"("media":[],"prAuthor":null,"mergedAt":"2024-05-01T22:30:00-05:00"}])");
    EXPECT_EQ(stored(), *r);  // the old item is gone, nothing merged
}

TEST_F(NewsRefresh, AFailedSaveKeepsTheNewListInMemory) {
    // The data folder's place is taken by a file, so creating it fails.
    std::ofstream(temp.path() / "data") << "in the way";
    FakeApi api({{1, ok(page_json(1, 2, all))}});
    auto r = refresh(api);
    ASSERT_FALSE(r);
    // Just the start is compared, as the rest depends on the system's own message.
    EXPECT_EQ(r.error().rfind("failed to create data dir: ", 0), 0u) << r.error();
    // The list is replaced in memory before the save is tried, and a failed save does not bring
    // the old one back.
    EXPECT_EQ(ids(stored()), (std::vector<std::string>{"pr-1", "pr-2"}));
}

TEST_F(NewsRefresh, APoisonedLockAfterTheRequests) {
    test::poison(store);
    FakeApi api({{1, ok(page_json(1, 2, all))}});
    auto r = refresh(api);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), test::kPoisonedStore);
    // Both pages were fetched before the store's lock was found poisoned, so the refresh does not
    // touch the store until the requests are done.
    EXPECT_EQ(api.pages_requested(), (std::vector<int>{1, 2}));

    auto listed = list_news(env());
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), test::kPoisonedStore);
}

TEST_F(NewsRefresh, ListNewsAnswersTheStoredListWithoutNetwork) {
    // No server is set up here, so the seeded item can only have come from the store.
    EXPECT_EQ(stored(), std::vector<NewsItem>{old_item()});
}

}  // namespace
}  // namespace orvane::commands
