// The media extraction against a reference that runs the six patterns in
// PCRE2 (a backtracking engine with the same leftmost-first semantics) on
// many generated bodies. The generated texts keep to characters on which
// PCRE2's Unicode word and space classes agree with the launcher's
// (Alphabetic/marks/digits/connectors and White_Space).
#include <gtest/gtest.h>

// PCRE2 takes its code unit width from this macro, so it has to stand before the include. With 8
// the subject is read as bytes, and match offsets can be used on a string_view without conversion.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <random>
#include <set>

#include "common/text.hpp"
#include "news/items.hpp"

namespace orvane::news {
namespace {

// Owns a compiled pattern and one block of match data that is reused from call to call. Copying is
// deleted because two owners would free the same pointers. The views in a Match point into the
// searched text, not into the block, so they outlive the next search but not the text.
class Pattern {
public:
    explicit Pattern(const char* source) {
        int code = 0;
        PCRE2_SIZE offset = 0;
        // With UTF the classes take whole characters, and with UCP \b and \s follow Unicode
        // properties. Under a caseless pattern "ſ" then equals "s", which the pieces with "ſrc"
        // put to use. A pattern that does not compile leaves code_ null, which ok() reports.
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_UCP,
                              &code, &offset, nullptr);
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    }
    ~Pattern() {
        pcre2_match_data_free(data_);
        pcre2_code_free(code_);
    }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    bool ok() const { return code_ != nullptr; }

    struct Match {
        std::size_t begin;
        std::string_view whole, g1, g2;
    };

    std::optional<Match> at(std::string_view s, std::size_t start) {
        // The whole text is passed with a start offset instead of a shortened view. That way \b at
        // the start position still sees the character before it, and the offsets count from the
        // beginning of the body.
        const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), start, 0, data_, nullptr);
        // Other negative codes, such as a reached match limit, fail the test here. Otherwise they
        // would pass for a body without media.
        EXPECT_TRUE(rc > 0 || rc == PCRE2_ERROR_NOMATCH) << "engine error " << rc;
        if (rc <= 0) return std::nullopt;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data_);
        auto group = [&](int i) {
            // A match returns one more than its highest group that took part. For a pattern with
            // one group rc is 2, so asking for group 2 gives an empty view instead of a read
            // behind the offsets.
            if (i >= rc || ov[2 * i] == PCRE2_UNSET) return std::string_view{};
            return s.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]);
        };
        return Match{ov[0], group(0), group(1), group(2)};
    }

    template <class F>
    void each(std::string_view s, F&& f) {
        std::size_t start = 0;
        while (start <= s.size()) {
            auto m = at(s, start);
            if (!m) return;
            f(*m);
            // The next search starts behind this match, so matches of one pattern do not overlap.
            // An empty match would repeat here without end; the patterns used below consume at
            // least their brackets or tag name.
            start = m->begin + m->whole.size();
        }
    }

private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* data_ = nullptr;
};

struct Candidate {
    std::string type, url;
    std::optional<std::string> alt;
    // Where the match begins in the body, in bytes. It is the key that merges the separate pattern
    // runs into one order.
    std::size_t offset;
};

// Makes an alt text of nothing but white space count as no alt text, as in "![ ](...)".
std::optional<std::string> non_empty_trimmed(std::string_view s) {
    auto t = text::trim(s);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

std::vector<NewsMediaItem> reference_media(std::string_view body) {
    Pattern image(R"re(!\[([^\]]*)\]\(([^)]+)\))re");
    // The optional "!" is captured, not excluded. If the pattern began at "[", every image would
    // also be found as a link one character later.
    Pattern link(R"re((!?)\[[^\]]*\]\(([^)]+)\))re");
    // The first [^>]* is greedy, so of two src attributes in a tag the last one wins. \b also
    // holds after a hyphen, so data-src matches; srcset does not, because "=" has to follow src.
    Pattern img(R"re((?is)<img\b[^>]*\bsrc\s*=\s*["']([^"']+)["'][^>]*>)re");
    // Run on the text of one matched tag, so the alt text of a neighbouring tag is not picked up.
    // The value ends at the first quote of either kind: alt='Player's view' gives "Player".
    Pattern alt(R"re((?is)\balt\s*=\s*["']([^"']+)["'])re");
    Pattern video(R"re((?is)<video\b[^>]*\bsrc\s*=\s*["']([^"']+)["'][^>]*>)re");
    Pattern source(R"re((?is)<source\b[^>]*\bsrc\s*=\s*["']([^"']+)["'][^>]*>)re");
    EXPECT_TRUE(image.ok() && link.ok() && img.ok() && alt.ok() && video.ok() && source.ok());

    std::vector<Candidate> c;
    image.each(body, [&](const Pattern::Match& m) {
        auto address = clean_media_url(m.g2);
        if (is_http_url(address)) c.push_back({"image", address, non_empty_trimmed(m.g1), m.begin});
    });
    link.each(body, [&](const Pattern::Match& m) {
        if (m.g1 == "!") return;
        auto address = clean_media_url(m.g2);
        if (!is_http_url(address)) return;
        // Fragment and query are cut off for the comparison of endings, while the stored address
        // keeps them. "S.PNG?raw=1" is compared as "s.png" and counts as an image.
        std::string key = address.substr(0, address.find('#'));
        key = text::ascii_lower(key.substr(0, key.find('?')));
        if (key.size() < 4) return;
        auto ends = [&](const char* e) { return std::string_view(key).ends_with(e); };
        std::string type;
        if (ends(".png") || ends(".jpg") || ends(".jpeg") || ends(".gif") || ends(".webp")) type = "image";
        else if (ends(".mp4") || ends(".webm")) type = "video";
        else return;
        c.push_back({type, address, std::nullopt, m.begin});
    });
    img.each(body, [&](const Pattern::Match& m) {
        std::string address(text::trim(m.g1));
        if (!is_http_url(address)) return;
        std::optional<std::string> a;
        if (auto am = alt.at(m.whole, 0)) a = non_empty_trimmed(am->g1);
        c.push_back({"image", address, a, m.begin});
    });
    for (Pattern* p : {&video, &source}) {
        p->each(body, [&](const Pattern::Match& m) {
            std::string address(text::trim(m.g1));
            if (is_http_url(address)) c.push_back({"video", address, std::nullopt, m.begin});
        });
    }
    // The candidates were collected pattern by pattern; this brings them into body order, which
    // decides who survives below. In "[![badge](A)](B)" the link pattern matches from offset 0 and
    // the image pattern from offset 1, both with address A. The link comes first, so A is kept
    // without its alt text.
    std::stable_sort(c.begin(), c.end(), [](const Candidate& a, const Candidate& b) { return a.offset < b.offset; });
    std::vector<NewsMediaItem> out;
    std::set<std::string> seen;
    for (auto& x : c) {
        if (out.size() == 8) break;
        // Addresses are compared in lower case, and the first one keeps its spelling, type and alt
        // text. Duplicates do not count towards the limit of eight.
        if (seen.insert(text::ascii_lower(x.url)).second) out.push_back({x.type, x.url, x.alt});
    }
    return out;
}

// One line per item, so that a failed comparison prints readable lists. A missing alt shows as
// none and a present one in brackets, which keeps the two apart.
std::string show(const std::vector<NewsMediaItem>& media) {
    std::string s;
    for (const auto& m : media) s += m.type + " [" + m.url + "] alt=" + (m.alt ? "[" + *m.alt + "]" : "none") + "\n";
    return s;
}

// Pieces that make the patterns match, almost match and overlap.
const std::vector<std::string> kPieces = {
    "!", "[", "]", "(", ")", "<", ">", "=", "\"", "'", " ", "\n", "\t", "x", "_", "9", "é", "\u3000", "\u00A0",
    "ſ", "-", "/", "#", "?",
    "<img", "<IMG", "<video", "<Video", "<source", "<imgs", " src", "src", "SRC", " ſrc", "alt", " alt", "ALT",
    "=\"", "='", "https://x.io/a.png", "http://x.io/b.mp4", "https://X.IO/A.PNG", "https://x.io/c.webm?q=1",
    "https://x.io/d.JPG#f", "http://x.io/page", "/rel.png", "data:image/png;base64,AA", "<https://x.io/e.gif>",
    "![", "](", "[![", "\"Title\"", "Player's", "é.png",
};

// Whole constructs that match, to be mutated into near misses.
const std::vector<std::string> kConstructs = {
    "![Alt text](https://x.io/a.png)",
    "![ ](<https://x.io/b.gif> \"Title\")",
    "[shot](https://x.io/S.PNG?raw=1)",
    "[clip](http://x.io/v.mp4#t=1)",
    "[page](https://x.io/docs)",
    "[![badge](https://x.io/badge.png)](https://x.io/page)",
    "<img src=\"https://x.io/a.png\" alt=\"Shot\">",
    "<IMG alt='Player's view' SRC='https://x.io/c.jpg' width=3>",
    "<img\n  src = \"https://x.io/d.webp\"\n/>",
    "<video src=\"https://x.io/v.webm\" controls></video>",
    "<video controls>\n<source src='http://x.io/s.mp4' type=\"video/mp4\">\n</video>",
    "<img src=\"data:image/png;base64,AA\">",
    "<img ſrc=\"https://x.io/long-s.png\">",
    "<img src\u3000=\u00A0\"https://x.io/space.png\">",
};

std::string random_body(std::mt19937& rng) {
    std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
    std::uniform_int_distribution<std::size_t> construct(0, kConstructs.size() - 1);
    std::uniform_int_distribution<int> count(0, 6);
    std::uniform_int_distribution<int> percent(0, 99);
    std::string body;
    for (int n = count(rng); n > 0; --n) {
        body += percent(rng) < 60 ? kConstructs[construct(rng)] : kPieces[piece(rng)];
        if (percent(rng) < 30) body += kPieces[piece(rng)];
    }
    // Mutations at random places: deletions, doublings and insertions of
    // pieces. Cut points may fall inside a multi-byte character; the result
    // is made valid UTF-8 again, as every body from the API is.
    for (int n = count(rng); n > 0 && !body.empty(); --n) {
        // Built anew in each round because the length changes. The loop condition keeps out an
        // empty body, for which size() - 1 would wrap around to a huge index.
        std::uniform_int_distribution<std::size_t> at(0, body.size() - 1);
        const std::size_t i = at(rng);
        switch (percent(rng) % 3) {
            case 0: body.erase(i, 1); break;
            case 1: body.insert(i, 1, body[i]); break;
            default: body.insert(i, kPieces[piece(rng)]); break;
        }
    }
    return text::to_valid_utf8(body);
}

TEST(MediaReference, GeneratedBodiesGiveThePatternsResults) {
    // A fixed seed gives the same bodies on every run with the same standard library, so a
    // reported difference can be repeated.
    std::mt19937 rng(20240501);
    int with_media = 0;
    for (int i = 0; i < 30000; ++i) {
        const std::string body = random_body(rng);
        const auto expected = reference_media(body);
        const auto actual = extract_news_media(body);
        if (!expected.empty()) ++with_media;
        ASSERT_EQ(show(actual), show(expected)) << "body: [" << body << "]";
    }
    EXPECT_GT(with_media, 10000);  // the generator does reach the interesting cases
}

TEST(MediaReference, HandWrittenBodies) {
    // The expectation comes from the patterns, not from a written list. In the third body there is
    // one match, not two: the greedy [^>]* runs over the second "<img" to the last src, giving
    // 2.png. In the first body the ">" inside the quoted address does not end the tag.
    const std::vector<std::string> bodies = {
        "<img src=\"https://x.io/a>b.png\" alt=\"x\">",
        "<img src='https://x.io/1.png' src='https://x.io/2.png'>",
        "<img src=\"https://x.io/1.png\" <img src=\"https://x.io/2.png\">",
        "<img alt=\"a\" src=\"https://x.io/1.png\"><img src=\"https://x.io/2.png\" alt='b'>",
        "<img src=\"https://x.io/1.png\" alt=\"a\" data-alt=\"z\">",
        "<img data-src=\"https://x.io/1.png\">",
        "<img srcset=\"https://x.io/1.png\">",
        "<img src = \n \"https://x.io/1.png\"\n>",
        "<img src=\"https://x.io/1.png\"",
        "![a](https://x.io/1.png)![b](https://x.io/2.png)[c](https://x.io/3.mp4)",
        "![a]![b](https://x.io/2.png)",
        "![a](https://x.io/1.png [b](https://x.io/2.png)",
        "[a](https://x.io/1.png) text ] (https://x.io/2.png)",
        "!![x](https://x.io/1.png)",
        "[](https://x.io/1.png)",
        "![]()",
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
        EXPECT_EQ(show(extract_news_media(body)), show(reference_media(body)));
    }
}

}  // namespace
}  // namespace orvane::news
