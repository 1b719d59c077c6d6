#pragma once
// The news commands: refresh_news_mock rebuilds the stored news from the
// repository's recently merged pull requests (despite its name it always
// reads the live API); list_news answers with the stored news.
//
// The bodies take what they reach explicitly so that tests can run them
// without a window: the store, the data folder for saving, the HTTP
// client's options and the API's base address.

#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "net/http.hpp"
#include "news/pulls.hpp"
#include "records/records.hpp"
#include "store/app_store.hpp"
#include "store/data_file.hpp"

namespace orvane::commands {

// At most this many news items come out of one refresh.
inline constexpr std::size_t kMaxNewsItems = 15;

// Reads up to five pages of closed pull requests, one after the other, and
// builds an item for each merged one until 15 are collected or a page is
// empty. Only when every request succeeded and at least one item was built
// does it replace the stored news (under the lock, no network work held
// there), save and answer with the new list. Errors:
//   "failed to fetch pull requests: {}", "pull request endpoint returned
//   error: {}", "failed to parse pull requests response: {}", "no merged
//   pull requests found", "failed to lock store: {}", or the save's text
//   (the new list then stays in memory).
Result<std::vector<NewsItem>> refresh_news_mock(store::AppStore& store, const store::DataDirResolver& data_dir,
                                                const net::ClientOptions& http = {},
                                                std::string_view api_base = news::kGithubApiBase);

// A copy of the stored news; no network request. Error: "failed to lock
// store: {}".
Result<std::vector<NewsItem>> list_news(store::AppStore& store);

}  // namespace orvane::commands
