#pragma once
// The repository's pull requests as the GitHub REST API lists them: the
// records of one list answer, the page requests, and the news item built
// from a merged pull request.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "json/record.hpp"
#include "net/http.hpp"
#include "records/records.hpp"

namespace orvane::news {

inline constexpr const char* kGithubApiBase = "https://api.github.com";
inline constexpr const char* kPullsPath = "/repos/brackwen/VoxhollowConsoles/pulls";
inline constexpr const char* kUserAgent = "OrvaneLauncher/0.1";
inline constexpr const char* kGithubAccept = "application/vnd.github+json";
inline constexpr int kPullsPerPage = 100;
inline constexpr int kMaxPullsPages = 5;

struct GithubUser {
    std::string login;
    friend bool operator==(const GithubUser&, const GithubUser&) = default;
};

struct GithubPullRequest {
    std::uint64_t number = 0;
    std::string title;
    std::optional<std::string> body;
    std::optional<std::string> merged_at;  // none: closed without merging
    std::string html_url;
    std::optional<GithubUser> user;
    friend bool operator==(const GithubPullRequest&, const GithubPullRequest&) = default;
};

// One page's answer read as a whole JSON document (white space may surround
// the value, nothing else): an array of pull requests, kept in its order. A
// body that is not valid UTF-8 is refused too. The messages are the JSON
// reader's and are never shown to the user.
Result<std::vector<GithubPullRequest>> github_pull_requests_from_json(std::string_view text);

// The address of one list page below `api_base` (scheme and host, e.g.
// "https://api.github.com"): the repository's pulls path with the query
// state=closed&sort=updated&direction=desc&per_page=100&page=N. None when
// `api_base` is not an absolute http(s) address.
std::optional<std::string> pulls_page_url(std::string_view api_base, int page);

// One page request: GET with the user agent and the GitHub Accept header,
// the whole body read and parsed. A failure keeps its kind so that the
// caller can word it.
struct PullsPage {
    enum class Failure {
        none,
        send,    // not sent or no response head
        status,  // final status 400 to 599
        parse,   // body unreadable or not an array of pull requests
    };
    Failure failure = Failure::none;
    std::string description;  // the HTTP client's description of the failure
    std::vector<GithubPullRequest> pulls;
};

PullsPage request_pulls_page(net::Client& client, std::string_view api_base, int page);

// The news item of a merged pull request: id "pr-N", title "#N title", the
// merge day, the excerpt, the media of the body and the author's login.
NewsItem news_item_from_pull_request(const GithubPullRequest& pull);

}  // namespace orvane::news

namespace orvane::json {

template <>
struct RecordSpec<news::GithubUser> {
    static constexpr std::string_view name = "GithubUser";
    static constexpr auto fields = std::tuple{required("login", &news::GithubUser::login)};
};

template <>
struct RecordSpec<news::GithubPullRequest> {
    static constexpr std::string_view name = "GithubPullRequest";
    static constexpr auto fields = std::tuple{
        required("number", &news::GithubPullRequest::number),
        required("title", &news::GithubPullRequest::title),
        optional("body", &news::GithubPullRequest::body),
        optional("merged_at", &news::GithubPullRequest::merged_at),
        required("html_url", &news::GithubPullRequest::html_url),
        optional("user", &news::GithubPullRequest::user),
    };
};

}  // namespace orvane::json
