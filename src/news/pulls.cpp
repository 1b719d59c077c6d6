/*
 * Fetches one page of a repository's closed pull requests and turns single pull requests into news
 * items. A page request builds its address, sends a GET through the caller's client and decodes
 * the body, and a problem at any of these steps comes back as a failure kind with a description.
 * Building a news item is a separate step that does no I/O and leaves the excerpt, day and media
 * list to the helpers of items.hpp. Nothing is kept between calls.
 */
#include "news/pulls.hpp"

#include "common/text.hpp"
#include "net/url.hpp"
#include "news/items.hpp"

namespace orvane::news {

Result<std::vector<GithubPullRequest>> github_pull_requests_from_json(std::string_view text) {
    // The API answers UTF-8 JSON; anything else is a malformed answer, and
    // refusing it here keeps every text of a news item valid UTF-8.
    if (!text::is_valid_utf8(text)) return fail("invalid UTF-8 in response body");
    return json::from_text<std::vector<GithubPullRequest>>(text);
}

std::optional<std::string> pulls_page_url(std::string_view api_base, int page) {
    auto url = net::parse_url(api_base);
    if (!url || (url->scheme != "http" && url->scheme != "https") || !url->host) return std::nullopt;
    auto path = net::parse_url(kPullsPath, &*url);
    if (!path) return std::nullopt;
    path->query = net::form_urlencode({
        {"state", "closed"},
        {"sort", "updated"},
        {"direction", "desc"},
        {"per_page", std::to_string(kPullsPerPage)},
        {"page", std::to_string(page)},
    });
    path->fragment.reset();
    return path->href();
}

PullsPage request_pulls_page(net::Client& client, std::string_view api_base, int page) {
    PullsPage result;
    const auto url = pulls_page_url(api_base, page);
    // An unusable base address counts as a send failure, and the client is never called.
    if (!url) {
        result.failure = PullsPage::Failure::send;
        result.description = "error sending request";
        return result;
    }
    const std::vector<net::Header> headers = {
        {"User-Agent", kUserAgent},
        {"Accept", kGithubAccept},
    };
    net::FetchedBody fetched = client.fetch(*url, headers);
    switch (fetched.outcome.kind) {
        case net::Outcome::Kind::ok:
            break;
        case net::Outcome::Kind::status_failed:
            result.failure = PullsPage::Failure::status;
            result.description = fetched.outcome.message;
            return result;
        // Both kinds are folded into `parse`, so callers tell them from a decoding failure only by
        // the description.
        case net::Outcome::Kind::body_failed:
        case net::Outcome::Kind::handler_failed:
            result.failure = PullsPage::Failure::parse;
            result.description = fetched.outcome.message;
            return result;
        case net::Outcome::Kind::send_failed:
            result.failure = PullsPage::Failure::send;
            result.description = fetched.outcome.message;
            return result;
    }
    auto pulls = github_pull_requests_from_json(fetched.body);
    if (!pulls) {
        result.failure = PullsPage::Failure::parse;
        // The JSON reader's own message is dropped here for the client's fixed decode text.
        result.description = std::string(net::kDecodeFailure);
        return result;
    }
    // `failure` is still `none` here, which is how an empty but valid page differs from a failed
    // one.
    result.pulls = std::move(pulls).value();
    return result;
}

// Whether the pull request was merged is not checked here; without `merged_at` the item's date is
// empty.
NewsItem news_item_from_pull_request(const GithubPullRequest& pull) {
    // A missing body becomes "", which the excerpt treats as blank: number 42 gives "Merged pull
    // request #42".
    const std::string body = pull.body.value_or("");
    const std::string number = std::to_string(pull.number);
    NewsItem item;
    item.id = "pr-" + number;
    item.title = "#" + number + " " + pull.title;
    item.date = format_news_date(pull.merged_at.value_or(""));
    item.excerpt = build_news_excerpt(body, pull.number);
    item.pr_number = pull.number;
    item.pr_url = pull.html_url;
    item.pr_body = body;
    item.pr_body_markdown = body;
    item.media = extract_news_media(body);
    if (pull.user) item.pr_author = pull.user->login;
    item.merged_at = pull.merged_at;
    return item;
}

}  // namespace orvane::news
