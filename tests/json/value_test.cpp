/*
 * Runs small JSON texts through the reader and compares what comes out literally: the text written
 * back, the wording that describes a value, or the message with its line and column. parse gives
 * either a value, which to_string and describe then take, or an error text. The last test leaves
 * the reader out and drives the writer call by call. Wording and columns are compared exactly, so
 * a change to either in the reader shows up here.
 */
#include "json/value.hpp"

#include <gtest/gtest.h>

#include "json/writer.hpp"

namespace orvane::json {
namespace {

TEST(Value, ParseAndWriteCompact) {
    auto v = parse(R"( {"b":[1,-2,1.5,true,null],"a":"x\u00e9\ud83d\ude00","b":"last"} )");
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(v->find("b")->as_string(), "last");  // a repeated key keeps the last value
    EXPECT_EQ(to_string(*v), "{\"a\":\"x\xC3\xA9\xF0\x9F\x98\x80\",\"b\":\"last\"}");
    // Numbers keep their spelling: 0.0001 stays decimal while 1e-7 keeps its exponent.
    EXPECT_EQ(to_string(*parse("[1,-2,1.5,1e300,0.0001,1e-7,[],{}]")), "[1,-2,1.5,1e300,0.0001,1e-7,[],{}]");
}

TEST(Value, DescriptionsInTypeErrors) {
    struct Case { const char* text; const char* described; };
    // 100.0 keeps its fraction so that it cannot be taken for an integer, and a string is shown
    // with its quotes and backslashes escaped again.
    const Case cases[] = {
        {"null", "null"},           {"true", "boolean `true`"},   {"7", "integer `7`"},
        {"-7", "integer `-7`"},     {"2.5", "floating point `2.5`"}, {"1e20", "floating point `1e20`"},
        {"100.0", "floating point `100.0`"}, {R"("a\"b\\")", R"(string "a\"b\\")"},
        {"[]", "sequence"},         {"{}", "map"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(*parse(c.text)), c.described) << c.text;
}

TEST(Value, SyntaxErrors) {
    struct Case { const char* text; const char* error; };
    // The column is that of the offending byte, after skipped blanks: in [1 2] it is the 2, at
    // column 4. When the input ends too early it is the last byte read, so 3 for nul.
    const Case cases[] = {
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"01", "invalid number at line 1 column 2"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"\"\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
    };
    for (const auto& c : cases) {
        auto v = parse(c.text);
        ASSERT_FALSE(v) << c.text;
        EXPECT_EQ(v.error(), c.error) << c.text;
    }
}

TEST(Value, StringsMustBeValidUtf8) {
    // The message stands behind the string's closing quote, as for a string
    // judged whole; keys are strings too.
    struct Case { std::string text, error; };
    // Columns count bytes, not characters, and start again after a line feed. In the split case
    // the escape counts as two, which puts the closing quote at 8; once decoded it still separates
    // the halves, so they never join into one character.
    const Case cases[] = {
        {"[\"\xFF\xFE\"]", "invalid unicode code point at line 1 column 5"},
        {"[\"ab\xED\xA0\x80\"]", "invalid unicode code point at line 1 column 8"},       // encoded surrogate
        {"[\"\xC0\xAF\"]", "invalid unicode code point at line 1 column 5"},             // overlong '/'
        {"[\"\xF4\x90\x80\x80\"]", "invalid unicode code point at line 1 column 7"},     // beyond U+10FFFF
        {"[\"caf\xC3\"]", "invalid unicode code point at line 1 column 7"},              // cut short
        {"[\"\xE2\x82\\n\xAC\"]", "invalid unicode code point at line 1 column 8"},      // split by an escape
        {"{\n\"\xFF\": 1}", "invalid unicode code point at line 2 column 3"},
        {"{\"a\": 1, \"b\": [\"\xED\xBF\xBF\"]}", "invalid unicode code point at line 1 column 20"},
    };
    for (const auto& c : cases) {
        auto v = parse(c.text);
        ASSERT_FALSE(v) << c.text;
        EXPECT_EQ(v.error(), c.error) << c.text;
    }
    // Every scalar value up to U+10FFFF reads, escaped or not.
    auto v = parse("[\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\\u00e9\"]");
    ASSERT_TRUE(v) << v.error();
    // The raw bytes are the first and last characters of each encoded length, plus both neighbours
    // of the surrogate gap, and come through unchanged; only the escape at the end is converted,
    // to C3 A9.
    EXPECT_EQ(v->as_array()[0].as_string(),
              "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\xC3\xA9");
}

TEST(Writer, IndentedEmptyContainersAndEscapes) {
    Writer w(Style::Indented);
    w.begin_object();
    w.key("list");
    w.begin_array();
    w.end_array();
    w.key("text");
    w.string("\b\f\x1f/");
    w.end_object();
    // An empty list stays on one line even when indenting, '/' is not escaped, and no line feed
    // follows the last brace. take needs the moved writer, so it comes last.
    EXPECT_EQ(std::move(w).take(), "{\n  \"list\": [],\n  \"text\": \"\\b\\f\\u001f/\"\n}");
}

}  // namespace
}  // namespace orvane::json
