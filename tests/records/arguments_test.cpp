/*
 * Feeds parsed JSON to the two profile input readers and compares either the filled struct or the
 * exact refusal text. Each test goes from text through parse to a json::Value and only then to a
 * reader, so syntax errors are outside these cases. Objects are matched by key and arrays by
 * position.
 */
#include "records/arguments.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Malformed text is recorded as a failure but does not end the test; the caller goes on with a
// default Value.
json::Value parse(const char* text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : json::Value{};
}

TEST(ProfileInputs, CreateReadsObjectsAndArrays) {
    // A missing or null avatarPath gives nullopt, while "" stays an empty string. The name keeps
    // its spaces, and the unknown key theme is ignored.
    const struct {
        const char* json;
        CreateProfileInput expected;
    } cases[] = {
        {R"({"name":"  Mira "})", {"  Mira ", std::nullopt}},
        {R"({"name":"M","avatarPath":null})", {"M", std::nullopt}},
        {R"({"name":"M","avatarPath":""})", {"M", ""}},
        {R"({"theme":[1,{}],"avatarPath":"a.png","name":"M"})", {"M", "a.png"}},
        {R"(["M",null])", {"M", std::nullopt}},
        {R"(["M","a.png"])", {"M", "a.png"}},
    };
    for (const auto& c : cases) {
        auto input = create_profile_input_from_json(parse(c.json));
        ASSERT_TRUE(input) << c.json << ": " << input.error();
        EXPECT_EQ(*input, c.expected) << c.json;
    }
}

TEST(ProfileInputs, UpdateReadsObjectsAndArrays) {
    auto input = update_profile_input_from_json(parse(R"({"profileId":"p-1","name":"N"})"));
    ASSERT_TRUE(input) << input.error();
    EXPECT_EQ(*input, (UpdateProfileInput{"p-1", "N", std::nullopt}));
    input = update_profile_input_from_json(parse(R"(["p-1","N","x"])"));
    ASSERT_TRUE(input) << input.error();
    EXPECT_EQ(*input, (UpdateProfileInput{"p-1", "N", "x"}));
}

TEST(ProfileInputs, RefusalsNameTheCause) {
    // Values are checked as they are met and absent fields only afterwards, so {"name":5} reports
    // the integer and not the missing profileId. An array must hold an element for each field:
    // ["M"] is refused although an object may leave avatarPath out.
    const struct {
        bool update;
        const char* json;
        const char* error;
    } cases[] = {
        {false, R"({"avatarPath":"a.png"})", "missing field `name`"},
        {false, R"(["M"])", "invalid length 1, expected struct CreateProfileInput with 2 elements"},
        {false, R"(["M",null,null])", "invalid length 3, expected fewer elements in array"},
        {false, R"({"name":null})", "invalid type: null, expected a string"},
        {false, R"({"name":"M","avatarPath":7})", "invalid type: integer `7`, expected a string"},
        {false, R"(null)", "invalid type: null, expected struct CreateProfileInput"},
        {false, R"("Mira")", "invalid type: string \"Mira\", expected struct CreateProfileInput"},
        {true, R"({})", "missing field `profileId`"},
        {true, R"({"profileId":"p-1"})", "missing field `name`"},
        {true, R"({"name":5})", "invalid type: integer `5`, expected a string"},
        {true, R"([])", "invalid length 0, expected struct UpdateProfileInput with 3 elements"},
        {true, R"(["p-1","N"])", "invalid length 2, expected struct UpdateProfileInput with 3 elements"},
        {true, R"(true)", "invalid type: boolean `true`, expected struct UpdateProfileInput"},
    };
    for (const auto& c : cases) {
        const json::Value v = parse(c.json);
        const std::string error = c.update ? update_profile_input_from_json(v).error()
                                           : create_profile_input_from_json(v).error();
        EXPECT_EQ(error, c.error) << c.json;
    }
}

}  // namespace
}  // namespace orvane
