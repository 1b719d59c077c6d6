/*
 * Feeds byte strings to the text helpers and compares exact bytes, covering trimming, UTF-8 repair
 * and ASCII name matching.
 */
#include "common/text.hpp"

#include <gtest/gtest.h>

namespace orvane::text {
namespace {

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Case { std::string_view in, out; };
    const Case cases[] = {
        {"  Ana  ", "Ana"},
        {"\t\n\v\f\r Ana", "Ana"},
        {"\xC2\x85\xC2\xA0" "Ana" "\xE1\x9A\x80", "Ana"},               // U+0085 U+00A0 .. U+1680
        {"\xE2\x80\x80" "A b" "\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9", "A b"},  // U+2000, U+200A, U+2028/9
        {"\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80x\xE3\x80\x80", "x"},     // U+202F U+205F U+3000
        {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},                         // U+200B is not White_Space
        {"   ", ""},
        {"", ""},
        {"a  b", "a  b"},
        {"\xFF x \xFF", "\xFF x \xFF"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
}

TEST(Utf8, InvalidSequencesAreReplaced) {
    EXPECT_EQ(to_valid_utf8("abc"), "abc");
    // The literal is split because b is a hex digit and would otherwise join the escape.
    EXPECT_EQ(to_valid_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(to_valid_utf8("\xE2\x82"), "\xEF\xBF\xBD");           // truncated: one replacement
    // ED cannot be followed by A0, so no byte here starts a valid sequence and each gets its own
    // replacement; E2 82 above is one cut-off sequence.
    EXPECT_EQ(to_valid_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
    EXPECT_TRUE(is_valid_utf8("\xE2\x82\xAC"));
    // An overlong form of U+0000 is refused.
    EXPECT_FALSE(is_valid_utf8("\xC0\x80"));
}

TEST(Ascii, CaseInsensitiveNameTests) {
    EXPECT_TRUE(iends_with_ascii("Game.EXE", ".exe"));
    // The name is shorter than the suffix.
    EXPECT_FALSE(iends_with_ascii("exe", ".exe"));
    EXPECT_TRUE(icontains_ascii("build-zkewindows64.zip", "ZKEWindows64"));
    EXPECT_TRUE(iequals_ascii("GameHDD", "gamehdd"));
}

}  // namespace
}  // namespace orvane::text
