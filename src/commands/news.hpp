#pragma once
// The news commands: refresh_news_mock rebuilds the stored news from the
// repository's recently merged pull requests (despite its name it always
// reads the live API); list_news answers with the stored news.

#include <vector>

#include "commands/env.hpp"
#include "common/result.hpp"
#include "records/records.hpp"

namespace orvane::commands {

// At most this many news items come out of one refresh.
inline constexpr std::size_t kMaxNewsItems = 15;

// Reads up to five pages of closed pull requests from env.news_api, one
// after the other, and builds an item for each merged one until 15 are
// collected or a page is empty. Only when every request succeeded and at least one item was built
// does it replace the stored news (under the lock, no network work held
// there), save and answer with the new list. Errors:
//   "failed to fetch pull requests: {}", "pull request endpoint returned
//   error: {}", "failed to parse pull requests response: {}", "no merged
//   pull requests found", "failed to lock store: {}", or the save's text
//   (the new list then stays in memory).
Result<std::vector<NewsItem>> refresh_news_mock(const Env& env);

// A copy of the stored news; no network request. Error: "failed to lock
// store: {}".
Result<std::vector<NewsItem>> list_news(const Env& env);

}  // namespace orvane::commands
