/*
 * Reads JSON text into the application's records and writes them back, checking both the results
 * and the exact error messages. app_data_from_json and from_text work straight from text and end
 * their messages with a line and column; from_value works from a parsed json::Value and has no
 * position to give. Many error cases build a whole document with document() and spoil one part, so
 * the message must come from there.
 */
#include "records/records.hpp"

#include <gtest/gtest.h>

#include "json/value.hpp"

namespace orvane {
namespace {

using json::from_text;
using json::from_value;

// All seven settings keys are present, so a case that uses this text fails elsewhere.
const char* kSettings =
    R"({"autoUpdate":true,"closeOnLaunch":false,"installPath":"C:/g","releaseChannel":"nightly",)"
    R"("updateUrl":"u","releaseApiUrl":"r","worldExportPaths":[]})";

// The arguments are pasted in as raw JSON without a check, so a case can pass text that is not
// valid.
std::string document(std::string profiles, std::string settings, std::string news, std::string launcher) {
    return "{\"profiles\":" + profiles + ",\"settings\":" + settings + ",\"news\":" + news +
           ",\"launcher\":" + launcher + "}";
}

TEST(RecordReading, DefaultsForAbsentKeys) {
    auto data = app_data_from_json(document(
        R"([["p-1","Ana",null,"2026-01-01"]])",
        R"({"autoUpdate":true,"closeOnLaunch":false,"releaseChannel":"c","updateUrl":"u","releaseApiUrl":"r"})",
        R"([{"id":"n","title":"t","date":"d","excerpt":"e"}])", "{}"));
    ASSERT_TRUE(data) << data.error();
    EXPECT_EQ(data->profiles[0], (Profile{"p-1", "Ana", std::nullopt, "2026-01-01"}));
    EXPECT_EQ(data->settings.install_path, default_install_path());
    EXPECT_TRUE(data->settings.world_export_paths.empty());
    EXPECT_EQ(data->news[0].pr_body_markdown, "");
    EXPECT_TRUE(data->news[0].media.empty());
    EXPECT_EQ(data->launcher, LauncherState{});
    EXPECT_EQ(data->launcher.status, "Ready to launch");

    // An array may end early where the elements left over all have defaults, so LauncherState
    // accepts an empty one.
    auto array_state = from_text<LauncherState>("[]");
    ASSERT_TRUE(array_state);
    EXPECT_EQ(*array_state, LauncherState{});
}

struct ErrorCase {
    const char* name;
    std::string text;
    std::string message;
};

class AppDataErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(AppDataErrors, Message) {
    auto data = app_data_from_json(GetParam().text);
    ASSERT_FALSE(data);
    const std::string& m = GetParam().message;
    // The comparison runs through " at line ", which is 9 characters, so a longer message that
    // merely starts the same way fails. The position itself is not compared here.
    EXPECT_EQ(data.error().substr(0, m.size() + 9), m + " at line ") << data.error();
}

// Where reading stopped, on texts short enough to count by hand.
TEST(RecordReading, MessagesEndWithThePosition) {
    struct Case { std::string got, want; };
    // Success becomes "(read)", so text that should have been refused shows up as a mismatch
    // instead of a call to error() on a value.
    auto err = [](auto r) { return r ? std::string("(read)") : r.error(); };
    // The column is that of the last character looked at, counted from 1. In {"runningPid":-1} the
    // brace is 1, the key 2 to 13, the colon 14 and the number 15 to 16. A duplicate key is
    // refused at its closing quote, column 30, before its value is read.
    const Case cases[] = {
        {err(app_data_from_json("")), "EOF while parsing a value at line 1 column 0"},
        {err(app_data_from_json("\xEF\xBB\xBF{}")), "expected value at line 1 column 1"},
        {err(app_data_from_json("{}")), "missing field `profiles` at line 1 column 2"},
        {err(app_data_from_json("true")), "invalid type: boolean `true`, expected struct AppData at line 1 column 4"},
        {err(from_text<std::vector<Profile>>(R"([["p-1","Ana"]])")),
         "invalid length 2, expected struct Profile with 4 elements at line 1 column 14"},
        {err(from_text<LauncherState>(R"({"runningPid":-1})")), "invalid value: integer `-1`, expected u32 at line 1 column 16"},
        {err(from_text<LauncherState>(R"({"isPlaying":null})")), "invalid type: null, expected a boolean at line 1 column 17"},
        {err(from_text<LauncherState>(R"({"isPlaying":false,"isPlaying":false})")),
         "duplicate field `isPlaying` at line 1 column 30"},
        {err(from_text<LauncherState>(R"({"status":"a",})")), "trailing comma at line 1 column 15"},
        {err(from_text<LauncherState>(R"(["a",null,null,null,null,false,null,1])")), "trailing characters at line 1 column 37"},
        {err(from_text<LauncherState>(R"(["a",null,null,null,null,false,null,])")), "trailing comma at line 1 column 37"},
        {err(from_text<LauncherState>("{}\n x")), "trailing characters at line 2 column 2"},
        {err(from_text<LauncherState>("{\n\"x\": [1,,]}")), "expected value at line 2 column 9"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// installPath and worldExportPaths are absent too, but they have defaults, so releaseChannel is
// the one reported.
const std::string kNoChannel =
    R"({"autoUpdate":true,"closeOnLaunch":false,"updateUrl":"u","releaseApiUrl":"r"})";

// In settings_array_of_two the third element, installPath, falls back to its default and the
// fourth, releaseChannel, cannot, so the message says 3 and not 2. 4294967296 is one more than a
// u32 holds, and \xED\xA0\x80 encodes a surrogate, which UTF-8 does not allow. The case names
// become parts of test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Reading, AppDataErrors,
    testing::Values(
        ErrorCase{"empty", "", "EOF while parsing a value"},
        ErrorCase{"bom", "\xEF\xBB\xBF{}", "expected value"},
        ErrorCase{"missing_required_in_order", "{}", "missing field `profiles`"},
        ErrorCase{"missing_release_channel", document("[]", kNoChannel, "[]", "{}"),
                  "missing field `releaseChannel`"},
        ErrorCase{"missing_excerpt", document("[]", kSettings, R"([{"id":"n","title":"t","date":"d"}])", "{}"),
                  "missing field `excerpt`"},
        ErrorCase{"profile_array_too_short", document(R"([["p-1","Ana"]])", kSettings, "[]", "{}"),
                  "invalid length 2, expected struct Profile with 4 elements"},
        ErrorCase{"settings_array_of_two", document("[]", "[true,false]", "[]", "{}"),
                  "invalid length 3, expected struct LauncherSettings with 7 elements"},
        ErrorCase{"duplicate_even_if_equal", document("[]", kSettings, "[]", R"({"isPlaying":false,"isPlaying":false})"),
                  "duplicate field `isPlaying`"},
        ErrorCase{"pid_too_large", document("[]", kSettings, "[]", R"({"runningPid":4294967296})"),
                  "invalid value: integer `4294967296`, expected u32"},
        ErrorCase{"pid_negative", document("[]", kSettings, "[]", R"({"runningPid":-1})"),
                  "invalid value: integer `-1`, expected u32"},
        ErrorCase{"pid_float", document("[]", kSettings, "[]", R"({"runningPid":1.5})"),
                  "invalid type: floating point `1.5`, expected u32"},
        ErrorCase{"null_boolean", document("[]", kSettings, "[]", R"({"isPlaying":null})"),
                  "invalid type: null, expected a boolean"},
        ErrorCase{"string_for_list", document("[]", kSettings, R"("x\"y")", "{}"),
                  "invalid type: string \"x\\\"y\", expected a sequence"},
        ErrorCase{"map_for_profile", document("[5]", kSettings, "[]", "{}"),
                  "invalid type: integer `5`, expected struct Profile"},
        ErrorCase{"bool_for_record", "true", "invalid type: boolean `true`, expected struct AppData"},
        ErrorCase{"array_too_long", R"([[],)" + std::string(kSettings) + R"(,[],{},1])",
                  "trailing characters"},
        ErrorCase{"array_trailing_comma", R"([[],)" + std::string(kSettings) + R"(,[],{},])",
                  "trailing comma"},
        ErrorCase{"trailing_text", document("[]", kSettings, "[]", "{}") + " x",
                  "trailing characters"},
        ErrorCase{"bad_media_item", document("[]", kSettings,
                  R"([{"id":"n","title":"t","date":"d","excerpt":"e","media":[{"type":"image"}]}])", "{}"),
                  "missing field `url`"},
        ErrorCase{"syntax_on_line_2", "{\n  \"profiles\": [,]\n}", "expected value"},
        ErrorCase{"text_not_utf8", document("[{\"id\":\"p-1\",\"name\":\"\xED\xA0\x80\",\"createdAt\":\"d\"}]", kSettings, "[]", "{}"),
                  "invalid unicode code point"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordReading, NestingBeyondTheLimitIsRefused) {
    // Records and lists: level 128 is one too deep.
    std::string deep = std::string(127, '[') + std::string(127, ']');
    auto ok = from_text<std::vector<std::vector<std::string>>>("[[]]");
    EXPECT_TRUE(ok);
    // The refusal comes at the 128th opening bracket, before any closing one is read; 127 levels
    // still parse.
    auto too_deep = json::parse(std::string(128, '[') + std::string(128, ']'));
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error(), "recursion limit exceeded at line 1 column 128");
    EXPECT_TRUE(json::parse(deep));

    // A value read over is skipped without any limit.
    std::string skipped = "{\"id\":\"a\",\"name\":\"b\",\"createdAt\":\"c\",\"x\":" + std::string(5000, '[') +
                          std::string(5000, ']') + "}";
    EXPECT_TRUE(from_text<Profile>(skipped));
}

TEST(RecordReading, UnknownKeysAreDroppedAtTheNextWrite) {
    auto p = from_text<Profile>(R"({"theme":{"a":[1,2,{"b":null}]},"id":"p","name":"n","createdAt":"d"})");
    ASSERT_TRUE(p) << p.error();
    // An empty optional is written as null, and fields follow the record's own order, not the
    // order of the input.
    EXPECT_EQ(json::to_text(*p), R"({"id":"p","name":"n","avatarPath":null,"createdAt":"d"})");
}

TEST(RecordReading, MaxPidAndLongNumbers) {
    auto s = from_text<LauncherState>(R"({"runningPid":4294967295})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->running_pid, 4294967295u);
    // 18446744073709551616 is 2^64, one past the u64 range, so it is read as a floating point
    // number and refused for its type; a pid one past u32 is still an integer and is refused for
    // its value. Column 37 is its last digit.
    auto big = from_text<NewsItem>(R"(["i","t","d","e",18446744073709551616,null,null,"",[],null,null])");
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(), "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 37");
}

TEST(RecordReading, ValueSourceHasNoPositionsAndSortsKeys) {
    // From text, the same object would be refused for the integer in name, which comes first
    // there.
    auto v = json::parse(R"({"name":5,"id":true})");
    ASSERT_TRUE(v);
    auto p = from_value<Profile>(*v);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error(), "invalid type: boolean `true`, expected a string");  // "id" sorts first

    // The extra element is refused by count here, where the text reader reports trailing
    // characters.
    auto long_array = json::parse(R"(["a","b",null,"c","extra"])");
    auto q = from_value<Profile>(*long_array);
    ASSERT_FALSE(q);
    EXPECT_EQ(q.error(), "invalid length 5, expected fewer elements in array");
}

TEST(RecordWriting, IndentedAndCompactForms) {
    AppData data;
    // The name mixes characters that must be escaped (quote, backslash, control byte 0x01,
    // newline) with a slash and a two-byte é that are written as they are.
    data.profiles.push_back(Profile{"p-1", "A\"\\/\x01\xC3\xA9\n", std::nullopt, "2026-01-01"});
    data.settings.install_path = "C:/x";
    data.launcher.running_pid = 7;
    const std::string indented = app_data_to_json(data, json::Style::Indented);
    EXPECT_EQ(indented.substr(0, 43), "{\n  \"profiles\": [\n    {\n      \"id\": \"p-1\",\n");
    EXPECT_NE(indented.find(R"("name": "A\"\\/\u0001é\n")"), std::string::npos) << indented;
    EXPECT_NE(indented.find("\"worldExportPaths\": []"), std::string::npos);
    EXPECT_NE(indented.find("\"news\": [],"), std::string::npos);
    EXPECT_EQ(indented.back(), '}');

    const std::string compact = app_data_to_json(data, json::Style::Compact);
    std::string squeezed;
    // Stripping spaces and newlines outside strings must turn the indented form into the compact
    // one. A quote after a backslash counts as escaped, so no string in this data may end in a
    // backslash, whose written form \\" would hide the closing quote.
    bool in_string = false;
    for (std::size_t i = 0; i < indented.size(); ++i) {
        const char c = indented[i];
        if (c == '"' && (i == 0 || indented[i - 1] != '\\')) in_string = !in_string;
        if (in_string || (c != ' ' && c != '\n')) squeezed += c;
    }
    EXPECT_EQ(squeezed, compact);

    auto back = app_data_from_json(indented);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, data);
    // Without a style argument, to_text writes the compact form.
    EXPECT_EQ(json::to_text(BootstrapData{data}), "{\"data\":" + compact + "}");
}

}  // namespace
}  // namespace orvane
