// The URL parser against a table of what Node's URL class answers for the
// same inputs (url_cases.tsv, made by url_oracle.mjs).
#include "net/url.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace orvane::net {
namespace {

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) out.push_back(percent_decode(field));
    if (!line.empty() && line.back() == '\t') out.emplace_back();
    return out;
}

TEST(Url, MatchesNodeOracle) {
    std::ifstream in(ORVANE_TEST_SOURCE_DIR "/net/url_cases.tsv");
    ASSERT_TRUE(in) << "missing url_cases.tsv";
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        auto f = split_tabs(line);
        ASSERT_EQ(f.size(), 12u) << line;
        const std::string& input = f[0];
        std::optional<Url> base;
        if (f[1] != "-") {
            base = parse_url(f[1]);
            ASSERT_TRUE(base) << "base " << f[1];
        }
        auto url = parse_url(input, base ? &*base : nullptr);
        SCOPED_TRACE("input [" + input + "] base [" + f[1] + "]");
        ++cases;
        // Two known differences, both refused here:
        // - ICU 72 refuses an ACE label whose encoded part is empty
        //   ("xn--" + ASCII + "-"); newer IDNA processing accepts it.
        // - A label that starts with an Arabic-Indic digit breaks the Bidi
        //   rule (CheckBidi is on); Node's parser does not apply that rule.
        if (input == "http://xn--invalid-.de/" || input == "http://\u0661.com/") {
            EXPECT_FALSE(url);
            continue;
        }
        if (f[2] == "fail") {
            EXPECT_FALSE(url) << "parsed as " << url->href();
            continue;
        }
        ASSERT_TRUE(url);
        EXPECT_EQ(url->href(), f[3]);
        EXPECT_EQ(url->scheme + ":", f[4]);
        EXPECT_EQ(url->username, f[5]);
        EXPECT_EQ(url->password, f[6]);
        EXPECT_EQ(url->host.value_or(""), f[7]);
        EXPECT_EQ(url->port ? std::to_string(*url->port) : "", f[8]);
        EXPECT_EQ(url->pathname(), f[9]);
        EXPECT_EQ(url->search(), f[10]);
        EXPECT_EQ(url->hash(), f[11]);
    }
    EXPECT_GT(cases, 100);
}

TEST(Url, AbsoluteWithHost) {
    EXPECT_TRUE(is_absolute_url_with_host("https://api.github.com/repos/x/y/releases/tags/nightly"));
    EXPECT_TRUE(is_absolute_url_with_host("http://127.0.0.1:1/"));
    EXPECT_FALSE(is_absolute_url_with_host(""));
    EXPECT_FALSE(is_absolute_url_with_host("/repos/x"));
    EXPECT_FALSE(is_absolute_url_with_host("api.github.com/repos"));
    EXPECT_FALSE(is_absolute_url_with_host("mailto:a@b.c"));
    EXPECT_FALSE(is_absolute_url_with_host("file:///etc/passwd"));
    EXPECT_FALSE(is_absolute_url_with_host("http://[::1/"));
}

}  // namespace
}  // namespace orvane::net
