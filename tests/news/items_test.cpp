// Media, excerpt and date of a news item, as tables of bodies.
#include "news/items.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace orvane::news {
namespace {

NewsMediaItem image(std::string url, std::optional<std::string> alt = std::nullopt) {
    return {"image", std::move(url), std::move(alt)};
}
NewsMediaItem video(std::string url) { return {"video", std::move(url), std::nullopt}; }

// n counts pieces, not bytes: repeat("€", 140) is 420 bytes long.
std::string repeat(std::string_view piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

// One line per item, so that a failed comparison prints readable text. A missing alt gets a marker
// of its own, apart from an empty one.
std::string describe(const std::vector<NewsMediaItem>& media) {
    std::string s;
    for (const auto& m : media) s += m.type + " " + m.url + " alt=" + m.alt.value_or("<none>") + "\n";
    return s;
}

struct MediaCase {
    const char* name;
    std::string body;
    std::vector<NewsMediaItem> expected;
};

// One picture more than the limit of eight, each with its own address and alt, so that the list
// must be cut and not merged.
std::string nine_pictures() {
    std::string s;
    for (int i = 1; i <= 9; ++i) s += "![p" + std::to_string(i) + "](https://x.io/" + std::to_string(i) + ".png)\n";
    return s;
}

std::vector<NewsMediaItem> first_eight() {
    std::vector<NewsMediaItem> v;
    for (int i = 1; i <= 8; ++i) v.push_back(image("https://x.io/" + std::to_string(i) + ".png", "p" + std::to_string(i)));
    return v;
}

TEST(ExtractNewsMedia, Table) {
    // Rules the rows fix: an address must be absolute http or https, in any letter case. A link
    // counts just when its path ends like a picture or video, so S.PNG?raw=true is taken and
    // view?file=a.png is not; it brings no alt. Items come in body order, whatever their syntax.
    // Of two addresses equal but for ASCII case the first item stays, alt included, and at most
    // eight remain. In tags, the last src wins, a quoted value may hold >, and an alt ends at
    // either kind of quote, so "Player's view" gives Player.
    const std::vector<MediaCase> cases = {
        {"empty body", "", {}},
        {"plain text", "Fixes the crash on load.\n\nNo pictures here.", {}},
        {"markdown image with alt", "Look: ![The new menu](https://x.io/menu.png) nice",
         {image("https://x.io/menu.png", "The new menu")}},
        {"alt trimmed, blank alt gives none", "![  spaced  ](https://x.io/a.png) ![ \t ](https://x.io/b.png)",
         {image("https://x.io/a.png", "spaced"), image("https://x.io/b.png")}},
        {"quoted title dropped", R"(![a](https://x.io/a.png "The title"))", {image("https://x.io/a.png", "a")}},
        {"angle brackets removed", "![a](<https://x.io/a.png>)", {image("https://x.io/a.png", "a")}},
        {"relative markdown image dropped", "![a](/img/a.png) ![b](img/b.png)", {}},
        {"capital scheme kept as written", "![a](HTTP://x.io/a.png)", {image("HTTP://x.io/a.png", "a")}},
        {"non-http image dropped", "![a](ftp://x.io/a.png) ![b](javascript:alert(1))", {}},
        {"link to a page dropped", "[docs](https://x.io/docs) [repo](https://x.io/a.png.html)", {}},
        {"link with upper-case ending and query", "[shot](https://x.io/S.PNG?raw=true)",
         {image("https://x.io/S.PNG?raw=true")}},
        {"link to video with fragment", "[clip](https://x.io/clip.mp4#t=5) [b](https://x.io/b.WEBM)",
         {video("https://x.io/clip.mp4#t=5"), video("https://x.io/b.WEBM")}},
        {"link ending only in the query is not media", "[x](https://x.io/view?file=a.png)", {}},
        {"each picture ending", "[a](http://x.io/a.jpg)[b](http://x.io/b.jpeg)[c](http://x.io/c.gif)[d](http://x.io/d.webp)",
         {image("http://x.io/a.jpg"), image("http://x.io/b.jpeg"), image("http://x.io/c.gif"), image("http://x.io/d.webp")}},
        {"image inside a link: the outer match wins, without alt",
         "[![badge](https://x.io/badge.png)](https://x.io/page)", {image("https://x.io/badge.png")}},
        {"img early and markdown later: one item with the tag's alt",
         "<img src=\"https://x.io/a.png\" alt=\"From tag\">\n\n![From markdown](https://x.io/a.png)",
         {image("https://x.io/a.png", "From tag")}},
        {"addresses differing in ASCII case: the earlier",
         "![one](https://x.io/A.png) ![two](https://X.IO/a.PNG)", {image("https://x.io/A.png", "one")}},
        {"nine distinct pictures: the first eight", nine_pictures(), first_eight()},
        {"img alt in single quotes", "<img alt='Single' src=\"https://x.io/a.png\">",
         {image("https://x.io/a.png", "Single")}},
        {"img alt of spaces", "<img src=\"https://x.io/a.png\" alt=\"   \">", {image("https://x.io/a.png")}},
        {"img alt ends before an apostrophe", "<img src=\"https://x.io/a.png\" alt=\"Player's view\">",
         {image("https://x.io/a.png", "Player")}},
        {"img without alt", "<img width=\"300\" src=\"https://x.io/a.png\" />", {image("https://x.io/a.png")}},
        {"img src trimmed", "<img src=\"  https://x.io/a.png \">", {image("https://x.io/a.png")}},
        {"video without src holding a source", "<video controls>\n  <source src=\"https://x.io/v.webm\" type=\"video/webm\">\n</video>",
         {video("https://x.io/v.webm")}},
        {"video with src", "<video src='https://x.io/v.mp4' controls></video>", {video("https://x.io/v.mp4")}},
        {"data and relative img dropped", "<img src=\"data:image/png;base64,AAAA\"> <img src=\"images/a.png\">", {}},
        {"tags in capitals", "<IMG SRC=\"https://x.io/a.png\" ALT=\"Big\"><VIDEO SRC=\"https://x.io/v.mp4\">",
         {image("https://x.io/a.png", "Big"), video("https://x.io/v.mp4")}},
        {"tag spanning lines", "<img\n  src=\"https://x.io/a.png\"\n  alt=\"Multi\"\n>", {image("https://x.io/a.png", "Multi")}},
        {"no word boundary after the tag name", "<imgx src=\"https://x.io/a.png\"> <videos src=\"https://x.io/v.mp4\">", {}},
        {"unicode white space around =", "<img src\u3000=\u00A0\"https://x.io/a.png\">", {image("https://x.io/a.png")}},
        {"long s matches s without regard to case", "<img ſrc=\"https://x.io/a.png\">", {image("https://x.io/a.png")}},
        {"a combining mark continues the tag name", "<img\u0301 src=\"https://x.io/a.png\">", {}},
        {"U+180E is not white space", "<img src\u180E=\"https://x.io/a.png\">", {}},
        {"the last src of a tag wins", "<img src='https://x.io/1.png' src='https://x.io/2.png'>",
         {image("https://x.io/2.png")}},
        {"a quoted value may hold >", "<img src=\"https://x.io/a>b.png\" alt=\"x\">", {image("https://x.io/a>b.png", "x")}},
        {"body order across kinds",
         "<video src=\"https://x.io/1.mp4\"></video> ![b](https://x.io/2.png) <img src=\"https://x.io/3.gif\"> [d](https://x.io/4.webm)",
         {video("https://x.io/1.mp4"), image("https://x.io/2.png", "b"), image("https://x.io/3.gif"), video("https://x.io/4.webm")}},
        {"markdown image spanning lines in alt", "![two\nlines](https://x.io/a.png)", {image("https://x.io/a.png", "two\nlines")}},
        {"non-ASCII text around and in alt", "Änderung: ![Übersicht — 画面](https://x.io/ü.png) ✓",
         {image("https://x.io/ü.png", "Übersicht — 画面")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto media = extract_news_media(c.body);
        // Compared as text first for a readable difference; the next check compares the items
        // themselves and catches what the text may hide, such as an alt that spells the marker for
        // a missing one.
        EXPECT_EQ(describe(media), describe(c.expected));
        EXPECT_EQ(media, c.expected);
    }
}

TEST(ExtractNewsMedia, EightDistinctAddressesEvenWithRepeats) {
    std::string body;
    // Twenty pictures, but ten addresses, as each comes in two spellings. Were the limit applied
    // before repeats are dropped, the first eight matches would leave just 1 to 4.
    for (int i = 1; i <= 10; ++i) {
        body += "![](https://x.io/" + std::to_string(i) + ".png)";
        body += "![](https://x.io/" + std::to_string(i) + ".PNG)";  // same address, other case
    }
    const auto media = extract_news_media(body);
    ASSERT_EQ(media.size(), 8u);
    // The lower-case ending comes first in the body, so that spelling is the one kept.
    EXPECT_EQ(media.back().url, "https://x.io/8.png");
}

TEST(ExtractNewsMedia, UnclosedTagsEndWithoutMatches) {
    // Many tag openings without an end: no match, and the call returns.
    const std::string body = repeat("<img src=\"https://x.io/a.png\" ", 2000);
    EXPECT_TRUE(extract_news_media(body).empty());
}

struct ExcerptCase {
    const char* name;
    std::optional<std::string> body;
    std::string expected;
};

TEST(BuildNewsExcerpt, Table) {
    // The ends are trimmed, line ends become spaces, and text longer than 140 characters is cut
    // there and gets three dots. A carriage return and line feed are two characters and give two
    // spaces. Length counts code points: 141 euro signs give 140 of them, 420 bytes, plus the
    // dots. Nothing is trimmed after the cut, so a space in place 140 stays before the dots.
    const std::vector<ExcerptCase> cases = {
        {"no body", std::nullopt, "Merged pull request #42"},
        {"empty body", "", "Merged pull request #42"},
        {"white space only, unicode included", " \t\r\n\u3000\u2028 ", "Merged pull request #42"},
        {"trimmed", "  Fix the menu \n", "Fix the menu"},
        {"line ends become spaces one for one", "one\r\ntwo\nthree\rfour", "one  two three four"},
        {"tabs, runs of spaces and markdown stay", "## Title\t*bold*   `code`", "## Title\t*bold*   `code`"},
        {"exactly 140 characters", repeat("a", 140), repeat("a", 140)},
        {"141 characters", repeat("a", 141), repeat("a", 140) + "..."},
        {"100 two-byte characters are not cut", repeat("é", 100), repeat("é", 100)},
        {"cut by characters, not bytes", repeat("€", 141), repeat("€", 140) + "..."},
        {"four-byte characters", repeat("😀", 150), repeat("😀", 140) + "..."},
        {"a space may stand before the dots", repeat("a", 139) + "\nmore", repeat("a", 139) + " ..."},
        {"inner white space after trimming stays", "\u00A0a\u00A0b\u00A0", "a\u00A0b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build_news_excerpt(c.body, 42), c.expected);
    }
    // The largest 64-bit unsigned number; a signed or narrower conversion on the way would print
    // something else.
    EXPECT_EQ(build_news_excerpt(std::nullopt, 18446744073709551615ull), "Merged pull request #18446744073709551615");
}

TEST(FormatNewsDate, Table) {
    // A valid date-time is moved to UTC before its date is taken: 22:30 at -05:00 is 03:30 on the
    // next day, and 00:10 at +00:30 is 23:40 on 29 February, as 2024 is a leap year. Fractions, a
    // second of 60, a small t or z and a space between date and time are accepted. Other text is
    // not moved: 2023-02-29 is no real date, so its offset has no effect.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2024-05-01T22:30:00-05:00", "2024-05-02"},
        {"2024-05-01T12:00:00Z", "2024-05-01"},
        {"2024-05-01t12:00:00z", "2024-05-01"},
        {"2024-05-01 00:30:00+01:00", "2024-04-30"},
        {"2024-03-01T00:10:00.123456789+00:30", "2024-02-29"},
        {"2023-12-31T23:30:00.5-02:00", "2024-01-01"},
        {"2023-12-31T23:59:60Z", "2023-12-31"},
        // Not RFC 3339 date-times: the first 10 characters.
        {"2024-05-01", "2024-05-01"},
        {"2024-05-01T23:00:00", "2024-05-01"},
        {"2024-05-01T23:00:00.-02:00", "2024-05-01"},
        {"2024-05-01T23:00:00-0200", "2024-05-01"},
        {"2024-05-01T23:00:00-02:00 later", "2024-05-01"},
        {"2023-02-29T23:00:00-02:00", "2023-02-29"},
        {"2024-05-01T24:00:00Z", "2024-05-01"},
        {"yesterday", "yesterday"},
        {"ééééééééééé", "éééééééééé"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(format_news_date(in), out);
    }
}

TEST(CleanMediaUrl, Table) {
    // Outer white space goes, and so does everything from the first inner white space on, which
    // drops a title; U+00A0 counts as white space. Repeated angle brackets at the ends are all
    // removed, so <<a>> gives a.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  https://x.io/a.png  ", "https://x.io/a.png"},
        {"<https://x.io/a.png>", "https://x.io/a.png"},
        {"https://x.io/a.png \"Title here\"", "https://x.io/a.png"},
        {"https://x.io/a.png\u00A0title", "https://x.io/a.png"},
        {"\"'https://x.io/a.png'\"", "https://x.io/a.png"},
        // One character kind after the other: the single quotes go last, so
        // double quotes inside them stay.
        {"'\"https://x.io/a.png\"'", "\"https://x.io/a.png\""},
        {"<<a>>", "a"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(clean_media_url(in), out);
    }
}

TEST(IsHttpUrl, Table) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://x.io/a.png", true},
        {"http://x.io", true},
        {"HTTPS://X.IO/A.PNG", true},
        {" \u3000http://x.io/a ", true},
        {"ftp://x.io/a.png", false},
        {"/relative/a.png", false},
        {"a.png", false},
        {"", false},
        {"   ", false},
        {"http://", false},
        {"http://exa mple.com/", false},
        {"javascript:alert(1)", false},
        {"data:image/png;base64,AAAA", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(is_http_url(in), out);
    }
}

}  // namespace
}  // namespace orvane::news

namespace orvane::news {
namespace {

// The functions are total: any bytes, valid UTF-8 or not, give an answer
// (the sanitizer tree checks that no byte outside the text is read).
TEST(NewsItemBuilding, ArbitraryBytesAreHandled) {
    // A fixed seed repeats the same bodies on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(7);
    // Characters that matter to the matchers, then multi-byte sequences and stray bytes. Bytes are
    // picked one at a time, so sequences come out whole, cut short or mixed up.
    const std::string alphabet = std::string("<>![]()=\"' \nimgsrcaltvideoune:/.h") + "\xc5\xbf\xe3\x80\x80\xff\x80\xcc";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 60);
    for (int i = 0; i < 5000; ++i) {
        std::string body;
        for (int n = length(rng); n > 0; --n) body += alphabet[pick(rng)];
        const auto media = extract_news_media(body);
        EXPECT_LE(media.size(), kMaxMediaItems);
        const auto excerpt = build_news_excerpt(body, 1);
        // 22 is the length of "Merged pull request #1", the result for a blank body. Bodies here
        // have at most 60 bytes, below the cut at 140 characters, so no dots are added.
        EXPECT_LE(excerpt.size(), body.size() + 22);
        // Even when the bytes are not valid UTF-8 the result must not outgrow the input, as it
        // could if bad bytes were replaced by longer ones.
        EXPECT_LE(format_news_date(body).size(), body.size());
        EXPECT_LE(clean_media_url(body).size(), body.size());
        (void)is_http_url(body);
    }
}

}  // namespace
}  // namespace orvane::news
