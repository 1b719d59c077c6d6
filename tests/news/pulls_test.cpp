// The pull-request records of a list answer, the page address and the news
// item built from one merged pull request.
#include "news/pulls.hpp"

#include <gtest/gtest.h>

namespace orvane::news {
namespace {

// Keys may come in any order. Unknown ones are skipped on both levels, including those that hold
// arrays or objects such as labels and head.
TEST(GithubPullRequest, ReadsTheObjectForm) {
    auto pr = json::from_text<GithubPullRequest>(R"({
        "url": "https://api.github.com/repos/x/y/pulls/7",
        "number": 7, "title": "Fix menu", "body": "Body text",
        "labels": [{"name": "bug"}], "head": {"ref": "fix", "repo": null},
        "merged_at": "2024-05-01T10:00:00Z", "html_url": "https://github.com/x/y/pull/7",
        "user": {"login": "octo", "id": 1, "site_admin": false}, "draft": false
    })");
    ASSERT_TRUE(pr) << pr.error();
    EXPECT_EQ(*pr, (GithubPullRequest{7, "Fix menu", "Body text", "2024-05-01T10:00:00Z",
                                      "https://github.com/x/y/pull/7", GithubUser{"octo"}}));
}

// A null and an absent key give the same result: body and user are null here, and merged_at is
// left out.
TEST(GithubPullRequest, NullAndAbsentOptionalsGiveNone) {
    auto pr = json::from_text<GithubPullRequest>(
        R"({"number": 1, "title": "t", "body": null, "html_url": "u", "user": null})");
    ASSERT_TRUE(pr) << pr.error();
    EXPECT_FALSE(pr->body);
    EXPECT_FALSE(pr->merged_at);
    EXPECT_FALSE(pr->user);
}

TEST(GithubPullRequest, ReadsThePositionalForm) {
    // The positions are number, title, body, merge time, page address and user, where the user is
    // itself an array holding the login.
    auto pr = json::from_text<GithubPullRequest>(R"([3, "t", null, "2024-01-01T00:00:00Z", "u", ["octo"]])");
    ASSERT_TRUE(pr) << pr.error();
    EXPECT_EQ(*pr, (GithubPullRequest{3, "t", std::nullopt, "2024-01-01T00:00:00Z", "u", GithubUser{"octo"}}));
}

// Optional members may be null or, in the object form, absent; the required ones may be neither.
// The array form needs all six places, so five values give "invalid length" although the last one
// could be null. An empty fragment is found in any text, so that row checks the refusal alone.
TEST(GithubPullRequest, RefusesMalformedRecords) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"title": "t", "html_url": "u"})", "missing field `number`"},
        {R"({"html_url": "u", "number": 1})", "missing field `title`"},
        {R"({"number": 1, "title": "t"})", "missing field `html_url`"},
        {R"({"number": 1, "number": 2, "title": "t", "html_url": "u"})", "duplicate field `number`"},
        {R"({"number": -1, "title": "t", "html_url": "u"})", "invalid"},
        {R"({"number": 1.5, "title": "t", "html_url": "u"})", "invalid"},
        {R"({"number": "1", "title": "t", "html_url": "u"})", "invalid"},
        {R"({"number": 1, "title": null, "html_url": "u"})", "invalid"},
        {R"({"number": 1, "title": 5, "html_url": "u"})", "invalid"},
        {R"({"number": 1, "title": "t", "html_url": "u", "user": {}})", "missing field `login`"},
        {R"({"number": 1, "title": "t", "html_url": "u", "user": "octo"})", "invalid"},
        {R"([1, "t", null, null, "u"])", "invalid length"},
        {R"([1, "t", null, null, "u", null, 7])", ""},
        {R"("text")", "invalid"},
    };
    for (const auto& [text, fragment] : cases) {
        SCOPED_TRACE(text);
        auto pr = json::from_text<GithubPullRequest>(text);
        // ASSERT, because error() is read next and a successful result has none.
        ASSERT_FALSE(pr);
        EXPECT_NE(pr.error().find(fragment), std::string::npos) << pr.error();
    }
}

TEST(GithubUser, ObjectAndPositionalForms) {
    EXPECT_EQ(json::from_text<GithubUser>(R"({"id": 5, "login": "octo"})").value(), GithubUser{"octo"});
    EXPECT_EQ(json::from_text<GithubUser>(R"(["octo"])").value(), GithubUser{"octo"});
    EXPECT_FALSE(json::from_text<GithubUser>(R"([])"));
    // A surplus value is refused in the array form, whereas the object form above ignores the
    // surplus id.
    EXPECT_FALSE(json::from_text<GithubUser>(R"(["octo", 1])"));
    EXPECT_FALSE(json::from_text<GithubUser>(R"({"Login": "octo"})"));  // keys compare with case
}

// Both record forms may be mixed in one array, and white space around it is accepted. The order of
// the answer is kept: 2 stays before 1.
TEST(GithubPullRequests, APageIsOneArrayInOrder) {
    auto page = github_pull_requests_from_json(
        " \n[{\"number\": 2, \"title\": \"b\", \"html_url\": \"u2\"}, [1, \"a\", null, null, \"u1\", null]]\n ");
    ASSERT_TRUE(page) << page.error();
    ASSERT_EQ(page->size(), 2u);
    EXPECT_EQ((*page)[0].number, 2u);
    EXPECT_EQ((*page)[1].number, 1u);
    EXPECT_TRUE(github_pull_requests_from_json("[]").value().empty());

    // One faulty record or a trailing comma refuses the whole page, so no partial list comes back.
    // A second array after the first is refused too.
    for (std::string bad : {"", "{}", "[] []", "[{}]", "[1]", "null", "[{\"number\":1,\"title\":\"t\",\"html_url\":\"u\"},]"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(github_pull_requests_from_json(bad));
    }
    // Not UTF-8: refused rather than stored.
    EXPECT_FALSE(github_pull_requests_from_json("[{\"number\":1,\"title\":\"\xff\",\"html_url\":\"u\"}]"));
}

TEST(PullsPageUrl, PathAndQueryBelowTheBase) {
    EXPECT_EQ(pulls_page_url(kGithubApiBase, 1).value(),
              "https://api.github.com/repos/brackwen/VoxhollowConsoles/pulls"
              "?state=closed&sort=updated&direction=desc&per_page=100&page=1");
    // The slash at the end of this base does not lead to a double slash before "repos".
    EXPECT_EQ(pulls_page_url("http://127.0.0.1:8080/", 5).value(),
              "http://127.0.0.1:8080/repos/brackwen/VoxhollowConsoles/pulls"
              "?state=closed&sort=updated&direction=desc&per_page=100&page=5");
    // A text that does not parse as an address and a scheme other than HTTP both give an error.
    EXPECT_FALSE(pulls_page_url("not a url", 1));
    EXPECT_FALSE(pulls_page_url("file:///tmp", 1));
}

TEST(NewsItemFromPullRequest, EveryField) {
    GithubPullRequest pr{12, "  Add worlds backup ", "Adds backups.\r\n\n![shot](https://x.io/s.png)",
                         "2024-05-01T22:30:00-05:00", "https://github.com/x/y/pull/12", GithubUser{"octo"}};
    const NewsItem item = news_item_from_pull_request(pr);
    EXPECT_EQ(item.id, "pr-12");
    // The title is taken over untrimmed: the space after "#12" and the two of the title itself
    // make three, and the trailing one stays.
    EXPECT_EQ(item.title, "#12   Add worlds backup ");
    // The date is the day in UTC. 22:30 at five hours behind UTC is 03:30 on the next day, hence
    // the 2nd and not the 1st.
    EXPECT_EQ(item.date, "2024-05-02");
    // Each line break character becomes a space of its own, so "\r\n\n" gives three spaces. The
    // Markdown of the image is left in.
    EXPECT_EQ(item.excerpt, "Adds backups.   ![shot](https://x.io/s.png)");
    EXPECT_EQ(item.pr_number, 12u);
    EXPECT_EQ(item.pr_url, "https://github.com/x/y/pull/12");
    EXPECT_EQ(item.pr_body, pr.body);
    EXPECT_EQ(item.pr_body_markdown, *pr.body);
    EXPECT_EQ(item.media, (std::vector<NewsMediaItem>{{"image", "https://x.io/s.png", "shot"}}));
    EXPECT_EQ(item.pr_author, "octo");
    EXPECT_EQ(item.merged_at, "2024-05-01T22:30:00-05:00");
}

// A merge time that cannot be read as a time still yields its leading "2024-05-01" as the date,
// and merged_at keeps the full text. Without a body the excerpt falls back to a sentence with the
// number.
TEST(NewsItemFromPullRequest, NoBodyNoUserAndAnOddMergeTime) {
    GithubPullRequest pr{9, "t", std::nullopt, "2024-05-01 sometime", "u", std::nullopt};
    const NewsItem item = news_item_from_pull_request(pr);
    EXPECT_EQ(item.pr_body, "");  // a text, not none
    EXPECT_EQ(item.pr_body_markdown, "");
    EXPECT_EQ(item.excerpt, "Merged pull request #9");
    EXPECT_TRUE(item.media.empty());
    EXPECT_FALSE(item.pr_author);
    EXPECT_EQ(item.date, "2024-05-01");
    EXPECT_EQ(item.merged_at, "2024-05-01 sometime");
    // Compared as text, so the names and the order of the keys are fixed as well. A missing author
    // is written as null, not left out.
    EXPECT_EQ(json::to_text(item),
              R"({"id":"pr-9","title":"#9 t","date":"2024-05-01","excerpt":"Merged pull request #9","prNumber":9,)"
              R"("prUrl":"u","prBody":"","prBodyMarkdown":"","media":[],"prAuthor":null,"mergedAt":"2024-05-01 sometime"})");
}

}  // namespace
}  // namespace orvane::news
