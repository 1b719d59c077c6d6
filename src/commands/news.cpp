/*
 * Rebuilds the stored news from merged pull requests and hands out copies of it. A refresh
 * collects its items in a local list first and takes the store lock only once that list is
 * complete, so a failed request leaves the old news in place.
 */
#include "commands/news.hpp"

namespace orvane::commands {

Result<std::vector<NewsItem>> refresh_news_mock(const Env& env) {
    net::Client client(env.http);
    std::vector<NewsItem> items;
    for (int page = 1; page <= news::kMaxPullsPages && items.size() < kMaxNewsItems; ++page) {
        news::PullsPage answer = news::request_pulls_page(client, env.news_api, page);
        switch (answer.failure) {
            case news::PullsPage::Failure::none:
                break;
            case news::PullsPage::Failure::send:
                return fail("failed to fetch pull requests: " + answer.description);
            case news::PullsPage::Failure::status:
                return fail("pull request endpoint returned error: " + answer.description);
            case news::PullsPage::Failure::parse:
                return fail("failed to parse pull requests response: " + answer.description);
        }
        // An empty page ends the paging, while a page of unmerged requests only leads to the next
        // one.
        if (answer.pulls.empty()) break;
        for (const auto& pull : answer.pulls) {
            if (!pull.merged_at) continue;  // closed without merging
            items.push_back(news::news_item_from_pull_request(pull));
            // Leaves the inner loop; the size test in the outer loop then stops further requests.
            if (items.size() == kMaxNewsItems) break;
        }
    }
    // Tested before the store is touched, so an empty result cannot wipe the stored news.
    if (items.empty()) return fail("no merged pull requests found");

    auto guard = env.store->lock();
    if (!guard) return fail(store::AppStore::lock_error(guard.error()));
    AppData& data = guard->data();
    data.news = std::move(items);
    if (auto saved = store::save_app_data(env.data_dir, data); !saved) return std::move(saved).take_error();
    return data.news;
}

Result<std::vector<NewsItem>> list_news(const Env& env) {
    auto guard = env.store->lock();
    if (!guard) return fail(store::AppStore::lock_error(guard.error()));
    return guard->data().news;
}

}  // namespace orvane::commands
